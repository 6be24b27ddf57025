/* The fault guard and the network hook. All three calls work before initialization too. */
#ifndef QUEXON_FAULT_H
#define QUEXON_FAULT_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* Called on the faulting thread with the Windows exception code (0xC0000005 for an access
 * violation), on every system. */
typedef void(QX_CALL* QXFaultFn)(uint32_t exceptionCode);

/* Sets the fault callback (may be NULL) and, when ALLOW_LIBRARY_EXCEPTION_HANDLER is on, takes over
 * the handling of hardware faults for the whole process. A fault is then logged and reported to the
 * callback. Inside a network read or write it makes that call fail, and the application should shut
 * down in good order; anywhere else the process exits with the code. Call this again after
 * QX_Library_Reset. */
QX_API QXStatus QX_CALL QX_Set_Library_Exception_Handler(QXFaultFn callback);

/* Forgets the callback and gives the handling of faults back to whoever had it. */
QX_API QXStatus QX_CALL QX_Release_Library_Exception_Handler(void);

/* clang-format off */
QX_ENUM(QXNetworkEvent) { QX_EVENT_PDV_WRITTEN = 3, QX_EVENT_PDV_READ = 4 };
/* clang-format on */

/* `object` is the library's own state of the transfer, and opaque. */
typedef void(QX_CALL* QXNetworkHookFn)(QXNetworkEvent event, void* userData, void* object);

/* Has `hook` called after each read and write of message data on any association, while
 * ALLOW_LIBRARY_EXCEPTION_HANDLER is on; NULL ends that. The hook outlasts reset and release. */
QX_API QXStatus QX_CALL QX_Set_Exception(void* userData, QXNetworkHookFn hook);

QX_END_DECLARATIONS

#endif

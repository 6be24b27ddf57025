/* Recording network traffic. While NETWORK_CAPTURE is on, the library writes it to CAPTURE_FILE,
 * which Wireshark reads, or reports it to the application's own table. What is recorded is in the
 * clear, also for secure connections, and includes patient data and user credentials. */
#ifndef QUEXON_CAPTURE_H
#define QUEXON_CAPTURE_H

#include "quexon/status.h"

/* Addresses point to a struct sockaddr_storage. The operations run on the threads that use the
 * connections. Where one on a connection answers anything but 0, NETWORK_CAPTURE goes off. */
typedef struct NetworkCaptureCallbacks {
  void* userData;

  /* At registration, and whenever one of these settings changes. */
  int32_t(QX_CALL* init)(void* userData, int32_t fileSizeKilobytes, const char* fileName,
                         int32_t numberOfFiles, int32_t rewrite);
  void(QX_CALL* shutdown)(void* userData);

  /* The answer is the `connection` of the other operations. */
  void*(QX_CALL* newConnection)(void* userData, const void* requester, const void* acceptor);
  void(QX_CALL* freeConnection)(void* userData, void* connection);
  int32_t(QX_CALL* connectionOpened)(void* userData, void* connection, const void* requester,
                                     const void* acceptor);
  int32_t(QX_CALL* connectionClosed)(void* userData, void* connection, const void* requester,
                                     const void* acceptor);
  int32_t(QX_CALL* data)(void* userData, void* connection, const void* source,
                         const void* destination, const void* bytes, int32_t length);
} NetworkCaptureCallbacks;

QX_BEGIN_DECLARATIONS

/* Installs a table, which is used in place until reset or release, or for NULL the built-in writer.
 * All seven operations are required. Switch NETWORK_CAPTURE on first: doing so installs the
 * built-in writer. A table hears only of connections made while it is installed and capture is on.
 */
QX_API QXStatus QX_CDECL
QX_Register_Network_Capture_Callbacks(const NetworkCaptureCallbacks* callbacks);

QX_END_DECLARATIONS

#endif

// Keeps a hardware fault inside a network call from ending the process.
#pragma once

#include "foundation/function_ref.h"
#include "quexon/fault.h"

namespace quexon {

/// Enables guarded calls, and installs the filter when ALLOW_LIBRARY_EXCEPTION_HANDLER is on.
/// For initialization; it cannot fail.
void QXI_InstallFaultGuard() noexcept;

/// For release.
void QXI_RemoveFaultGuard() noexcept;

/// For reset: the filter stays, but no call is guarded until the guard is installed again.
void suspendFaultGuard() noexcept;

/// Runs the work; false when a fault in it was caught. Its destructors have not run then, so it
/// should hold no lock.
bool runGuarded(FunctionRef<void()> work);

/// Calls the hook of QX_Set_Exception, if there is one.
void QXI_CallExceptionHook(QXNetworkEvent event, void* object);

}  // namespace quexon

// What the foundation needs of higher layers. State that only has to be freed at reset and release
// needs no call: it lives in a LibraryState.
#pragma once

#include <cstdint>
#include <string>

#include "quexon/status.h"

namespace quexon {

// Defined by the network layer, and called with no lock held.

/// Closes the listen sockets and the socket library. Reset and release call it while the log and
/// all state still stand.
void TL_Shutdown() noexcept;

/// What QX_Release_Application does with a valid pointer, but for setting the ID to -1.
QXStatus releaseApplication(int32_t applicationId);

/// What the init operation of a capture table is told.
struct CaptureSettings {
  int32_t fileSizeKilobytes;
  std::string fileName;
  int32_t numberOfFiles;
  bool rewrite;
};

/// Installs the built-in capture table, as QX_Register_Network_Capture_Callbacks(NULL) does.
void installBuiltInCapture();

/// Calls the init operation of the installed capture table, if there is one.
void reinitializeCapture(const CaptureSettings& settings);

/// Calls the shutdown operation of the installed capture table, if there is one.
void shutDownCapture() noexcept;

}  // namespace quexon

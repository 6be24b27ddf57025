// What the fuzz targets that use the public interface share.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "quexon.h"
#include "support/paths.h"

namespace quexon::test {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::abort();
}

/// Initializes the library, once, on the shipped data.
inline void startLibrary() {
  static const bool isStarted = [] {
    const std::string startupFile = (shippedDir() / "halvo.ini").string();
    return QX_Set_HalvoINI(startupFile.c_str()) == QX_OK &&
           QX_Library_Initialization(nullptr, nullptr, nullptr) == QX_OK &&
           QX_Set_Log_Destination(WARNING_MESSAGE, QX_LOG_TO_MEMORY) == QX_OK;
  }();
  require(isStarted, "initialization");
}

}  // namespace quexon::test

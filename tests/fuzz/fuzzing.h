// What the fuzz targets that use the public interface share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quexon.h"
#include "support/paths.h"

namespace quexon::test {

/// The last tag of a stream call that takes the whole object.
inline constexpr uint32_t kLastTag = 0xFFFFFFFF;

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

/// Hands out hostile bytes in blocks whose sizes cycle through the given ones; none means all at
/// once. Each block has memory of its own, so that the sanitizer sees any use beyond it or after
/// it.
struct BlockSource {
  std::string_view rest;
  std::vector<size_t> sizes;
  size_t calls = 0;
  std::vector<char> block;

  static QXStatus QX_CALL readStream(int32_t, void* self, int, uint32_t* size, void** data,
                                     int* isLast) {
    BlockSource& source = *static_cast<BlockSource*>(self);
    const size_t wanted = source.sizes.empty() ? source.rest.size()
                                               : source.sizes[source.calls++ % source.sizes.size()];
    const std::string_view next = source.rest.substr(0, wanted);
    source.rest.remove_prefix(next.size());
    source.block = std::vector<char>(next.begin(), next.end());
    *size = static_cast<uint32_t>(next.size());
    *data = source.block.data();
    *isLast = source.rest.empty();
    return QX_OK;
  }

  static QXStatus QX_CALL readFile(const char*, void* self, int32_t* size, void** data, int isFirst,
                                   int* isLast) {
    return readStream(0, self, isFirst, reinterpret_cast<uint32_t*>(size), data, isLast);
  }
};

/// Write functions that append what they are given to a std::string.
inline QXStatus QX_CALL collectStream(int32_t, void* bytes, uint32_t size, const void* data, int,
                                      int) {
  static_cast<std::string*>(bytes)->append(static_cast<const char*>(data), size);
  return QX_OK;
}

inline QXStatus QX_CALL collectFile(const char*, void* bytes, int32_t size, const void* data, int,
                                    int) {
  return collectStream(0, bytes, static_cast<uint32_t>(size), data, 0, 0);
}

}  // namespace quexon::test

// An application's own codec, which passes pieces on unchanged and notes how it is called.
#pragma once

#include <string>

#include "support/images.h"

namespace quexon::test {

struct SpyCodec {
  /// Such as "F4 L2 R ": the flags and length of each piece, and each release.
  static inline std::string calls;
  /// Bytes that it drops from the end of each piece.
  static inline uint32_t drops = 0;

  SpyCodec() {
    calls.clear();
    drops = 0;
  }

  /// It fails on a piece that begins with '!'.
  static QXStatus QX_CALL code(int32_t, void** context, uint32_t length, void* input,
                               uint32_t* outputLength, void** output, int isFirst, int isLast,
                               int release) {
    if (release) {
      calls += "R ";
      *context = nullptr;
      return QX_OK;
    }
    EXPECT_EQ(*context == nullptr, isFirst != 0);
    *context = &calls;
    calls += std::string(isFirst ? "F" : "") + (isLast ? "L" : "") + std::to_string(length) + " ";
    if (length > 0 && *static_cast<char*>(input) == '!') return QX_ERR_INVALID_VALUE;
    if (!output) return QX_OK;
    *outputLength = length - std::min(drops, length);
    *output = input;
    return QX_OK;
  }
};

}  // namespace quexon::test

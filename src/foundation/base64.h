// Base64 (RFC 4648, section 4).
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/bytes.h"

namespace quexon {

/// With line breaks, CR LF follows every 76 characters and the last line.
enum class LineBreaks : bool { No, Yes };

/// The bytes of one full line. Input may be encoded in pieces of any multiple of this.
inline constexpr size_t kBase64BytesPerLine = 57;

/// The characters that `count` bytes take with line breaks.
constexpr uint64_t QXI_Base64Length(uint64_t count) {
  return (count + 2) / 3 * 4 + (count + kBase64BytesPerLine - 1) / kBase64BytesPerLine * 2;
}

/// Answers the number of characters written; there is no NUL.
size_t QXI_Base64Encode(Bytes input, char* output, LineBreaks lineBreaks) noexcept;

/// Skips foreign characters, ends at padding and drops an unpadded last group. The output has room
/// for 3 bytes per 4 characters and may be the input itself. Answers the number of bytes written.
size_t QXI_Base64Decode(std::string_view input, uint8_t* output) noexcept;

}  // namespace quexon

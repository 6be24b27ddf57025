// Handing a text to the application in a buffer of its own. Both forms answer
// QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER unless the text and its NUL fit.
#pragma once

#include "foundation/text.h"

namespace quexon {

/// Writes as much as fits, with a NUL.
inline QXStatus copyCut(std::string_view text, char* buffer, int64_t size) {
  const bool fits = size > 0 && QXI_StrCopy(buffer, text, static_cast<size_t>(size));
  return fits ? QX_OK : QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
}

/// Writes all or nothing.
inline QXStatus copyWhole(std::string_view text, char* buffer, int64_t size) {
  if (size <= std::ssize(text)) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  return copyCut(text, buffer, std::ssize(text) + 1);
}

}  // namespace quexon

/*
 * Copies and formats text into fixed buffers, or into a String sized by a first measuring pass.
 */
#include "foundation/text.h"

#include <cstdarg>
#include <cstdio>

namespace quexon {

bool QXI_StrCopy(char* target, std::string_view text, size_t size) noexcept {
  if (size == 0) return false;
  // One byte is kept for the NUL: with size 4, "ABCDE" is stored as "ABC" and the answer is false.
  const std::string_view kept = text.substr(0, size - 1);
  // The text may lie in the target itself.
  std::char_traits<char>::move(target, kept.data(), kept.size());
  target[kept.size()] = '\0';
  return kept.size() == text.size();
}

QXStatus QXI_TrimCopy(std::string_view text, char* target, size_t size) noexcept {
  const std::string_view trimmed = trim(text);
  if (text.size() > size || trimmed.size() >= size) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  QXI_StrCopy(target, trimmed, size);
  return QX_OK;
}

size_t QXI_Snprintf(char* target, size_t size, const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(target, size, format, arguments);
  va_end(arguments);
  // vsnprintf answers the length of the uncut text, or a negative number on failure: with size 8,
  // 20 becomes 7 and -1 becomes 0.
  const size_t stored = std::min(static_cast<size_t>(std::max(length, 0)), size - 1);
  target[stored] = '\0';
  return stored;
}

String formatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);

  String text(static_cast<size_t>(std::max(length, 0)), '\0');
  // The first pass used up the list, so it is started again; the + 1 covers the string's own
  // terminator.
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace quexon

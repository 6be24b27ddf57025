// Whole text values to and from UTF-16, with ISO 2022 code extensions (PS3.5 6.1.2.5).
#pragma once

#include "foundation/result.h"
#include "message/charset/converter.h"
#include "quexon/unicode.h"

namespace quexon {

/// A caller's buffer as it fills.
template <class Element>
class BoundedOutput {
 public:
  BoundedOutput(Element* data, size_t capacity) : data_(data), capacity_(capacity) {}

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::span<const Element> written() const { return {data_, size_}; }
  bool hasRoomFor(size_t count) const { return count <= capacity_ - size_; }

  /// There must be room.
  void append(std::span<const Element> elements) {
    copyBytes(data_ + size_, asBytes(elements.data(), elements.size_bytes()));
    size_ += elements.size();
  }

  /// Leaves an empty text.
  void clear() {
    size_ = 0;
    if (capacity_ > 0) data_[0] = 0;
  }

 private:
  Element* data_;
  size_t capacity_;
  size_t size_ = 0;
};

/// Logs that `needed` elements do not fit, and answers QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER.
QXStatus refuseForSize(size_t capacity, size_t needed);

/// A caller's text, whose length may be QX_NUL_TERMINATED. QX_ERR_NULL_PARAMETER.
template <class Element>
Result<std::span<const Element>> callersText(const Element* text, uint32_t length) {
  if (!text && length != 0) return QX_ERR_NULL_PARAMETER;
  if (length != QX_NUL_TERMINATED) return std::span(text, length);
  size_t count = 0;
  while (text[count] != 0) ++count;
  return std::span(text, count);
}

// The work of QX_Byte_To_Unicode and QX_Unicode_To_Byte; neither writes a NUL after its output.
// Decoding never gives more units than there are bytes.

QXStatus QXI_DecodeStringValue(const char* term, std::string_view bytes,
                               BoundedOutput<uint16_t>& out);
QXStatus QXI_EncodeStringValue(std::span<const char* const> terms, Utf16 text,
                               BoundedOutput<char>& out);

}  // namespace quexon

// The bounded reader through which outside bytes are parsed.
#pragma once

#include "foundation/bytes.h"

namespace quexon {

/// Reads numbers and runs of bytes from a span and cannot pass its end. A read that does not fit
/// gives zero or an empty span, uses up the rest and marks the reader failed for good, so a parser
/// reads a whole structure and asks ok() once.
class ByteReader {
 public:
  ByteReader(Bytes bytes, ByteOrder order) : rest_(bytes), order_(order) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return rest_.empty(); }
  size_t remaining() const { return rest_.size(); }
  Bytes rest() const { return rest_; }

  Bytes bytes(uint64_t count) {
    if (count > rest_.size()) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    const Bytes taken = rest_.first(static_cast<size_t>(count));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }

  std::string_view text(uint64_t count) { return asText(bytes(count)); }
  void skip(uint64_t count) { bytes(count); }

  uint8_t u8() { return number<uint8_t>(); }
  uint16_t u16() { return number<uint16_t>(); }
  uint32_t u32() { return number<uint32_t>(); }

  /// A reader of the next `count` bytes. When they are not there, both readers are failed.
  ByteReader nested(uint64_t count) {
    ByteReader inner(bytes(count), order_);
    inner.ok_ = ok_;
    return inner;
  }

 private:
  template <class Unsigned>
  Unsigned number() {
    const Bytes taken = bytes(sizeof(Unsigned));
    return taken.empty() ? Unsigned{0} : load<Unsigned>(taken.data(), order_);
  }

  Bytes rest_;
  ByteOrder order_;
  bool ok_ = true;
};

}  // namespace quexon

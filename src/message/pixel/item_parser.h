// The one parser of the items of an encapsulated value (PS3.5 A.4).
#pragma once

#include <array>

#include "message/pixel/value_stream.h"

namespace quexon {

class ItemParser {
 public:
  explicit ItemParser(ValueStream& stream) : stream_(stream) {}

  /// Reads the first item. QX_ERR_SHORT_ITEM_HEADER, QX_ERR_EXPECTED_DELIMITER, and
  /// QX_END_OF_VALUES when the table is incomplete.
  Result<OffsetTable> readOffsetTable();

  /// Whether a fragment comes next, and not the delimiter or the end of the data.
  Result<bool> hasFragment();

  /// After hasFragment: goes into the fragment.
  void enterFragment();

  /// The next bytes of the fragment. QX_END_OF_VALUES when the data ends inside it.
  Result<Bytes> takePiece();
  bool isFragmentDone() const { return remaining_ == 0; }
  /// Bytes of the fragment not yet taken.
  uint32_t remaining() const { return remaining_; }

  /// The header that hasFragment has read and enterFragment has not yet used.
  Bytes readAhead() const { return Bytes(header_).first(headerSize_); }

 private:
  QXStatus readHeader();
  QXStatus checkItemTag() const;

  ValueStream& stream_;
  std::array<uint8_t, kEncapHeaderSize> header_{};
  size_t headerSize_ = 0;
  uint32_t remaining_ = 0;
};

}  // namespace quexon

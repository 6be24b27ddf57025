// Finds the end of a compressed image without decoding it. Frames that have no offset table between
// them can be told apart in no other way.
#pragma once

#include <optional>

#include "foundation/bytes.h"

namespace quexon {

enum class StreamSyntax : uint8_t {
  Jpeg,  ///< and JPEG-LS
  Jpeg2000,
};

class StreamEndFinder {
 public:
  /// The length of the stream up to and with its end marker, once that has arrived. Each call is
  /// given all the bytes so far, and looks only at the new ones.
  std::optional<size_t> find(Bytes stream, StreamSyntax syntax);

  /// The tile-parts of a JPEG 2000 stream that have been passed.
  uint64_t tileParts() const { return tileParts_; }

 private:
  bool hasLength(uint8_t marker, StreamSyntax syntax);

  uint64_t position_ = 0;
  uint64_t tileParts_ = 0;
  bool inPackets_ = false;
};

/// Where the JPEG 2000 codestream begins: at 0, or inside the boxes of a JP2 file, which PS3.5
/// A.4.4 forbids and some writers use. At or beyond the end when it has not arrived.
uint64_t codestreamOffset(Bytes stream);

}  // namespace quexon

/*
 * Looks for the end marker of a compressed stream as its bytes arrive, going from marker to
 * marker. find keeps its place between calls, so each call must be given the same stream from its
 * beginning. For JPEG 2000, codestreamOffset first gets past any boxes, and inPackets_ then tells
 * hasLength which markers to expect.
 */
#include "codec/engine/stream_end.h"

#include "codec/engine/jpeg_markers.h"
#include "foundation/byte_reader.h"

namespace quexon {
namespace {

// T.800 Table A.2.
constexpr uint8_t kStartOfCodestream = 0x4F;
constexpr uint8_t kStartOfTile = 0x90;
constexpr uint8_t kStartOfPacket = 0x91;
constexpr uint8_t kStartOfData = 0x93;

constexpr uint32_t kCodestreamBox = 0x6A703263;  // "jp2c"
constexpr uint32_t kBoxHeaderSize = 8;
constexpr uint32_t kBoxHasLongLength = 1;

constexpr size_t kMarkerSize = 2;
constexpr size_t kLengthSize = 2;

}  // namespace

uint64_t codestreamOffset(Bytes stream) {
  if (stream.empty() || stream[0] == kMarkerPrefix) return 0;
  ByteReader boxes(stream, ByteOrder::Big);
  while (boxes.remaining() >= kBoxHeaderSize) {
    const uint32_t length = boxes.u32();
    if (boxes.u32() == kCodestreamBox) {
      // With a length field of 1, the real length takes 8 more bytes, so a stream that opens with
      // such a box has its codestream at 8 + 8 = 16.
      return stream.size() - boxes.remaining() +
             (length == kBoxHasLongLength ? sizeof(uint64_t) : 0);
    }
    if (length < kBoxHeaderSize) break;
    boxes.skip(length - kBoxHeaderSize);
  }
  return stream.size();
}

// Coded data never holds FF before a high byte, so only marker segments can hide a false end.
bool StreamEndFinder::hasLength(uint8_t marker, StreamSyntax syntax) {
  if (syntax == StreamSyntax::Jpeg) return jpegMarkerHasLength(marker);
  return inPackets_ ? marker == kStartOfTile || marker == kStartOfPacket
                    : marker != kStartOfCodestream && marker != kStartOfData;
}

std::optional<size_t> StreamEndFinder::find(Bytes stream, StreamSyntax syntax) {
  if (position_ == 0 && syntax == StreamSyntax::Jpeg2000) {
    const uint64_t start = codestreamOffset(stream);
    // position_ stays 0, so the next call walks the boxes again.
    if (start >= stream.size()) return std::nullopt;
    position_ = start;
  }
  while (position_ < stream.size()) {
    const size_t at = findMarkerPrefix(stream, static_cast<size_t>(position_));
    position_ = at;
    if (stream.size() - at < kMarkerSize) break;
    const uint8_t marker = stream[at + 1];
    if (marker == kEndOfImage) return at + kMarkerSize;
    if (marker != kMarkerPrefix && hasLength(marker, syntax)) {
      if (stream.size() - at < kMarkerSize + kLengthSize) break;
      // The length counts its own two bytes but not the marker: a length of 4 moves on by 6. The
      // new position may lie beyond the bytes so far, and the loop then rests until they arrive.
      position_ += kMarkerSize + load<uint16_t>(&stream[at + kMarkerSize], ByteOrder::Big);
    } else {
      ++position_;
    }
    // A segment whose length has not arrived leaves the loop before this, so its tile-part is not
    // counted twice.
    if (marker == kStartOfTile) ++tileParts_;
    if (marker == kStartOfTile || marker == kStartOfData) inPackets_ = marker == kStartOfData;
  }
  return std::nullopt;
}

}  // namespace quexon

// One frame in the RLE format of PS3.5 Annex G.
#pragma once

#include <array>

#include "foundation/memory/byte_buffer.h"

namespace quexon {

/// An uncompressed frame that is not empty and is smaller than 4 GB.
struct RleFormat {
  size_t rows = 0;
  size_t columns = 0;
  size_t samplesPerPixel = 0;  ///< 1 or 3
  size_t sampleSize = 0;       ///< 1 or 2 bytes
  bool isPlanar = false;

  size_t segmentSize() const { return rows * columns; }
  size_t segmentCount() const { return samplesPerPixel * sampleSize; }
  size_t frameSize() const { return segmentSize() * segmentCount(); }
};

/// False when the segments are too long for the offsets of the header.
bool encodeRleFrame(const RleFormat& format, Bytes pixels, ByteBuffer& encoded);

/// Looks in the input of a frame for what can only be the header of another one. Without an offset
/// table, a frame that was cut short would otherwise be completed from the next.
class RleHeaderFinder {
 public:
  explicit RleHeaderFinder(const RleFormat& format) : format_(format) {}

  /// Whether such a header begins after the first byte of the input, up to the end of this piece.
  /// The answer does not depend on where the pieces are cut.
  bool find(Bytes piece);

 private:
  bool isHeader(Bytes bytes) const;
  /// Whether a header begins at a place from `first` to before `end`.
  bool hasHeader(Bytes bytes, size_t first, size_t end) const;

  RleFormat format_;
  ByteBuffer tail_;  ///< The last bytes, too few yet to hold a header.
  uint64_t seen_ = 0;
};

/// Decodes a frame from pieces that may be cut anywhere.
class RleFrameDecoder {
 public:
  enum class Progress : uint8_t {
    BetweenRuns,  ///< wants more
    InsideRun,    ///< wants more
    Complete,     ///< and ignores whatever follows
    BadHeader,
    RunCrossesFrame,
    RunCrossesSegment,
    SegmentShort,
  };

  static constexpr size_t kMaxSegments = 15;

  explicit RleFrameDecoder(const RleFormat& format) : format_(format) {}

  /// After a fault, every piece gets the same answer.
  Progress decode(Bytes piece);

  /// Once it is complete.
  MutableBytes frame() { return frame_.mutableBytes(); }
  /// The buffer of the frame, once it is complete, for whoever is to keep it.
  ByteBuffer& frameBuffer() { return frame_; }

 private:
  Progress decodeUnits(Bytes& input);
  bool readHeader(Bytes header);
  uint8_t* roomFor(size_t inputSize);
  Progress decodeRuns(Bytes& input, uint8_t* to);
  void placeSegment();
  void takeWholeFrame();

  RleFormat format_;
  Progress progress_ = Progress::BetweenRuns;
  std::array<uint32_t, kMaxSegments> offsets_{};
  uint64_t position_ = 0;  ///< of the next byte of the encoded frame that is to be decoded
  ByteBuffer split_;       ///< the beginning of a header or run whose rest has not arrived
  size_t segment_ = 0;
  size_t decoded_ = 0;  ///< of the current segment
  /// A segment whose bytes lie apart in the frame, decoded, until it is put in its place.
  ByteBuffer held_;
  ByteBuffer frame_;
};

}  // namespace quexon

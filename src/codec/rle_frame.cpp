#include "codec/rle_frame.h"

#include <algorithm>
#include <climits>

#include "codec/planes.h"
#include "foundation/byte_reader.h"

namespace quexon {
namespace {

constexpr size_t kHeaderSize = 64;
constexpr size_t kLongestRun = 128;
constexpr uint8_t kNoRun = 0x80;

/// Two bytes of a replicate run give the most pixels.
constexpr uint64_t kMaxExpansion = kLongestRun / 2;

/// Runs are copied in whole chunks, so every buffer has room for one more at its end.
constexpr size_t kChunk = 32;

constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kEveryTopBit = kEveryByte << (CHAR_BIT - 1);

void copyChunks(uint8_t* to, const uint8_t* from, size_t count) {
  for (size_t at = 0; at < count; at += kChunk) std::memcpy(to + at, from + at, kChunk);
}

void fillChunks(uint8_t* to, uint8_t value, size_t count) {
  for (size_t at = 0; at < count; at += kChunk) std::memset(to + at, value, kChunk);
}

/// Makes the buffer `size` long, growing as ByteBuffer::resize does but never past `most`, all that
/// it will need.
void growWithin(ByteBuffer& buffer, size_t size, size_t most) {
  if (size <= buffer.size()) return;
  if (size > buffer.capacity()) {
    buffer.reserve(std::min(std::max(size, buffer.capacity() + buffer.capacity() / 2), most));
  }
  buffer.resize(size);
}

/// Where the bytes of a segment lie in the frame: `step` apart from `start + offset` on. The most
/// significant byte of a sample has the first segment.
struct SegmentPlace {
  size_t start;
  size_t offset;
  size_t step;
};

SegmentPlace placeOf(const RleFormat& format, size_t segment) {
  const size_t sample = segment / format.sampleSize;
  const size_t byte = format.sampleSize - 1 - segment % format.sampleSize;
  if (format.isPlanar) {
    return {sample * format.segmentSize() * format.sampleSize, byte, format.sampleSize};
  }
  return {0, sample * format.sampleSize + byte, format.segmentCount()};
}

/// Encodes one row of a segment. Four or more equal bytes always make a replicate run. Fewer do so
/// only where that does not cut a literal run in two: before another replicate run, and at the end.
class RowEncoder {
 public:
  /// Both buffers have a chunk to spare.
  RowEncoder(Bytes row, uint8_t* output) : row_(row.data()), size_(row.size()), output_(output) {}

  /// Answers the end of the output.
  uint8_t* encode() {
    while (start_ < size_) encodeSome();
    return output_;
  }

 private:
  static constexpr size_t kPair = 2;
  static constexpr size_t kTriple = 3;

  /// Writes at least one run, looking no further than a run can reach.
  void encodeSome() {
    const size_t limit = std::min(start_ + kLongestRun, size_);
    size_t triple = findTriple(start_, limit);
    if (triple == start_ + kPair && triple < limit && isPair(start_) && triple + kTriple != size_) {
      return replicate(triple);
    }
    for (; triple < limit; triple = findTriple(triple + kTriple, limit)) {
      const size_t after = triple + kTriple;
      if (after == limit) return literalAndReplicate(triple, after);
      if (isPair(after - 1)) return literalAndReplicate(triple, endOfRun(triple));
      const bool oneByteFollows = after + 1 == size_ && size_ - start_ < kLongestRun;
      const bool runFollows = after + kTriple <= limit && after + kTriple != size_ &&
                              isPair(after) && isPair(after + 1);
      if (oneByteFollows || runFollows) return literalAndReplicate(triple, after);
    }
    encodeWithoutTriple(limit);
  }

  void encodeWithoutTriple(size_t limit) {
    const size_t count = limit - start_;
    if (count >= kPair && count < kLongestRun && isPair(limit - kPair)) {
      literalAndReplicate(limit - kPair, limit);
    } else if (count == kPair + 1 && isPair(start_)) {
      replicate(start_ + kPair);
    } else {
      literal(limit);
    }
  }

  bool isPair(size_t at) const { return row_[at] == row_[at + 1]; }
  uint64_t eightBytes(size_t at) const { return load<uint64_t>(row_ + at); }
  static size_t firstByteSet(uint64_t bytes) {
    return static_cast<size_t>(std::countr_zero(bytes)) / CHAR_BIT;
  }

  /// The start of the first three equal bytes that lie before the limit, or the limit.
  size_t findTriple(size_t from, size_t limit) const {
    for (size_t at = from; at + kTriple <= limit; at += sizeof(uint64_t)) {
      const uint64_t middle = eightBytes(at + 1);
      const uint64_t changes = (eightBytes(at) ^ middle) | (middle ^ eightBytes(at + 2));
      const uint64_t unchanged = (changes - kEveryByte) & ~changes & kEveryTopBit;
      if (unchanged == 0) continue;
      const size_t triple = at + firstByteSet(unchanged);
      return triple + kTriple <= limit ? triple : limit;
    }
    return limit;
  }

  size_t endOfRun(size_t from) const {
    const size_t limit = std::min(from + kLongestRun, size_);
    const uint64_t repeated = row_[from] * kEveryByte;
    for (size_t at = from; at < limit; at += sizeof repeated) {
      const uint64_t different = eightBytes(at) ^ repeated;
      if (different != 0) return std::min(at + firstByteSet(different), limit);
    }
    return limit;
  }

  void literal(size_t end) {
    const size_t count = end - start_;
    *output_ = static_cast<uint8_t>(count - 1);
    copyChunks(output_ + 1, row_ + start_, count);
    output_ += count + 1;
    start_ = end;
  }

  void replicate(size_t end) {
    output_[0] = static_cast<uint8_t>(1 - (end - start_));
    output_[1] = row_[start_];
    output_ += 2;
    start_ = end;
  }

  void literalAndReplicate(size_t between, size_t end) {
    if (between > start_) literal(between);
    replicate(end);
  }

  const uint8_t* row_;
  size_t size_;
  uint8_t* output_;
  size_t start_ = 0;  ///< of the bytes that are not written yet
};

void encodeSegment(const RleFormat& format, size_t segment, Bytes pixels, ByteBuffer& encoded) {
  const SegmentPlace place = placeOf(format, segment);
  ByteBuffer padded(format.columns + kChunk);
  std::ranges::fill(padded.mutableBytes(), uint8_t{0});
  const MutableBytes row = padded.mutableBytes().first(format.columns);
  for (size_t y = 0; y < format.rows; ++y) {
    gatherBytes(&pixels[place.start + y * row.size() * place.step], place.offset, place.step, row);
    // No run takes more than twice its bytes.
    uint8_t* room = encoded.extend(2 * uint64_t{row.size()} + kChunk).data();
    encoded.resize(static_cast<size_t>(RowEncoder(row, room).encode() - encoded.data()));
  }
  if (encoded.size() % 2 != 0) encoded.appendByte(0);
}

}  // namespace

bool encodeRleFrame(const RleFormat& format, Bytes pixels, ByteBuffer& encoded) {
  encoded.clear();
  encoded.reserve(uint64_t{pixels.size()} / 2 + 2 * format.columns + kHeaderSize + kChunk);
  std::ranges::fill(encoded.extend(kHeaderSize), uint8_t{0});
  store(encoded.data(), static_cast<uint32_t>(format.segmentCount()));
  for (size_t segment = 0; segment < format.segmentCount(); ++segment) {
    store(encoded.data() + (1 + segment) * sizeof(uint32_t), static_cast<uint32_t>(encoded.size()));
    encodeSegment(format, segment, pixels, encoded);
    if (encoded.size() >= UINT32_MAX) return false;
  }
  return true;
}

bool RleHeaderFinder::isHeader(Bytes bytes) const {
  ByteReader header = ByteReader(bytes, ByteOrder::Little).nested(kHeaderSize);
  if (header.u32() != format_.segmentCount() || header.u32() != kHeaderSize) return false;
  header.skip((format_.segmentCount() - 1) * sizeof(uint32_t));
  return std::ranges::all_of(header.rest(), [](uint8_t byte) { return byte == 0; });
}

bool RleHeaderFinder::hasHeader(Bytes bytes, size_t first, size_t end) const {
  // The first offset of every header, a byte that is rarer in the segments than the count before
  // it.
  constexpr size_t kOffsetPlace = sizeof(uint32_t);
  constexpr std::string_view kFirstOffset("\x40\0\0\0", sizeof(uint32_t));
  static_assert(kFirstOffset[0] == kHeaderSize);
  const std::string_view text = asText(bytes);
  for (size_t found = text.find(kFirstOffset, first + kOffsetPlace);
       found != text.npos && found - kOffsetPlace < end &&
       found - kOffsetPlace + kHeaderSize <= text.size();
       found = text.find(kFirstOffset, found + 1)) {
    if (isHeader(bytes.subspan(found - kOffsetPlace))) return true;
  }
  return false;
}

bool RleHeaderFinder::find(Bytes piece) {
  // The places that begin in the tail, and end in this piece. The input's first place is the
  // frame's own header.
  ByteBuffer joined(tail_.bytes());
  joined.append(piece.first(std::min(piece.size(), kHeaderSize - 1)));
  if (hasHeader(joined.bytes(), seen_ == tail_.size() ? 1 : 0, tail_.size())) return true;
  if (hasHeader(piece, seen_ == 0 ? 1 : 0, piece.size())) return true;
  seen_ += piece.size();
  // A short piece lies wholly in the joined bytes.
  const Bytes end = piece.size() >= kHeaderSize - 1 ? piece : joined.bytes();
  tail_ = ByteBuffer(end.last(std::min(end.size(), kHeaderSize - 1)));
  return false;
}

RleFrameDecoder::Progress RleFrameDecoder::decode(Bytes piece) {
  const auto wantsMore = [&] { return progress_ <= Progress::InsideRun; };
  if (!wantsMore()) return progress_;
  if (!split_.empty()) {
    // The longest run is enough to complete whatever was split; the rest is decoded in place.
    const size_t held = split_.size();
    split_.append(piece.first(std::min(piece.size(), kLongestRun)));
    Bytes joined = split_.bytes();
    progress_ = decodeUnits(joined);
    const size_t used = split_.size() - joined.size();
    if (used < held || !wantsMore()) return progress_;
    piece = piece.subspan(used - held);
    split_.clear();
  }
  progress_ = decodeUnits(piece);
  if (wantsMore()) split_.append(piece);
  return progress_;
}

// Takes the header and whole runs from the front of the input.
RleFrameDecoder::Progress RleFrameDecoder::decodeUnits(Bytes& input) {
  const auto skip = [&](uint64_t count) {
    const auto skipped = static_cast<size_t>(std::min<uint64_t>(count, input.size()));
    input = input.subspan(skipped);
    position_ += skipped;
  };
  if (position_ == 0) {
    if (input.size() < kHeaderSize) return Progress::BetweenRuns;
    if (!readHeader(input)) return Progress::BadHeader;
    skip(kHeaderSize);
  }
  for (; segment_ < format_.segmentCount(); ++segment_) {
    if (position_ < offsets_[segment_]) skip(offsets_[segment_] - position_);
    if (input.empty()) return Progress::BetweenRuns;
    const size_t before = input.size();
    const Progress progress = decodeRuns(input, roomFor(input.size()));
    position_ += before - input.size();
    if (progress != Progress::Complete) return progress;
    placeSegment();
  }
  frame_.resize(format_.frameSize());
  ByteBuffer().swap(held_);
  return Progress::Complete;
}

// A segment is decoded where the frame has it when its bytes lie one after another there. So is the
// low half of samples of two bytes that lie in a plane of their own, into the second half of their
// place, from where it is zipped with the high half, which was held apart. Any other segment is
// held apart and then scattered. The frame and one segment are all that is held at once.
uint8_t* RleFrameDecoder::roomFor(size_t inputSize) {
  const size_t segmentSize = format_.segmentSize();
  // Memory is taken only as far as the bytes that have arrived could fill it.
  const auto reach = static_cast<size_t>(
      std::min<uint64_t>(decoded_ + uint64_t{inputSize} * kMaxExpansion, segmentSize));
  const SegmentPlace place = placeOf(format_, segment_);
  if (place.step == 1) {
    const size_t start = place.start + place.offset;
    growWithin(frame_, start + reach + kChunk, format_.frameSize() + kChunk);
    return frame_.data() + start;
  }
  if (place.step == 2 && place.offset == 0) {
    takeWholeFrame();
    return frame_.data() + place.start + segmentSize;
  }
  growWithin(held_, reach + kChunk, segmentSize + kChunk);
  return held_.data();
}

void RleFrameDecoder::placeSegment() {
  const size_t segmentSize = format_.segmentSize();
  const SegmentPlace place = placeOf(format_, segment_);
  decoded_ = 0;
  if (place.step == 1 || (place.step == 2 && place.offset != 0)) return;
  const Bytes held = held_.bytes().first(segmentSize);
  uint8_t* const start = frame_.data() + place.start;
  if (place.step == 2) {
    zipBytesInPlace({start + segmentSize, segmentSize}, held, start);
    return;
  }
  takeWholeFrame();
  scatterBytes(held, frame_.data() + place.start + place.offset, place.step);
}

void RleFrameDecoder::takeWholeFrame() {
  growWithin(frame_, format_.frameSize() + kChunk, format_.frameSize() + kChunk);
}

bool RleFrameDecoder::readHeader(Bytes header) {
  ByteReader reader(header, ByteOrder::Little);
  if (reader.u32() != format_.segmentCount()) return false;
  uint32_t previous = kHeaderSize - 1;
  for (uint32_t& offset : std::span(offsets_).first(format_.segmentCount())) {
    offset = reader.u32();
    if (offset <= std::exchange(previous, offset)) return false;
  }
  return true;
}

// Decodes the current segment as far as the input goes; Complete means that the segment is full.
RleFrameDecoder::Progress RleFrameDecoder::decodeRuns(Bytes& input, uint8_t* to) {
  const bool isLast = segment_ + 1 == format_.segmentCount();
  const uint64_t toNextSegment = isLast ? UINT64_MAX : offsets_[segment_ + 1] - position_;
  const auto available = static_cast<size_t>(std::min<uint64_t>(toNextSegment, input.size()));
  const size_t full = format_.segmentSize();
  const uint8_t* from = input.data();
  size_t read = 0;
  size_t written = decoded_;
  const auto stop = [&](Progress progress) {
    input = input.subspan(read);
    decoded_ = written;
    return progress;
  };

  while (written < full) {
    if (read == available) {
      return stop(read == toNextSegment ? Progress::SegmentShort : Progress::BetweenRuns);
    }
    const uint8_t header = from[read];
    if (header == kNoRun) {
      ++read;
      continue;
    }
    const bool isLiteral = header < kNoRun;
    const size_t count = isLiteral ? header + size_t{1} : static_cast<uint8_t>(1 - header);
    const size_t end = read + 1 + (isLiteral ? count : 1);
    if (count > full - written) return stop(Progress::RunCrossesFrame);
    if (end > available) {
      return stop(end > toNextSegment ? Progress::RunCrossesSegment : Progress::InsideRun);
    }
    if (!isLiteral) {
      fillChunks(to + written, from[read + 1], count);
    } else if (input.size() - end >= kChunk) {
      copyChunks(to + written, from + read + 1, count);
    } else {
      std::memcpy(to + written, from + read + 1, count);
    }
    written += count;
    read = end;
  }
  return stop(Progress::Complete);
}

}  // namespace quexon

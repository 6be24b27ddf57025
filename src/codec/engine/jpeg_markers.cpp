/*
 * Takes JPEG streams apart into markers, tables and entropy-coded intervals, and puts them
 * together again, leaving the codes themselves to its callers. JpegReader moves a single position
 * forward: readFrame comes first, then readScan and readIntervals for each scan, then readEnd.
 * Tables and the restart interval met on the way are kept for the scans that follow, and bytes
 * left over by one scan are judged by the next readScan or readEnd. JpegWriter appends in the
 * order of its calls; codes pass through pairs of beginCodes and endCodes, which share a buffer
 * and the bits of an unfinished byte, until finish closes the stream.
 */
#include "codec/engine/jpeg_markers.h"

#include <algorithm>

#include "codec/engine/stream_end.h"

namespace quexon {
namespace {

// This code, the reserved one and the one for arithmetic coding lie in the range of the frame
// markers, so isFrameMarker has to leave them out.
constexpr uint8_t kDefineHuffmanTables = 0xC4;
constexpr uint8_t kReservedExtension = 0xC8;
constexpr uint8_t kDefineArithmeticCoding = 0xCC;
constexpr uint8_t kLastFrameMarker = 0xCF;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kDefineQuantizationTables = 0xDB;
constexpr uint8_t kDefineRestartInterval = 0xDD;
constexpr uint8_t kAdobeSegment = 0xEE;
constexpr uint8_t kFrameJpegLs = 0xF7;

constexpr uint32_t kRestartMarkerCount = 8;
constexpr uint8_t kStuffedZero = 0x00;
constexpr size_t kLengthSize = 2;

/// An end marker that was overwritten, and the pad byte of its fragment.
constexpr size_t kDamagedEndSize = 3;

// The factor that leaves the example tables as they are.
constexpr int32_t kUnscaledFactor = 64;
constexpr int32_t kCoarsestStep = 255;

// clang-format off
constexpr uint8_t kExampleQuantization[][kBlockSize] = {
    {16, 11, 10, 16,  24,  40,  51,  61,   12, 12, 14, 19,  26,  58,  60,  55,
     14, 13, 16, 24,  40,  57,  69,  56,   14, 17, 22, 29,  51,  87,  80,  62,
     18, 22, 37, 56,  68, 109, 103,  77,   24, 35, 55, 64,  81, 104, 113,  92,
     49, 64, 78, 87, 103, 121, 120, 101,   72, 92, 95, 98, 112, 100, 103,  99},
    {17, 18, 24, 47,  99,  99,  99,  99,   18, 21, 26, 66,  99,  99,  99,  99,
     24, 26, 56, 99,  99,  99,  99,  99,   47, 66, 99, 99,  99,  99,  99,  99,
     99, 99, 99, 99,  99,  99,  99,  99,   99, 99, 99, 99,  99,  99,  99,  99,
     99, 99, 99, 99,  99,  99,  99,  99,   99, 99, 99, 99,  99,  99,  99,  99},
};
// clang-format on

/// Whether the chrominance is halved across alone, as in YBR_FULL_422: the first component has two
/// samples across for each of the other two, which are sampled alike, and as many down as they.
bool halvesChromaAcross(const JpegFrame& frame) {
  // Sampling of 0x21, 0x11, 0x11 passes: 2 is twice 1 across, and both have 1 down. With 0x22 for
  // the first component the chrominance is halved down as well, and the answer is false.
  if (frame.image.components != kColourComponents) return false;
  const auto& [luminance, blue, red] = frame.components;
  const uint8_t across = highNibble(blue.sampling);
  return blue.sampling == red.sampling && across != 0 &&
         highNibble(luminance.sampling) == 2 * across &&
         lowNibble(luminance.sampling) == lowNibble(blue.sampling);
}

bool isFrameMarker(uint8_t marker) {
  return marker == kFrameJpegLs ||
         (marker >= kFrameBaseline && marker <= kLastFrameMarker &&
          marker != kDefineHuffmanTables && marker != kReservedExtension &&
          marker != kDefineArithmeticCoding);
}

}  // namespace

QuantizationTable scaledQuantizationTable(TableKind kind, int32_t factor) {
  QuantizationTable table;
  for (size_t index = 0; index < kBlockSize; ++index) {
    // The examples are written row by row; the result is in zigzag order, as a stream stores it.
    const int64_t example = kExampleQuantization[static_cast<size_t>(kind)][kZigzag[index]];
    // Half the divisor is added to round to the nearest step: 11 with a factor of 100 gives (1100
    // + 32) / 64 = 17. The clamp then keeps the step from reaching 0 and within one byte.
    const int64_t step = (example * factor + kUnscaledFactor / 2) / kUnscaledFactor;
    table[index] = static_cast<uint16_t>(std::clamp<int64_t>(step, 1, kCoarsestStep));
  }
  return table;
}

size_t findMarkerPrefix(Bytes stream, size_t from) {
  return std::min(asText(stream).find(static_cast<char>(kMarkerPrefix), from), stream.size());
}

// Restart markers and the start and end of the image stand alone, as do the codes below the frame
// markers. What follows such a marker must not be read as a length.
bool jpegMarkerHasLength(uint8_t marker) {
  return marker >= kFrameBaseline && (marker < kFirstRestart || marker > kEndOfImage);
}

CodecStatus readJpegHeader(Bytes stream, ImageHeader& header) {
  JpegReader reader(stream);
  const CodecStatus status = reader.readFrame();
  // Copied even if reading failed, so the caller must go by the status before using it.
  header = reader.frame().image;
  return status;
}

std::optional<uint8_t> JpegReader::nextMarker() {
  for (;;) {
    position_ = findMarkerPrefix(stream_, position_);
    if (remaining() < 2) return std::nullopt;
    // Steps onto the byte after the prefix. If that is a prefix too, the search goes on from it,
    // so FF FF DA yields DA.
    const uint8_t marker = stream_[++position_];
    if (marker == kMarkerPrefix) continue;  // a fill byte (T.81 B.1.1.2)
    ++position_;
    if (marker != kStuffedZero) return marker;
  }
}

// Leaves the position behind the wanted segment and its content, without the length, in `segment`.
// Tables and restart intervals passed on the way are taken in; other segments, such as comments,
// are skipped.
CodecStatus JpegReader::readSegmentsUntil(FunctionRef<bool(uint8_t)> isWanted, uint8_t& marker,
                                          ByteReader& segment) {
  for (;;) {
    const std::optional<uint8_t> next = nextMarker();
    if (!next) return CodecStatus::UnexpectedEnd;
    marker = *next;
    if (!jpegMarkerHasLength(marker)) return CodecStatus::MarkerOrder;
    ByteReader rest(stream_.subspan(position_), ByteOrder::Big);
    // The length counts its own two bytes. A smaller value is raised to 2, so that the subtraction
    // below cannot wrap.
    const size_t length = std::max<size_t>(rest.u16(), kLengthSize);
    segment = rest.nested(length - kLengthSize);
    if (!rest.ok()) return CodecStatus::UnexpectedEnd;
    position_ += length;

    if (isWanted(marker)) return CodecStatus::None;
    // Must follow the test above, since the wanted marker is itself a scan or a frame. One that
    // was not asked for, such as a second frame, ends the reading.
    if (marker == kStartOfScan || isFrameMarker(marker)) return CodecStatus::MarkerOrder;
    if (marker == kDefineHuffmanTables) QX_RETURN_IF_FAULT(readHuffmanTables(segment));
    if (marker == kDefineQuantizationTables) QX_RETURN_IF_FAULT(readQuantizationTables(segment));
    if (marker == kDefineRestartInterval) restartInterval_ = segment.u16();
  }
}

CodecStatus JpegReader::readHuffmanTables(ByteReader segment) {
  while (!segment.atEnd()) {
    const uint8_t target = segment.u8();
    HuffmanSpec table;
    copyBytes(table.counts.data(), segment.bytes(table.counts.size()));
    // The counts are checked before the symbols are read, because size() decides how many bytes to
    // copy into the table.
    if (highNibble(target) > 1 || lowNibble(target) >= kTableSlots || !table.isValid()) {
      return CodecStatus::BadHuffmanTable;
    }
    copyBytes(table.symbols.data(), segment.bytes(table.size()));
    huffmanTables_[highNibble(target)][lowNibble(target)] = table;
  }
  return segment.ok() ? CodecStatus::None : CodecStatus::BadHuffmanTable;
}

CodecStatus JpegReader::readQuantizationTables(ByteReader segment) {
  while (!segment.atEnd()) {
    const uint8_t target = segment.u8();
    if (lowNibble(target) >= kTableSlots) return CodecStatus::BadQuantizationTable;
    // Replaces an earlier table in the same slot. Its steps stay in zigzag order.
    for (uint16_t& step : quantizationTables_[lowNibble(target)].emplace()) {
      step = highNibble(target) != 0 ? segment.u16() : segment.u8();
    }
  }
  return segment.ok() ? CodecStatus::None : CodecStatus::BadQuantizationTable;
}

CodecStatus JpegReader::readFrame() {
  if (stream_.size() < 2) return CodecStatus::UnexpectedEnd;
  // nextMarker would skip any bytes before a marker, so the first byte is tested by itself.
  if (stream_[0] != kMarkerPrefix || nextMarker() != kStartOfImage) return CodecStatus::MarkerOrder;
  ByteReader segment({}, ByteOrder::Big);
  QX_RETURN_IF_FAULT(readSegmentsUntil([](uint8_t marker) { return isFrameMarker(marker); },
                                       frame_.marker, segment));

  ImageHeader& image = frame_.image;
  image.precision = segment.u8();
  image.height = segment.u16();
  image.width = segment.u16();
  image.components = segment.u8();
  if (image.components > frame_.components.size()) return CodecStatus::BadComponents;
  for (JpegFrame::Component& component : std::span(frame_.components).first(image.components)) {
    component = {segment.u8(), segment.u8(), segment.u8()};
  }
  image.halvesChromaAcross = halvesChromaAcross(frame_);
  // A height of 0, which T.81 lets a later segment supply, is refused here too.
  const bool isEmpty = image.width == 0 || image.height == 0 || image.components == 0;
  return segment.ok() && !isEmpty ? CodecStatus::None : CodecStatus::FrameHeader;
}

CodecStatus JpegReader::readScan(JpegScan& scan) {
  // Data left over from the scan before means that its decoder had lost step, though it reported
  // no fault.
  if (surplus_ == Surplus::Data) return CodecStatus::Decode;
  uint8_t marker = 0;
  ByteReader segment({}, ByteOrder::Big);
  QX_RETURN_IF_FAULT(
      readSegmentsUntil([](uint8_t found) { return found == kStartOfScan; }, marker, segment));

  scan.count = segment.u8();
  if (scan.count == 0 || scan.count > frame_.image.components) return CodecStatus::ScanHeader;
  uint32_t index = 0;  // a scan lists its components in the order of the frame
  for (JpegScan::Component& component : std::span(scan.components).first(scan.count)) {
    const uint8_t id = segment.u8();
    const uint8_t tables = segment.u8();
    while (index < frame_.image.components && frame_.components[index].id != id) ++index;
    // The index only moves forward, so a component that is unknown, repeated or out of order runs
    // to the end and fails here.
    if (index == frame_.image.components) return CodecStatus::ScanHeader;
    component = {index++, highNibble(tables), lowNibble(tables)};
  }
  // The three bytes of a sequential scan's spectral range and bit positions; a lossless scan uses
  // the first for its predictor and the low half of the last for its point transform.
  scan.predictor = segment.u8();
  segment.skip(1);
  scan.pointTransform = lowNibble(segment.u8());
  return segment.ok() ? CodecStatus::None : CodecStatus::ScanHeader;
}

// Taking the stuffed zeros out first lets the bit reader load eight bytes at a time, blindly.
BitReader JpegReader::unstuffInterval() {
  // The buffer is used again for each interval, so a BitReader from an earlier call is no longer
  // valid.
  interval_.clear();
  for (;;) {
    const size_t prefix = findMarkerPrefix(stream_, position_);
    const bool isStuffed = stream_.size() - prefix >= 2 && stream_[prefix + 1] == kStuffedZero;
    // Keeps the FF and drops the zero after it: 12 FF 00 34 becomes 12 FF 34. At a real marker the
    // position stays on its prefix, for nextMarker to find.
    interval_.append(stream_.subspan(position_, prefix - position_ + (isStuffed ? 1 : 0)));
    position_ = isStuffed ? prefix + 2 : prefix;
    if (!isStuffed) break;
  }
  // Gives the eight-byte loads room to run past the last code without leaving the buffer.
  std::ranges::fill(interval_.extend(BitReader::kPadding), uint8_t{0});
  return BitReader(interval_.bytes());
}

// With fewer than two bytes left no marker can follow, so the codes ran to the end of the stream.
bool JpegReader::isCut() const { return remaining() < 2; }

// Bytes that no sample needed are the only sign that damage has put the decoder out of step.
JpegReader::Surplus JpegReader::surplusAfter(const BitReader& bits) const {
  const Bytes rest = bits.unreadBytes();
  if (rest.empty()) return Surplus::None;
  const bool isFiller = std::ranges::all_of(
      rest, [](uint8_t byte) { return byte == kMarkerPrefix || byte == kStuffedZero; });
  // Up to three odd bytes are forgiven at the very end of a stream, where they may be a spoilt end
  // marker. Before another marker they count as data.
  return isFiller || (isCut() && rest.size() <= kDamagedEndSize) ? Surplus::Filler : Surplus::Data;
}

CodecStatus JpegReader::readIntervals(
    uint64_t unitCount, FunctionRef<bool(BitReader&, uint64_t, uint64_t)> decodeUnits) {
  const uint64_t step = restartInterval_ != 0 ? restartInterval_ : unitCount;
  // Unstuffing never lengthens the data, so this one reservation serves all the intervals.
  interval_.reserve(remaining() + BitReader::kPadding);
  // With 1000 units and an interval of 400, the calls get 0 and 400, 400 and 400, then 800 and
  // 200. The return below comes before `first` can pass the unit count.
  for (uint64_t first = 0, number = 0;; first += step, ++number) {
    BitReader bits = unstuffInterval();
    const bool isValid = decodeUnits(bits, first, std::min(step, unitCount - first));
    // Asked before isValid, since a decoder that ran out of data also answers false. Only a stream
    // that is cut gives UnexpectedEnd; a marker that came too early gives Decode.
    if (bits.isOverrun()) return isCut() ? CodecStatus::UnexpectedEnd : CodecStatus::Decode;
    if (!isValid) return CodecStatus::Decode;
    surplus_ = surplusAfter(bits);
    if (unitCount - first <= step) return CodecStatus::None;

    const std::optional<uint8_t> marker = nextMarker();
    if (!marker) return CodecStatus::UnexpectedEnd;
    // The markers count from D0 to D7 and start over, so the ninth one is D0 again. Any other
    // marker means that an interval was lost or added.
    if (surplus_ == Surplus::Data || *marker != kFirstRestart + number % kRestartMarkerCount) {
      return CodecStatus::Restart;
    }
  }
}

CodecStatus JpegReader::readEnd(BadSuffix badSuffix) {
  if (badSuffix == BadSuffix::Ignore) return CodecStatus::None;
  if (surplus_ == Surplus::Data) return CodecStatus::Decode;
  const std::optional<uint8_t> marker = nextMarker();
  // Comments and application segments may stand between the scan and the end.
  const bool goesOn = marker && jpegMarkerHasLength(*marker) &&
                      StreamEndFinder().find(stream_.subspan(position_ - 2), StreamSyntax::Jpeg);
  // Filler before a proper end is still a bad suffix; whether that is only a warning depends on
  // the option.
  if (surplus_ == Surplus::None && (marker == kEndOfImage || goesOn)) return CodecStatus::None;
  return badSuffix == BadSuffix::Warn ? CodecStatus::BadData : CodecStatus::BadEnd;
}

// Null for a number out of range or a slot that was never filled. The pointer leads into the
// reader, where a later segment may replace the table.
const HuffmanSpec* JpegReader::huffmanTable(HuffmanClass kind, uint8_t number) const {
  const auto& tables = huffmanTables_[static_cast<size_t>(kind)];
  return number < kTableSlots && tables[number] ? &*tables[number] : nullptr;
}

const QuantizationTable* JpegReader::quantizationTable(uint8_t number) const {
  const auto& tables = quantizationTables_;
  return number < kTableSlots && tables[number] ? &*tables[number] : nullptr;
}

JpegWriter::JpegWriter(ByteBuffer& stream) : stream_(stream) { writeMarker(kStartOfImage); }

void JpegWriter::writeMarker(uint8_t marker) {
  stream_.appendByte(kMarkerPrefix);
  stream_.appendByte(marker);
}

// `size` is the content alone; the length field adds its own two bytes and must fit 16 bits.
void JpegWriter::beginSegment(uint8_t marker, size_t size) {
  writeMarker(marker);
  stream_.appendNumber(static_cast<uint16_t>(kLengthSize + size), ByteOrder::Big);
}

void JpegWriter::writeRgbNotice() {
  // T.872 6.5.3: version 100, no flags, no colour transform.
  constexpr uint8_t kNotice[] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
  beginSegment(kAdobeSegment, sizeof kNotice);
  stream_.append(kNotice);
}

void JpegWriter::writeQuantizationTable(const QuantizationTable& table) {
  beginSegment(kDefineQuantizationTables, 1 + table.size());
  // Zero stands for one-byte steps and slot 0, so a table with steps above 255 cannot be written
  // here.
  stream_.appendByte(0);
  for (const uint16_t step : table) stream_.appendByte(static_cast<uint8_t>(step));
}

void JpegWriter::writeFrame(uint8_t marker, const ImageHeader& image) {
  constexpr size_t kFixedSize = 6;
  beginSegment(marker, kFixedSize + sizeof(JpegFrame::Component) * image.components);
  stream_.appendByte(static_cast<uint8_t>(image.precision));
  stream_.appendNumber(static_cast<uint16_t>(image.height), ByteOrder::Big);
  stream_.appendNumber(static_cast<uint16_t>(image.width), ByteOrder::Big);
  stream_.appendByte(static_cast<uint8_t>(image.components));
  // Numbered from 1, as in writeScan, so that a reader can match the components of the two.
  for (uint8_t id = 1; id <= image.components; ++id) {
    stream_.append(std::array<uint8_t, 3>{id, kFullSampling, 0});
  }
}

void JpegWriter::writeHuffmanTable(HuffmanClass kind, const HuffmanSpec& table) {
  beginSegment(kDefineHuffmanTables, 1 + table.counts.size() + table.size());
  stream_.appendByte(nibbles(static_cast<uint32_t>(kind), 0));
  stream_.append(table.counts);
  stream_.append(Bytes(table.symbols).first(table.size()));
}

void JpegWriter::writeScan(uint32_t components, uint8_t spectralStart, uint8_t spectralEnd) {
  constexpr size_t kFixedSize = 4;
  beginSegment(kStartOfScan, kFixedSize + size_t{2} * components);
  stream_.appendByte(static_cast<uint8_t>(components));
  // The zero after each number points the component to table slot 0, the one that
  // writeHuffmanTable fills.
  for (uint8_t id = 1; id <= components; ++id) stream_.append(std::array<uint8_t, 2>{id, 0});
  stream_.append(std::array<uint8_t, 3>{spectralStart, spectralEnd, 0});
}

// `maxCodes` must cover the codes to come, as it decides the size of the buffer. Resizing may move
// that buffer, so the bits carried over are set to go on from its new start.
BitWriter JpegWriter::beginCodes(size_t maxCodes) {
  unstuffed_.resize(BitWriter::roomFor(maxCodes));
  return carried_.continuedAt(unstuffed_.data());
}

void JpegWriter::endCodes(BitWriter bits) {
  carried_ = bits;
  const Bytes codes(unstuffed_.data(), bits.end());
  for (size_t at = 0; at < codes.size();) {
    const size_t prefix = findMarkerPrefix(codes, at);
    stream_.append(codes.subspan(at, prefix - at));
    // Writes the FF that was left out above together with its zero, so that no code can pass for a
    // marker.
    if (prefix < codes.size()) writeMarker(kStuffedZero);
    at = prefix + 1;
  }
}

// Call it after the last endCodes. A marker must start on a whole byte, so the last one is filled
// up first, and it goes through endCodes in case it needs a stuffed zero.
void JpegWriter::finish() {
  BitWriter bits = beginCodes(1);
  bits.fillByte();
  endCodes(bits);
  writeMarker(kEndOfImage);
}

}  // namespace quexon

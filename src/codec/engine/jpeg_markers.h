// The marker segments of a JPEG stream (T.81 Annex B), read and written.
#pragma once

#include <array>
#include <optional>

#include "codec/engine/huffman.h"
#include "codec/engine/image.h"
#include "codec/engine/status.h"
#include "foundation/byte_reader.h"
#include "foundation/function_ref.h"
#include "foundation/memory/byte_buffer.h"

namespace quexon {

inline constexpr uint8_t kMarkerPrefix = 0xFF;
inline constexpr uint8_t kFrameBaseline = 0xC0;
inline constexpr uint8_t kFrameExtended = 0xC1;
inline constexpr uint8_t kFrameLossless = 0xC3;
inline constexpr uint8_t kEndOfImage = 0xD9;

/// One sample across and down for each unit.
inline constexpr uint8_t kFullSampling = 0x11;

inline constexpr size_t kBlockSide = 8;
inline constexpr size_t kBlockSize = kBlockSide * kBlockSide;

/// In zigzag order, as in the stream.
using QuantizationTable = std::array<uint16_t, kBlockSize>;

/// The place in a block, row by row, of each coefficient in zigzag order (T.81 Figure A.6).
inline constexpr std::array<uint8_t, kBlockSize> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

enum class TableKind : uint8_t { Luminance, Chrominance };

/// The example table of T.81 K.1, scaled as CodingOptions says.
QuantizationTable scaledQuantizationTable(TableKind kind, int32_t factor);

/// The offset of the first FF at or after `from`, or the size of the stream.
size_t findMarkerPrefix(Bytes stream, size_t from);

bool jpegMarkerHasLength(uint8_t marker);

/// Reads the frame header of a stream of any JPEG process, or of JPEG-LS.
CodecStatus readJpegHeader(Bytes stream, ImageHeader& header);

struct JpegFrame {
  struct Component {
    uint8_t id = 0;
    uint8_t sampling = 0;
    uint8_t quantizationTable = 0;
  };

  uint8_t marker = 0;
  ImageHeader image;
  std::array<Component, kColourComponents> components;
};

struct JpegScan {
  struct Component {
    uint32_t index = 0;  ///< in the frame
    uint8_t dcTable = 0;
    uint8_t acTable = 0;
  };

  uint32_t count = 0;
  std::array<Component, kColourComponents> components;
  uint8_t predictor = 0;
  uint8_t pointTransform = 0;
};

/// Walks a stream: readFrame, then for each scan readScan and its intervals, then readEnd.
class JpegReader {
 public:
  explicit JpegReader(Bytes stream) : stream_(stream) {}

  CodecStatus readFrame();
  CodecStatus readScan(JpegScan& scan);

  /// Decodes `unitCount` units (MCUs), a restart interval at a time. `decodeUnits` is given the
  /// interval's bits, its first unit and its number of units, and says whether the codes were
  /// valid.
  CodecStatus readIntervals(uint64_t unitCount,
                            FunctionRef<bool(BitReader&, uint64_t, uint64_t)> decodeUnits);

  /// Judges what follows the last sample.
  CodecStatus readEnd(BadSuffix badSuffix);

  const JpegFrame& frame() const { return frame_; }
  uint32_t restartInterval() const { return restartInterval_; }
  size_t remaining() const { return stream_.size() - position_; }

  /// Null when the stream has not defined the table.
  const HuffmanSpec* huffmanTable(HuffmanClass kind, uint8_t number) const;
  const QuantizationTable* quantizationTable(uint8_t number) const;

 private:
  static constexpr size_t kTableSlots = 4;

  /// What an interval holds after its last unit.
  enum class Surplus : uint8_t { None, Filler, Data };

  std::optional<uint8_t> nextMarker();
  CodecStatus readSegmentsUntil(FunctionRef<bool(uint8_t)> isWanted, uint8_t& marker,
                                ByteReader& segment);
  CodecStatus readHuffmanTables(ByteReader segment);
  CodecStatus readQuantizationTables(ByteReader segment);
  BitReader unstuffInterval();
  bool isCut() const;
  Surplus surplusAfter(const BitReader& bits) const;

  Bytes stream_;
  size_t position_ = 0;
  JpegFrame frame_;
  uint32_t restartInterval_ = 0;
  std::optional<HuffmanSpec> huffmanTables_[2][kTableSlots];
  std::optional<QuantizationTable> quantizationTables_[kTableSlots];
  ByteBuffer interval_;
  Surplus surplus_ = Surplus::None;
};

/// Writes a stream of one scan, in which all components use the tables numbered 0.
class JpegWriter {
 public:
  /// Writes the start of the image.
  explicit JpegWriter(ByteBuffer& stream);

  /// Says that three components are R, G and B, which decoders would otherwise have to guess.
  void writeRgbNotice();
  void writeQuantizationTable(const QuantizationTable& table);
  void writeFrame(uint8_t marker, const ImageHeader& image);
  void writeHuffmanTable(HuffmanClass kind, const HuffmanSpec& table);
  void writeScan(uint32_t components, uint8_t spectralStart, uint8_t spectralEnd);

  /// Room for the codes of a part of the scan, which endCodes then adds to the stream.
  BitWriter beginCodes(size_t maxCodes);
  void endCodes(BitWriter bits);

  /// Fills the last byte of the scan and writes the end of the image.
  void finish();

 private:
  void writeMarker(uint8_t marker);
  void beginSegment(uint8_t marker, size_t size);

  ByteBuffer& stream_;
  ByteBuffer unstuffed_;
  BitWriter carried_;
};

}  // namespace quexon

// Lossless JPEG (T.81 Annex H).
#include "codec/engine/jpeg_markers.h"
#include "codec/engine/processes.h"
#include "foundation/memory/containers.h"

namespace quexon {
namespace {

constexpr uint32_t kMinPrecision = 2;

/// The Huffman table is fitted to one row in so many. That costs a fraction of a percent in size
/// and saves nearly a pass over the frame.
constexpr uint32_t kSampledRowStep = 8;

/// T.81 Table H.1.
enum Predictor : uint8_t {
  kLeft = 1,
  kAbove,
  kAboveLeft,
  kPlane,
  kLeftAndHalfSlope,
  kAboveAndHalfSlope,
  kAverage,
};

// The sums are kept in 32 bits, since a plane may fall below 0 or pass 65535; the caller wraps the
// result to 16 bits. With left 10, above 12 and aboveLeft 15, kLeftAndHalfSlope gives 10 + (-3 >>
// 1) = 8, as the shift rounds down.
int32_t predict(uint8_t predictor, int32_t left, int32_t above, int32_t aboveLeft) {
  switch (predictor) {
    case kAbove: return above;
    case kAboveLeft: return aboveLeft;
    case kPlane: return left + above - aboveLeft;
    case kLeftAndHalfSlope: return left + ((above - aboveLeft) >> 1);
    case kAboveAndHalfSlope: return above + ((left - aboveLeft) >> 1);
    case kAverage: return (left + above) >> 1;
    default: return left;
  }
}

/// Calls `use` with each sample's difference from its prediction by the first predictor.
template <class Sample, class Use>
void forEachDifference(const ImageHeader& image, Bytes pixels, uint32_t y, Use use) {
  const size_t step = image.components * sizeof(Sample);
  const size_t rowSize = image.width * step;
  const uint8_t* row = pixels.data() + y * rowSize;
  // The first pixel of a row has no left neighbour, so it is predicted from the one above, and in
  // the top row from the middle of the range, 2048 for 12 bits.
  for (size_t at = 0; at < step; at += sizeof(Sample)) {
    const int32_t prediction =
        y > 0 ? load<Sample>(row + at - rowSize) : 1 << (image.precision - 1);
    // Wrapped to 16 bits: a difference of 65535 becomes -1, and the decoder, which adds modulo
    // 65536, still arrives at the same sample.
    use(static_cast<int16_t>(load<Sample>(row + at) - prediction));
  }
  for (size_t at = step; at < rowSize; at += sizeof(Sample)) {
    use(static_cast<int16_t>(load<Sample>(row + at) - load<Sample>(row + at - step)));
  }
}

template <class Sample>
HuffmanSpec fitTable(const ImageHeader& image, Bytes pixels) {
  SymbolCounts occurrences{};
  std::fill_n(occurrences.begin(), image.precision + 1, 1);  // the other rows may hold any size
  // Starts in the middle of the first step: rows 4, 12, 20 and so on, or row 1 of an image with
  // three rows. An image of one row is sampled at row 0, so at least one row is counted.
  for (uint32_t y = std::min(kSampledRowStep, image.height) / 2; y < image.height;
       y += kSampledRowStep) {
    forEachDifference<Sample>(image, pixels, y,
                              [&](int32_t difference) { ++occurrences[sizeOf(difference)]; });
  }
  return HuffmanSpec::fittedTo(occurrences);
}

template <class Sample>
void encodeScan(const ImageHeader& image, Bytes pixels, JpegWriter& writer) {
  const HuffmanSpec table = fitTable<Sample>(image, pixels);
  writer.writeHuffmanTable(HuffmanClass::Dc, table);
  // In a lossless scan the predictor stands in the place of the spectral start.
  writer.writeScan(image.components, kLeft, 0);
  const HuffmanEncoder encoder(table, HuffmanClass::Dc);
  for (uint32_t y = 0; y < image.height; ++y) {
    // The codes of a row need not end on a whole byte. endCodes keeps the bits left over, and the
    // next beginCodes goes on from them.
    BitWriter bits = writer.beginCodes(size_t{image.width} * image.components);
    forEachDifference<Sample>(image, pixels, y, [&](int32_t difference) {
      encoder.encode(bits, sizeOf(difference), difference);
    });
    writer.endCodes(bits);
  }
}

/// Decodes one scan into its components of the frame.
class ScanDecoder {
 public:
  // Keeps references to the format and the scan, which must outlive it. Each row buffer holds one
  // row of the scan's components, not of the frame's.
  ScanDecoder(const PixelFormat& format, const JpegScan& scan, MutableBytes pixels)
      : format_(format),
        scan_(scan),
        pixels_(pixels),
        row_(size_t{format.width} * scan.count),
        above_(row_.size()) {}

  CodecStatus decode(JpegReader& reader) {
    QX_RETURN_IF_FAULT(prepare(reader));
    return reader.readIntervals(format_.pixelCount(),
                                [&](BitReader& bits, uint64_t first, uint64_t count) {
                                  return decodeInterval(bits, first, count);
                                });
  }

 private:
  CodecStatus prepare(const JpegReader& reader) {
    const uint32_t precision = reader.frame().image.precision;
    if (scan_.predictor < kLeft || scan_.predictor > kAverage) return CodecStatus::BadPredictor;
    // Keeps the shift for firstPrediction_ from going negative: with 12 bits, 11 is the largest
    // transform allowed.
    if (scan_.pointTransform >= precision) return CodecStatus::BadPointTransform;
    // T.81 H.1.1: an interval is a whole number of rows.
    if (reader.restartInterval() % format_.width != 0) return CodecStatus::Restart;
    // Half of the range that the point transform leaves: 2048 for 12 bits, or 512 if two bits were
    // shifted out.
    firstPrediction_ = static_cast<uint16_t>(1 << (precision - scan_.pointTransform - 1));
    decoders_.reserve(scan_.count);
    for (const auto& component : std::span(scan_.components).first(scan_.count)) {
      const HuffmanSpec* table = reader.huffmanTable(HuffmanClass::Dc, component.dcTable);
      if (!table) return CodecStatus::BadHuffmanTable;
      decoders_.emplace_back(*table, HuffmanClass::Dc);
    }
    return CodecStatus::None;
  }

  // Decodes row by row and answers false at an invalid symbol or at the end of the data. The rows
  // before that are already stored.
  bool decodeInterval(BitReader& bits, uint64_t firstPixel, uint64_t pixelCount) {
    // An interval begins as the image does: its first row is predicted from the left.
    std::fill_n(above_.begin(), scan_.count, firstPrediction_);
    // The scan's own predictor has to wait for the second row, because above_ holds no real row
    // yet, only the values that start the first one.
    uint8_t predictor = kLeft;
    for (uint64_t done = 0; done < pixelCount; done += format_.width) {
      const bool isPlain = scan_.count == 1 && predictor == kLeft;
      const uint32_t symbols = isPlain ? decodePlainRow(bits) : decodeRow(bits, predictor);
      // Tested before the row is stored. The symbols were joined by OR, so a single invalid one is
      // enough to lift the result to kInvalid or more.
      if (symbols >= HuffmanDecoder::kInvalid || bits.isOverrun()) return false;
      storeRow(static_cast<size_t>(firstPixel + done));
      // The finished row becomes the row above without a copy, and the old one is overwritten
      // next.
      row_.swap(above_);
      predictor = scan_.predictor;
    }
    return true;
  }

  // The two row decoders work on a copy of the reader, which can stay in registers, and answer
  // the bits of all their symbols together, which show an invalid one.

  uint32_t decodePlainRow(BitReader& reader) {
    BitReader bits = reader;
    const HuffmanDecoder& decoder = decoders_[0];
    uint32_t symbols = 0;
    // The sample above the first pixel, or firstPrediction_ in the first row of an interval.
    uint16_t left = above_[0];
    for (uint16_t& sample : row_) {
      const HuffmanDecoder::Decoded difference = decoder.decode(bits);
      symbols |= difference.symbol;
      sample = left = static_cast<uint16_t>(left + difference.number);
    }
    // Without this the next row would start again at the same bits.
    reader = bits;
    return symbols;
  }

  uint32_t decodeRow(BitReader& reader, uint8_t predictor) {
    BitReader bits = reader;
    const size_t step = scan_.count;
    uint32_t symbols = 0;
    for (size_t at = 0; at < row_.size();) {
      for (const HuffmanDecoder& decoder : decoders_) {
        const HuffmanDecoder::Decoded difference = decoder.decode(bits);
        symbols |= difference.symbol;
        // The first pixel is predicted from above whatever the predictor. Further on, `at - step`
        // is the same component one pixel to the left.
        const int32_t prediction =
            at < step ? above_[at]
                      : predict(predictor, row_[at - step], above_[at], above_[at - step]);
        row_[at++] = static_cast<uint16_t>(prediction + difference.number);
      }
    }
    reader = bits;
    return symbols;
  }

  void storeRow(size_t firstPixel) {
    const uint32_t components = format_.components();
    const uint32_t sampleSize = format_.sampleSize();
    uint8_t* target = &pixels_[firstPixel * components * sampleSize];
    // A scan of all components has them in the order of the frame, as readScan insists. The row
    // can then be copied whole, if the cells have 16 bits and there is nothing to shift back.
    if (scan_.count == components && sampleSize == sizeof row_[0] && scan_.pointTransform == 0) {
      copyBytes(target, asBytes(row_.data(), row_.size() * sampleSize));
      return;
    }
    const size_t step = scan_.count;
    const uint32_t shift = scan_.pointTransform;
    for (size_t inScan = 0; inScan < step; ++inScan) {
      const uint16_t* sample = &row_[inScan];
      const size_t end = size_t{format_.width} * components;
      // For the second of three components `at` runs through 1, 4, 7 and so on, while `x` steps
      // through the scan's own row.
      for (size_t at = scan_.components[inScan].index, x = 0; at < end;
           at += components, x += step) {
        // Undoes the point transform, with zeros for the lost bits: 5 becomes 20 after a transform
        // of 2.
        storeSample(target, at, sampleSize, uint32_t{sample[x]} << shift);
      }
    }
  }

  const PixelFormat& format_;
  const JpegScan& scan_;
  MutableBytes pixels_;
  uint16_t firstPrediction_ = 0;
  Vector<HuffmanDecoder> decoders_;
  Vector<uint16_t> row_;
  // Must stay declared after row_, whose size it takes on construction.
  Vector<uint16_t> above_;
};

CodecStatus checkFrame(const JpegFrame& frame) {
  if (frame.marker != kFrameLossless) return CodecStatus::NotLossless;
  if (frame.image.precision < kMinPrecision) return CodecStatus::BadBitCount;
  const auto isSubsampled = [](const JpegFrame::Component& component) {
    return component.sampling != kFullSampling;
  };
  // The sampling factors of a single component mean nothing (T.81 A.2.2).
  if (frame.image.components > 1 && std::ranges::any_of(frame.components, isSubsampled)) {
    return CodecStatus::BadSubsampling;
  }
  return CodecStatus::None;
}

}  // namespace

CodecStatus encodeJpegLossless(const PixelFormat& format, const CodingOptions&, Bytes pixels,
                               ByteBuffer& stream) {
  const ImageHeader image{format.width, format.height, format.components(),
                          losslessPrecision(format, pixels)};
  stream.reserve(pixels.size() / 2);
  JpegWriter writer(stream);
  // Without the notice a decoder may take three components for YCbCr.
  if (format.layout == PixelLayout::Rgb) writer.writeRgbNotice();
  writer.writeFrame(kFrameLossless, image);
  (format.sampleSize() == 1 ? encodeScan<uint8_t> : encodeScan<uint16_t>)(image, pixels, writer);
  writer.finish();
  return CodecStatus::None;
}

CodecStatus decodeJpegLossless(const PixelFormat& format, const CodingOptions& options,
                               Bytes stream, ByteBuffer& pixels) {
  JpegReader reader(stream);
  QX_RETURN_IF_FAULT(reader.readFrame());
  QX_RETURN_IF_FAULT(checkFrame(reader.frame()));
  // Every sample takes a bit, so a few bytes cannot claim much memory.
  if (format.pixelCount() * format.components() / kBitsPerByte > reader.remaining()) {
    return CodecStatus::UnexpectedEnd;
  }
  pixels.resize(format.frameSize());

  // One bit for each component that is still to come. Three scans of one component each may take
  // it from 111 to 110, 100 and 0. A component that comes a second time finds its bit cleared,
  // which ends the decoding with ScanHeader.
  for (uint32_t missing = lowBits(format.components()); missing != 0;) {
    JpegScan scan;
    QX_RETURN_IF_FAULT(reader.readScan(scan));
    for (const auto& component : std::span(scan.components).first(scan.count)) {
      if ((missing >> component.index & 1) == 0) return CodecStatus::ScanHeader;
      missing ^= 1 << component.index;
    }
    QX_RETURN_IF_FAULT(ScanDecoder(format, scan, pixels.mutableBytes()).decode(reader));
  }
  return reader.readEnd(options.badSuffix);
}

}  // namespace quexon

// JPEG extended, sequential with Huffman coding, for one component of 12 bits (T.81 Annex F).
#include <cmath>
#include <numbers>

#include "codec/engine/jpeg_markers.h"
#include "codec/engine/processes.h"
#include "foundation/memory/containers.h"

namespace quexon {
namespace {

constexpr uint32_t kPrecision = 12;
// Samples from 0 to 4095 become -2048 to 2047 before the transform, and the same 2048 is added
// back after the inverse.
constexpr float kLevelShift = 1 << (kPrecision - 1);

constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kSixteenZeros = 0xF0;
constexpr uint32_t kLongestRun = 15;

/// A block takes at least a DC code and an end-of-block code.
constexpr uint64_t kMinBitsPerBlock = 2;

using Block = std::array<float, kBlockSize>;
using Coefficients = std::array<int16_t, kBlockSize>;  ///< quantized, in zigzag order

// Both operands lie row by row. The result must start at zero, as each term of the sum is added in
// its own pass over a row.
Block product(const Block& left, const Block& right) {
  Block result{};
  for (size_t row = 0; row < kBlockSize; row += kBlockSide) {
    for (size_t term = 0; term < kBlockSide; ++term) {
      for (size_t column = 0; column < kBlockSide; ++column) {
        result[row + column] += left[row + term] * right[term * kBlockSide + column];
      }
    }
  }
  return result;
}

/// The cosine transform of T.81 A.3.3 as products of matrices, which the compiler vectorizes.
class CosineTransform {
 public:
  // The scale, sqrt(1/8) for frequency 0 and 1/2 for the others, makes the basis orthonormal, so
  // its transpose undoes it and no further factor is needed. A flat block of value v gets 8v as
  // its first coefficient.
  CosineTransform() {
    for (size_t frequency = 0; frequency < kBlockSide; ++frequency) {
      const double scale = std::sqrt((frequency == 0 ? 1.0 : 2.0) / kBlockSide);
      for (size_t place = 0; place < kBlockSide; ++place) {
        const auto phase = static_cast<double>((2 * place + 1) * frequency);
        basis_[frequency * kBlockSide + place] = transposed_[place * kBlockSide + frequency] =
            static_cast<float>(scale * std::cos(phase * std::numbers::pi / (2 * kBlockSide)));
      }
    }
  }

  Block forward(const Block& samples) const {
    return product(product(basis_, samples), transposed_);
  }
  Block inverse(const Block& spectrum) const {
    return product(product(transposed_, spectrum), basis_);
  }

 private:
  Block basis_;
  Block transposed_;
};

/// The frame as a grid of blocks, numbered row by row.
class BlockGrid {
 public:
  explicit BlockGrid(const PixelFormat& format)
      : width_(format.width),
        height_(format.height),
        largest_(lowBits(std::min(format.bitsStored, kPrecision))) {}

  uint32_t largestSample() const { return largest_; }
  // Rounded up: 17 pixels take 3 blocks.
  size_t across() const { return (width_ + kBlockSide - 1) / kBlockSide; }
  size_t count() const { return across() * ((height_ + kBlockSide - 1) / kBlockSide); }

  /// Beyond the frame, the last row and column repeat.
  Block read(Bytes pixels, size_t number) const {
    Block block;
    const auto [left, top] = corner(number);
    for (size_t at = 0; at < kBlockSize; ++at) {
      const size_t x = std::min(left + at % kBlockSide, width_ - 1);
      const size_t y = std::min(top + at / kBlockSide, height_ - 1);
      const uint32_t sample = loadSample(pixels.data(), y * width_ + x, sizeof(uint16_t));
      // The mask keeps whatever lies above Bits Stored from being coded as brightness.
      block[at] = static_cast<float>(sample & largest_) - kLevelShift;
    }
    return block;
  }

  void write(MutableBytes pixels, size_t number, const Block& block) const {
    const auto [left, top] = corner(number);
    const auto largest = static_cast<float>(largest_);
    // A block at the right or bottom edge is cut to the frame: at a width of 17, the third block
    // writes one column.
    for (size_t y = 0; y < std::min(kBlockSide, height_ - top); ++y) {
      for (size_t x = 0; x < std::min(kBlockSide, width_ - left); ++x) {
        // The clamp comes before the conversion, since a negative or too large float has no
        // defined value as uint32_t. Adding 0.5 then rounds to nearest, and 4095.5 still falls to
        // 4095.
        const float sample = std::clamp(block[y * kBlockSide + x] + kLevelShift, 0.0F, largest);
        storeSample(pixels.data(), (top + y) * width_ + left + x, sizeof(uint16_t),
                    static_cast<uint32_t>(sample + 0.5F));
      }
    }
  }

 private:
  std::pair<size_t, size_t> corner(size_t number) const {
    return {number % across() * kBlockSide, number / across() * kBlockSide};
  }

  size_t width_;
  size_t height_;
  uint32_t largest_;
};

// Turns blocks of samples into rounded coefficients and, below twelve bits, checks them by
// decoding them again. It keeps a reference to the steps, which must outlive it.
class Quantizer {
 public:
  Quantizer(const QuantizationTable& steps, uint32_t largestSample)
      : steps_(steps), largestSample_(largestSample) {}

  Coefficients quantize(Block samples) const {
    Coefficients block = round(samples);
    if (largestSample_ == lowBits(kPrecision)) return block;
    // Other decoders clamp to twelve bits only, and a reader that masks a white of 1024 to ten bits
    // sees black. So bright samples are dimmed until no error carries them over the top.
    const float top = static_cast<float>(largestSample_) - kLevelShift;
    float ceiling = top;
    // Each pass lowers the ceiling by at least 1, even if the excess is a fraction, then quantizes
    // again. For ten bits top is 1023 - 2048 = -1025; a block that decodes to -1020 has an excess
    // of 5, and its samples are cut at -1030.
    for (float excess; (excess = brightest(block) - top) > 0; block = round(samples)) {
      ceiling -= std::max(excess, 1.0F);
      for (float& sample : samples) sample = std::min(sample, ceiling);
    }
    return block;
  }

 private:
  Coefficients round(const Block& samples) const {
    const Block spectrum = transform_.forward(samples);
    Coefficients block;
    for (size_t index = 0; index < kBlockSize; ++index) {
      // Steps and coefficients share the zigzag order, while the spectrum lies row by row; kZigzag
      // leads from one to the other.
      const float quotient = spectrum[kZigzag[index]] / static_cast<float>(steps_[index]);
      // The cast cuts towards zero, so half a unit of the quotient's own sign makes 2.5 into 3 and
      // -2.5 into -3.
      block[index] = static_cast<int16_t>(quotient + std::copysign(0.5F, quotient));
    }
    return block;
  }

  // Does what a decoder does with the block, short of the level shift, which is why top is shifted
  // too.
  float brightest(const Coefficients& block) const {
    Block spectrum;
    for (size_t index = 0; index < kBlockSize; ++index) {
      spectrum[kZigzag[index]] = static_cast<float>(block[index] * steps_[index]);
    }
    return std::ranges::max(transform_.inverse(spectrum));
  }

  CosineTransform transform_;
  const QuantizationTable& steps_;
  uint32_t largestSample_;
};

/// The first coefficient of each block comes out as its difference from the one before.
Vector<Coefficients> quantize(const BlockGrid& grid, Bytes pixels, const QuantizationTable& steps) {
  const Quantizer quantizer(steps, grid.largestSample());
  Vector<Coefficients> blocks(grid.count());
  int16_t previous = 0;
  for (size_t number = 0; number < blocks.size(); ++number) {
    Coefficients& block = blocks[number] = quantizer.quantize(grid.read(pixels, number));
    // The exchange keeps the undifferenced value for the next block: 10, 12, 9 become 10, 2, -3.
    // The prediction runs on from one row of blocks to the next.
    block[0] = static_cast<int16_t>(block[0] - std::exchange(previous, block[0]));
  }
  return blocks;
}

/// Calls `use` with each AC symbol of the block and its number (T.81 Figure F.2).
template <class Use>
void forEachAcSymbol(const Coefficients& block, Use use) {
  uint32_t zeros = 0;
  for (size_t index = 1; index < kBlockSize; ++index) {
    if (block[index] == 0) {
      ++zeros;
      continue;
    }
    // Runs above 15 are split only once a non-zero coefficient follows. With 20 zeros before a 3,
    // 0xF0 takes sixteen and 0x42 the other four with the size 2.
    for (; zeros > kLongestRun; zeros -= kLongestRun + 1) use(kSixteenZeros, 0);
    use(nibbles(std::exchange(zeros, 0), sizeOf(block[index])), block[index]);
  }
  // Trailing zeros, however many, become one symbol; a block whose last coefficient is not zero
  // gets none.
  if (zeros > 0) use(kEndOfBlock, 0);
}

void encodeScan(const Vector<Coefficients>& blocks, size_t blocksAcross, JpegWriter& writer) {
  // The blocks are walked twice: first to count symbols, then to write them. Both passes must
  // yield the same symbols, as the fitted tables are made from these counts alone.
  SymbolCounts dcCounts{};
  SymbolCounts acCounts{};
  for (const Coefficients& block : blocks) {
    ++dcCounts[sizeOf(block[0])];
    forEachAcSymbol(block, [&](uint8_t symbol, int32_t) { ++acCounts[symbol]; });
  }
  const HuffmanSpec dcTable = HuffmanSpec::fittedTo(dcCounts);
  const HuffmanSpec acTable = HuffmanSpec::fittedTo(acCounts);
  writer.writeHuffmanTable(HuffmanClass::Dc, dcTable);
  writer.writeHuffmanTable(HuffmanClass::Ac, acTable);
  writer.writeScan(1, 0, kBlockSize - 1);

  const HuffmanEncoder dc(dcTable, HuffmanClass::Dc);
  const HuffmanEncoder ac(acTable, HuffmanClass::Ac);
  for (size_t first = 0; first < blocks.size(); first += blocksAcross) {
    BitWriter bits = writer.beginCodes(blocksAcross * kBlockSize);
    for (const Coefficients& block : std::span(blocks).subspan(first, blocksAcross)) {
      dc.encode(bits, sizeOf(block[0]), block[0]);
      forEachAcSymbol(block,
                      [&](uint8_t symbol, int32_t number) { ac.encode(bits, symbol, number); });
    }
    writer.endCodes(bits);
  }
}

// Undoes entropy coding and quantization for one scan. Only the DC prediction passes from block to
// block, so blocks must be decoded in stream order.
class BlockDecoder {
 public:
  BlockDecoder(const HuffmanSpec& dc, const HuffmanSpec& ac, const QuantizationTable& steps)
      : dc_(dc, HuffmanClass::Dc), ac_(ac, HuffmanClass::Ac), steps_(steps) {}

  // Must run at the start of each interval, where prediction begins again from 0.
  void restart() { previous_ = 0; }

  /// Reads the next block's spectrum; false for codes that make none.
  bool decode(BitReader& bits, Block& spectrum) {
    const HuffmanDecoder::Decoded difference = dc_.decode(bits);
    if (difference.symbol >= kLargestSize) return false;
    previous_ = static_cast<int16_t>(previous_ + difference.number);
    spectrum = {};
    spectrum[0] = static_cast<float>(previous_ * steps_[0]);
    for (size_t index = 1; index < kBlockSize; ++index) {
      const HuffmanDecoder::Decoded next = ac_.decode(bits);
      if (next.symbol == kEndOfBlock) break;
      // Steps over the run: at index 1, symbol 0x42 puts its number at 5. For 0xF0 this adds 15, a
      // zero is written there, and the loop's own step completes the sixteen.
      index += highNibble(next.symbol);
      // A run may not lead past the last coefficient, and a size of 0 has a meaning only for end
      // of block and sixteen zeros.
      if (index >= kBlockSize || (next.number == 0 && next.symbol != kSixteenZeros)) return false;
      spectrum[kZigzag[index]] = static_cast<float>(next.number * steps_[index]);
    }
    return !bits.isOverrun();
  }

 private:
  HuffmanDecoder dc_;
  HuffmanDecoder ac_;
  const QuantizationTable& steps_;
  int16_t previous_ = 0;
};

CodecStatus decodeScan(JpegReader& reader, const BlockGrid& grid, MutableBytes pixels) {
  JpegScan scan;
  QX_RETURN_IF_FAULT(reader.readScan(scan));
  const HuffmanSpec* dc = reader.huffmanTable(HuffmanClass::Dc, scan.components[0].dcTable);
  const HuffmanSpec* ac = reader.huffmanTable(HuffmanClass::Ac, scan.components[0].acTable);
  if (!dc || !ac) return CodecStatus::BadHuffmanTable;
  const auto* steps = reader.quantizationTable(reader.frame().components[0].quantizationTable);
  if (!steps) return CodecStatus::BadQuantizationTable;

  const CosineTransform transform;
  BlockDecoder decoder(*dc, *ac, *steps);
  return reader.readIntervals(grid.count(), [&](BitReader& bits, uint64_t first, uint64_t count) {
    decoder.restart();
    for (auto number = static_cast<size_t>(first); number < first + count; ++number) {
      Block spectrum;
      if (!decoder.decode(bits, spectrum)) return false;
      grid.write(pixels, number, transform.inverse(spectrum));
    }
    return true;
  });
}

}  // namespace

CodecStatus encodeJpeg12(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                         ByteBuffer& stream) {
  if (format.layout != PixelLayout::Grey) return CodecStatus::BadComponents;
  if (format.bitsStored > kPrecision) return CodecStatus::BadBitCount;
  // The same table goes to the stream and to the quantizer; if they differed, a decoder would
  // scale the coefficients wrongly.
  const auto steps = scaledQuantizationTable(TableKind::Luminance, options.luminanceFactor);
  const BlockGrid grid(format);
  JpegWriter writer(stream);
  writer.writeQuantizationTable(steps);
  // The stream declares 12 bits even if fewer are stored, since the level shift is fixed at 2048.
  writer.writeFrame(kFrameExtended, {format.width, format.height, 1, kPrecision});
  encodeScan(quantize(grid, pixels, steps), grid.across(), writer);
  writer.finish();
  return CodecStatus::None;
}

CodecStatus decodeJpeg12(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                         ByteBuffer& pixels) {
  JpegReader reader(stream);
  QX_RETURN_IF_FAULT(reader.readFrame());
  const JpegFrame& frame = reader.frame();
  if (frame.marker != kFrameExtended && frame.marker != kFrameBaseline) {
    return CodecStatus::NotBaseline;
  }
  if (frame.image.components != 1) return CodecStatus::BadComponents;
  // Frames of up to eight stored bits are refused, as BlockGrid writes samples of two bytes.
  if (frame.image.precision != kPrecision || format.bitsStored <= kBitsPerByte) {
    return CodecStatus::BadBitCount;
  }
  const BlockGrid grid(format);
  // Weighed before pixels is resized: 1000 by 1000 pixels are 15625 blocks, which need at least
  // 3906 bytes.
  if (grid.count() * kMinBitsPerBlock / kBitsPerByte > reader.remaining()) {
    return CodecStatus::UnexpectedEnd;
  }
  pixels.resize(format.frameSize());
  QX_RETURN_IF_FAULT(decodeScan(reader, grid, pixels.mutableBytes()));
  // Reached only when decodeScan reported no fault, so badSuffix decides about the end alone.
  return reader.readEnd(options.badSuffix);
}

}  // namespace quexon

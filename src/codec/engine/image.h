// The two sides of a coding process: pixels in memory, and what a compressed stream declares.
#pragma once

#include <cstdint>

#include "foundation/bytes.h"
#include "foundation/memory/byte_buffer.h"

namespace quexon {

inline constexpr uint32_t kBitsPerByte = 8;
inline constexpr uint32_t kColourComponents = 3;

enum class PixelLayout : uint8_t {
  Grey,
  Rgb,     ///< interleaved
  Ybr422,  ///< Y Y Cb Cr for each two pixels (PS3.3 C.7.6.3.1.2)
  Ybr,     ///< Y Cb Cr for each pixel: what the decoders give for a Ybr422 frame
};

/// An uncompressed frame: rows without gaps, samples of one or two bytes in host order.
struct PixelFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelLayout layout = PixelLayout::Grey;
  uint32_t bitsAllocated = 0;
  uint32_t bitsStored = 0;
  bool isSigned = false;

  uint32_t components() const { return layout == PixelLayout::Grey ? 1 : kColourComponents; }
  uint32_t sampleSize() const { return bitsAllocated / kBitsPerByte; }
  uint64_t pixelCount() const { return uint64_t{width} * height; }
  uint64_t frameSize() const {
    return pixelCount() * sampleSize() * (layout == PixelLayout::Ybr422 ? 2 : components());
  }
};

/// What the header of a compressed stream says of its image.
struct ImageHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint32_t precision = 0;
  /// JPEG of three components: the second and third are sampled alike, at half the rate of the
  /// first across and at its rate down (4:2:2).
  bool halvesChromaAcross = false;
};

/// What becomes of a lossless JPEG stream whose samples are all there but whose end is irregular.
enum class BadSuffix : uint8_t { Warn, Refuse, Ignore };

struct CodingOptions {
  /// JPEG: the example quantization tables (T.81 K.1) are scaled by factor / 64, within 1 to 255.
  /// So 0 is the finest, 32 is what is commonly called quality 75, and 255 is the coarsest.
  int32_t luminanceFactor = 0;
  int32_t chrominanceFactor = 0;
  /// JPEG: RGB is coded as Y Cb Cr with halved chrominance, not as it is.
  bool rgbAsYbr422 = false;
  /// JPEG: the stream holds Y Cb Cr whatever its markers say, as the image is labelled YBR_FULL
  /// or YBR_FULL_422; it is decoded to RGB.
  bool holdsYbr = false;

  /// JPEG-LS and JPEG 2000.
  bool lossy = false;
  /// Lossy JPEG 2000, from 1 (best) to 10: the root-mean-square error aimed at is quality * bits
  /// stored / 8 sample values. With 0, sizeLimit decides.
  int32_t quality = 0;
  /// Lossy JPEG 2000: the bytes that a frame may take, or 0 for no limit.
  uint64_t sizeLimit = 0;

  BadSuffix badSuffix = BadSuffix::Warn;

  /// Decoding a tile of a tiled image: some writers code the tiles at its right and bottom edges
  /// at the size of the part of the image that they hold, this wide or this high, where PS3.3
  /// C.8.12.4 asks for whole tiles. 0 for other images.
  uint32_t edgeWidth = 0;
  uint32_t edgeHeight = 0;
};

inline uint32_t lowBits(uint32_t count) { return (uint32_t{1} << count) - 1; }

inline int32_t signExtended(uint32_t sample, uint32_t bits) {
  const uint32_t sign = uint32_t{1} << (bits - 1);
  return static_cast<int32_t>(((sample & lowBits(bits)) ^ sign) - sign);
}

inline uint32_t loadSample(const uint8_t* samples, size_t index, uint32_t sampleSize) {
  return sampleSize == 1 ? samples[index] : load<uint16_t>(samples + 2 * index);
}

inline void storeSample(uint8_t* samples, size_t index, uint32_t sampleSize, uint32_t value) {
  if (sampleSize == 1) {
    samples[index] = static_cast<uint8_t>(value);
  } else {
    store(samples + 2 * index, static_cast<uint16_t>(value));
  }
}

/// The precision at which a process that knows no signs codes the frame without changing a byte:
/// Bits Stored, unless the samples are signed or have something in their unused bits.
uint32_t losslessPrecision(const PixelFormat& format, Bytes pixels);

/// Turns the bytes in the first half of the frame into samples of two bytes that fill it.
void widenSamples(MutableBytes frame);

/// Makes the decoded pixels of a picture that is smaller than its frame fill the frame: the
/// picture lies at the top left, and its last column and its last row repeat beyond it, as T.81
/// A.2.4 pads a block. Both are of whole pixels.
void placeInFrame(ByteBuffer& pixels, const PixelFormat& picture, const PixelFormat& frame);

/// Turns whole pixels of Y Cb Cr into pairs of Y Y Cb Cr, in place, each pair with the mean of
/// its chrominance.
void packPairs(ByteBuffer& pixels, uint32_t sampleSize);

}  // namespace quexon

/*
 * Fits uncompressed frames to the coding processes: it picks the precision for a lossless coder,
 * widens bytes to two-byte samples, pads a small picture to its frame and packs chrominance in
 * pairs. The functions share no state, and those that change pixels work in the caller's buffer.
 * Their loops run in the direction that reads a sample before anything overwrites it.
 */
#include "codec/engine/image.h"

#include <cstring>

namespace quexon {
namespace {

/// The bits that are set in any sample.
uint32_t usedBits(Bytes pixels, uint32_t sampleSize) {
  uint64_t words = 0;
  size_t at = 0;
  for (; at + sizeof words <= pixels.size(); at += sizeof words) {
    words |= load<uint64_t>(pixels.data() + at);
  }
  uint32_t bits = 0;
  // Eight bytes hold whole samples, so shifting by one sample at a time lays all of them over the
  // lowest one; the mask at the end drops the neighbours that come along.
  for (; words != 0; words >>= sampleSize * kBitsPerByte) bits |= static_cast<uint32_t>(words);
  for (; at < pixels.size(); at += sampleSize) bits |= loadSample(&pixels[at], 0, sampleSize);
  return bits & lowBits(sampleSize * kBitsPerByte);
}

}  // namespace

uint32_t losslessPrecision(const PixelFormat& format, Bytes pixels) {
  // Other decoders take the size of a sample from the precision.
  const bool looksLikeOneByte = format.bitsStored <= kBitsPerByte && format.sampleSize() > 1;
  if (format.isSigned || looksLikeOneByte || format.bitsStored == format.bitsAllocated) {
    return format.bitsAllocated;
  }
  // With 12 bits stored of 16, a sample of 0x1005 leaves 1 after the shift, so the frame is coded
  // at 16 bits.
  const bool fits = usedBits(pixels, format.sampleSize()) >> format.bitsStored == 0;
  return fits ? format.bitsStored : format.bitsAllocated;
}

void widenSamples(MutableBytes frame) {
  // Runs backwards: sample 1 fills bytes 2 and 3, so the inputs there must already have been
  // widened.
  for (size_t index = frame.size() / 2; index-- > 0;) {
    store(&frame[2 * index], uint16_t{frame[index]});
  }
}

void placeInFrame(ByteBuffer& pixels, const PixelFormat& picture, const PixelFormat& frame) {
  const size_t pixelSize = size_t{picture.components()} * picture.sampleSize();
  const size_t pictureRow = picture.width * pixelSize;
  const size_t frameRow = frame.width * pixelSize;
  pixels.resize(frame.pixelCount() * pixelSize);
  uint8_t* const start = pixels.data();
  // From the last row up, since each row moves to where it or a later one lay.
  for (size_t row = picture.height; row-- > 0;) {
    uint8_t* const target = start + row * frameRow;
    std::memmove(target, start + row * pictureRow, pictureRow);
    for (size_t at = pictureRow; at < frameRow; at += pixelSize) {
      std::memcpy(target + at, target + pictureRow - pixelSize, pixelSize);
    }
  }
  const uint8_t* const lastRow = start + (picture.height - 1) * frameRow;
  for (size_t row = picture.height; row < frame.height; ++row) {
    std::memcpy(start + row * frameRow, lastRow, frameRow);
  }
}

void packPairs(ByteBuffer& pixels, uint32_t sampleSize) {
  constexpr size_t kPairSamples = size_t{2} * kColourComponents;
  constexpr size_t kPackedSamples = 4;  // Y Y Cb Cr
  const size_t pairs = pixels.size() / (kPairSamples * sampleSize);
  uint8_t* const samples = pixels.data();
  const auto mean = [](uint32_t a, uint32_t b) { return (a + b + 1) / 2; };
  for (size_t pair = 0; pair < pairs; ++pair) {
    uint32_t in[kPairSamples];
    for (size_t at = 0; at < kPairSamples; ++at) {
      in[at] = loadSample(samples, pair * kPairSamples + at, sampleSize);
    }
    // All six samples are read before four are written at or before the same place, so no later
    // pair is harmed. Means round up: 100 and 101 give 101.
    const auto [y0, cb0, cr0, y1, cb1, cr1] = in;
    const uint32_t out[kPackedSamples] = {y0, y1, mean(cb0, cb1), mean(cr0, cr1)};
    for (size_t at = 0; at < kPackedSamples; ++at) {
      storeSample(samples, pair * kPackedSamples + at, sampleSize, out[at]);
    }
  }
  pixels.resize(pairs * kPackedSamples * sampleSize);
}

}  // namespace quexon

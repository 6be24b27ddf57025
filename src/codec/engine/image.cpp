#include "codec/engine/image.h"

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
  const bool fits = usedBits(pixels, format.sampleSize()) >> format.bitsStored == 0;
  return fits ? format.bitsStored : format.bitsAllocated;
}

void widenSamples(MutableBytes frame) {
  for (size_t index = frame.size() / 2; index-- > 0;) {
    store(&frame[2 * index], uint16_t{frame[index]});
  }
}

}  // namespace quexon

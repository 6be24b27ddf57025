#include "codec/planes.h"

#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quexon {
namespace {

// These two do as much of the work for samples of two bytes as fits the processor's vectors, and
// say how much that was.
#ifdef __SSE2__

constexpr size_t kLanes = sizeof(__m128i);

size_t gatherHalves(const uint8_t* source, size_t offset, MutableBytes target) {
  const auto half = [offset](const uint8_t* from) {
    const auto words = load<__m128i>(from);
    return _mm_srli_epi16(offset == 0 ? _mm_slli_epi16(words, CHAR_BIT) : words, CHAR_BIT);
  };
  size_t done = 0;
  for (; done + kLanes <= target.size(); done += kLanes) {
    const uint8_t* from = source + 2 * done;
    store(&target[done], _mm_packus_epi16(half(from), half(from + kLanes)));
  }
  return done;
}

size_t zipVectors(Bytes first, Bytes second, uint8_t* target) {
  size_t done = 0;
  for (; done + kLanes <= first.size(); done += kLanes) {
    const auto even = load<__m128i>(&first[done]);
    const auto odd = load<__m128i>(&second[done]);
    store(target + 2 * done, _mm_unpacklo_epi8(even, odd));
    store(target + 2 * done + kLanes, _mm_unpackhi_epi8(even, odd));
  }
  return done;
}

#else

size_t gatherHalves(const uint8_t*, size_t, MutableBytes) { return 0; }
size_t zipVectors(Bytes, Bytes, uint8_t*) { return 0; }

#endif

/// Turns `rows` rows of samples into as many columns.
ByteBuffer transposed(Bytes source, size_t rows, size_t sampleSize) {
  ByteBuffer target(source.size());
  const size_t rowSize = source.size() / rows;
  uint8_t* to = target.data();
  for (size_t column = 0; column < rowSize; column += sampleSize) {
    for (size_t at = column; at < source.size(); at += rowSize) {
      *to++ = source[at];
      if (sampleSize > 1) *to++ = source[at + 1];
    }
  }
  return target;
}

}  // namespace

void gatherBytes(const uint8_t* source, size_t offset, size_t step, MutableBytes target) {
  if (step == 1) {
    copyBytes(target.data(), {source, target.size()});
    return;
  }
  for (size_t at = step == 2 ? gatherHalves(source, offset, target) : 0; at < target.size(); ++at) {
    target[at] = source[at * step + offset];
  }
}

void scatterBytes(Bytes source, uint8_t* target, size_t step) {
  for (size_t at = 0; at < source.size(); ++at) target[at * step] = source[at];
}

void zipBytes(Bytes first, Bytes second, uint8_t* target) {
  const size_t done = zipVectors(first, second, target);
  if (done == first.size()) return;
  scatterBytes(first.subspan(done), target + 2 * done, 2);
  scatterBytes(second.subspan(done), target + 2 * done + 1, 2);
}

void zipBytesInPlace(Bytes first, Bytes second, uint8_t* target) {
  // Going forward, each step writes no further than the byte of the first plane that it has just
  // read: the vectors write the 2n bytes up to n bytes past the start of the first plane when they
  // have read its n bytes, and the bytes after them again are read before they are written.
  zipBytes(first, second, target);
}

ByteBuffer interleaved(Bytes planes, size_t components, size_t sampleSize) {
  return transposed(planes, components, sampleSize);
}

ByteBuffer separated(Bytes pixels, size_t components, size_t sampleSize) {
  return transposed(pixels, pixels.size() / (components * sampleSize), sampleSize);
}

}  // namespace quexon

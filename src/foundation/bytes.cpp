#include "foundation/bytes.h"

namespace quexon {
namespace {

template <class Unsigned>
void swapEach(MutableBytes bytes) {
  for (size_t at = 0; at + sizeof(Unsigned) <= bytes.size(); at += sizeof(Unsigned)) {
    store(&bytes[at], byteSwapped(load<Unsigned>(&bytes[at])));
  }
}

/// Pixel data is mostly 16-bit words, so they are swapped four at a time.
void swapWords(MutableBytes bytes) {
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
    const auto words = load<uint64_t>(&bytes[at]);
    store(&bytes[at], (words & kLowBytes) << 8 | (words >> 8 & kLowBytes));
  }
  swapEach<uint16_t>(bytes.subspan(at));
}

}  // namespace

void swapElements(MutableBytes bytes, size_t width) {
  if (width == sizeof(uint16_t)) swapWords(bytes);
  if (width == sizeof(uint32_t)) swapEach<uint32_t>(bytes);
  if (width == sizeof(uint64_t)) swapEach<uint64_t>(bytes);
}

}  // namespace quexon

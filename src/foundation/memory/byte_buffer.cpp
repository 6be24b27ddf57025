/*
 * Closes the gap that an erase leaves and moves the contents when a larger block is needed.
 */
#include "foundation/memory/byte_buffer.h"

#include <algorithm>

namespace quexon {

void ByteBuffer::erase(size_t offset, size_t count) {
  if (count == 0) return;
  std::memmove(data_ + offset, data_ + offset + count, size_ - offset - count);
  size_ -= count;
}

void ByteBuffer::grow(uint64_t needed) {
  // From a capacity of 100, a need of 101 gives 150, while a need of 400 gives exactly 400.
  reallocate(std::max(needed, uint64_t{capacity_} + capacity_ / 2));
}

void ByteBuffer::reallocate(uint64_t capacity) {
  auto* moved = static_cast<uint8_t*>(newBufferOrThrow(capacity));
  copyBytes(moved, bytes());
  if (data_) QXI_freeBuffer(data_);
  data_ = moved;
  capacity_ = static_cast<size_t>(capacity);
}

}  // namespace quexon

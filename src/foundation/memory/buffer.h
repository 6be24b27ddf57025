// Buffers of any size, from the size-class pools or, when large, from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace quexon {

/// An uncleared buffer, aligned to 8 bytes, or null when memory is exhausted (logged).
void* QXI_newBuffer(size_t size) noexcept;

/// Null is ignored.
void QXI_freeBuffer(void* data) noexcept;

/// Keeps the content that fits. On failure the answer is null and the old buffer is untouched.
void* QXI_resizeBuffer(size_t newSize, void* data) noexcept;

/// As QXI_newBuffer, but throws std::bad_alloc; so does a size that the address space cannot hold.
inline void* newBufferOrThrow(uint64_t size) {
  void* data = size <= PTRDIFF_MAX ? QXI_newBuffer(static_cast<size_t>(size)) : nullptr;
  if (!data) throw std::bad_alloc();
  return data;
}

/// Base of a record without a pool of its own: std::make_unique takes it from the buffers.
struct BufferRecord {
  static void* operator new(size_t size) { return newBufferOrThrow(size); }
  static void operator delete(void* data) noexcept { QXI_freeBuffer(data); }
};

}  // namespace quexon

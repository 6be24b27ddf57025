// A growing run of bytes that is never cleared before use.
#pragma once

#include <utility>

#include "foundation/bytes.h"
#include "foundation/memory/buffer.h"

namespace quexon {

/// Lack of memory throws std::bad_alloc and leaves the buffer as it was.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(uint64_t size) { resize(size); }
  explicit ByteBuffer(Bytes bytes) { append(bytes); }
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer(std::move(other)).swap(*this);
    return *this;
  }
  ~ByteBuffer() {
    if (data_) QXI_freeBuffer(data_);
  }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  Bytes bytes() const { return {data_, size_}; }
  MutableBytes mutableBytes() { return {data_, size_}; }

  /// Makes room for exactly this many bytes in all.
  void reserve(uint64_t capacity) {
    if (capacity > capacity_) reallocate(capacity);
  }

  /// Added bytes have no defined content. Repeated growth takes amortized constant time per byte.
  void resize(uint64_t size) {
    if (size > capacity_) grow(size);
    size_ = static_cast<size_t>(size);
  }

  /// Adds `count` bytes and returns them, to be written.
  MutableBytes extend(uint64_t count) {
    const size_t start = size_;
    resize(start + count);
    return mutableBytes().subspan(start);
  }

  /// The bytes must not lie in this buffer.
  void append(Bytes bytes) { copyBytes(extend(bytes.size()).data(), bytes); }
  void append(std::string_view text) { append(asBytes(text)); }
  void appendByte(uint8_t byte) { extend(1)[0] = byte; }

  template <class Unsigned>
  void appendNumber(Unsigned value, ByteOrder order) {
    store(extend(sizeof value).data(), value, order);
  }

  void erase(size_t offset, size_t count);

  /// Keeps the memory.
  void clear() { size_ = 0; }

  /// Gives up the bytes, which the caller then frees with QXI_freeBuffer, and leaves the buffer
  /// empty.
  uint8_t* release() noexcept {
    size_ = capacity_ = 0;
    return std::exchange(data_, nullptr);
  }

  void swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void grow(uint64_t needed);
  void reallocate(uint64_t capacity);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quexon

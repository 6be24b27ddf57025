#include "message/object/value_list.h"

#include <limits>
#include <utility>

namespace quexon {

constexpr uint64_t kMostInANode = std::numeric_limits<uint32_t>::max();

MutableBytes ValueObj::extend(size_t count) {
  const uint32_t start = size_;
  const uint64_t needed = uint64_t{start} + count;
  if (needed > kMostInANode) throw std::bad_alloc();
  if (needed > capacity_ || isShared()) {
    const uint64_t held = isShared() ? start : capacity_;
    const uint64_t capacity = std::clamp(held * 3 / 2, needed, kMostInANode);
    auto* moved = static_cast<uint8_t*>(newBufferOrThrow(capacity));
    copyBytes(moved, bytes());
    release();
    away_ = {moved, nullptr};
    capacity_ = static_cast<uint32_t>(capacity);
  }
  size_ = static_cast<uint32_t>(needed);
  return mutableBytes().subspan(start);
}

MutableBytes ValueList::appendAdjacent(std::span<const uint32_t> sizes) {
  uint64_t total = 0;
  for (const uint32_t size : sizes) total += size;
  reserve(size_ + sizes.size());
  auto* shared = static_cast<SharedBlocks*>(newBufferOrThrow(sizeof(SharedBlocks) + total));
  shared->nodes = sizes.size();
  const MutableBytes bytes{reinterpret_cast<uint8_t*>(shared + 1), static_cast<size_t>(total)};
  uint8_t* next = bytes.data();
  for (const uint32_t size : sizes) {
    ValueObj& node = nodes_[size_++];
    node.size_ = size;
    node.capacity_ = std::max(size, ValueObj::kLocalSize + 1);
    node.away_ = {std::exchange(next, next + size), shared};
  }
  return bytes;
}

void ValueList::blank(size_t index) {
  ValueObj& node = nodes_[index];
  node.release();
  node.size_ = 0;
  node.capacity_ = ValueObj::kLocalSize;
}

void ValueList::erase(size_t index) {
  nodes_[index].release();
  if (index < size_ / 2) {
    std::copy_backward(begin(), begin() + index, begin() + index + 1);
    ++nodes_;
    ++dropped_;
    --capacity_;
  } else {
    std::copy(begin() + index + 1, end(), begin() + index);
  }
  --size_;
}

void ValueList::takeFrom(ValueList& other) {
  clear();
  if (!other.isLocal()) {
    nodes_ = other.nodes_;
  } else if (!other.empty()) {
    first_ = other.first_;
  }
  size_ = other.size_;
  capacity_ = other.capacity_;
  dropped_ = other.dropped_;
  other.forget();
}

void ValueList::reallocate(uint64_t capacity) {
  if (capacity > kMostInANode) throw std::bad_alloc();
  auto* moved = static_cast<ValueObj*>(newBufferOrThrow(capacity * sizeof(ValueObj)));
  std::copy(begin(), end(), moved);
  if (!isLocal()) QXI_freeBuffer(nodes_ - dropped_);
  nodes_ = moved;
  capacity_ = static_cast<uint32_t>(capacity);
  dropped_ = 0;
}

}  // namespace quexon

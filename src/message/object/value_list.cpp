#include "message/object/value_list.h"

#include <limits>

namespace quexon {

constexpr uint64_t kMostInANode = std::numeric_limits<uint32_t>::max();

MutableBytes ValueObj::extend(size_t count) {
  const uint32_t start = size_;
  const uint64_t needed = uint64_t{start} + count;
  if (needed > kMostInANode) throw std::bad_alloc();
  if (needed > capacity_) {
    const uint64_t capacity = std::clamp(uint64_t{capacity_} * 3 / 2, needed, kMostInANode);
    auto* moved = static_cast<uint8_t*>(newBufferOrThrow(capacity));
    copyBytes(moved, bytes());
    release();
    heap_ = moved;
    capacity_ = static_cast<uint32_t>(capacity);
  }
  size_ = static_cast<uint32_t>(needed);
  return mutableBytes().subspan(start);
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

/*
 * Moves the values of a list between its forms, and grows, cuts and hands over their storage. The
 * inline calls of the header decide when: a packing append passes canPack and then appendPacked,
 * while a call that needs nodes goes through unpack or reallocate. Nodes are copied as plain bits,
 * so the new place takes over the heap block and the place copied from is not released. first_ and
 * dropped_ share their memory, so first_ has to be read or released before dropped_ is written.
 */
#include "message/object/value_list.h"

#include <limits>
#include <utility>

namespace quexon {

constexpr uint64_t kMostInANode = std::numeric_limits<uint32_t>::max();
// The length of a packed value is stored in a single byte.
constexpr uint32_t kMostPackedValue = std::numeric_limits<uint8_t>::max();

MutableBytes ValueObj::extend(size_t count) {
  const uint32_t start = size_;
  const uint64_t needed = uint64_t{start} + count;
  if (needed > kMostInANode) throw std::bad_alloc();
  if (needed > capacity_ || isShared()) {
    const uint64_t held = isShared() ? start : capacity_;
    // A full node of 16 local bytes that gets 1 more needs 17; 16 * 3 / 2 is 24, so 7 bytes stay
    // spare. The check above keeps needed within the upper bound, as clamp requires.
    const uint64_t capacity = std::clamp(held * 3 / 2, needed, kMostInANode);
    // A throw here leaves the node as it was, because nothing has been changed or released yet.
    auto* moved = static_cast<uint8_t*>(newBufferOrThrow(capacity));
    copyBytes(moved, bytes());
    release();
    away_ = {moved, nullptr};
    capacity_ = static_cast<uint32_t>(capacity);
  }
  size_ = static_cast<uint32_t>(needed);
  return mutableBytes().subspan(start);
}

// The limit of 256 bytes includes the length bytes: a first value of 200 bytes takes one of at
// most 54, as 2 + 200 + 54 = 256. isLocal is asked before first_ is read, because with an array
// that memory holds dropped_.
bool ValueList::canPack(uint32_t size) const {
  if (size > kMostPackedValue) return false;
  if (isPacked()) return size_ < kMostPacked && first_.size() + 1 + size <= kMostPackedBytes;
  // One value, in the list's own node, joins it if it is bytes of its own.
  return size_ == 1 && isLocal() && !first_.holdsItem() && !first_.isShared() &&
         first_.size() <= kMostPackedValue && 2 + first_.size() + size <= kMostPackedBytes;
}

// "1.5" followed by "20" becomes 3 "1.5" 2 "20", seven bytes in first_. The count rises only after
// extend has succeeded, so a throw leaves it matching the bytes.
MutableBytes ValueList::appendPacked(uint32_t size) {
  if (!isPacked()) {
    ValueObj packed;
    packed.makeEmpty();
    const MutableBytes room = packed.extend(1 + first_.size());
    room[0] = static_cast<uint8_t>(first_.size());
    copyBytes(room.data() + 1, first_.bytes());
    first_.release();
    first_ = packed;
    capacity_ = kPacked;
  }
  const MutableBytes room = first_.extend(1 + size);
  room[0] = static_cast<uint8_t>(size);
  ++size_;
  return room.subspan(1);
}

// Values of 4, 20 and 30 bytes give room for 6 nodes; the first lies in its node, the others share
// one allocation of 50 bytes that counts 2 nodes.
void ValueList::unpack() {
  const uint64_t capacity = std::max<uint64_t>(4, uint64_t{size_} * 2);
  uint64_t awayBytes = 0;
  for (const ValueView value : views()) {
    if (value.size() > ValueObj::kLocalSize) awayBytes += value.size();
  }
  // Both allocations come first, so that lack of memory leaves the packed values as they are.
  auto* nodes = static_cast<ValueObj*>(newBufferOrThrow(capacity * sizeof(ValueObj)));
  SharedBlocks* shared = nullptr;
  if (awayBytes != 0) {
    try {
      shared = static_cast<SharedBlocks*>(newBufferOrThrow(sizeof(SharedBlocks) + awayBytes));
    } catch (...) {
      QXI_freeBuffer(nodes);
      throw;
    }
    shared->nodes = 0;
  }
  uint8_t* nextAway = shared ? reinterpret_cast<uint8_t*>(shared + 1) : nullptr;
  ValueObj* node = nodes;
  for (const ValueView value : views()) {
    node->size_ = static_cast<uint32_t>(value.size());
    if (value.size() <= ValueObj::kLocalSize) {
      node->capacity_ = ValueObj::kLocalSize;
      copyBytes(node->local_, value.bytes());
    } else {
      node->capacity_ = node->size_;
      node->away_ = {nextAway, shared};
      nextAway = copyBytes(nextAway, value.bytes());
      ++shared->nodes;
    }
    ++node;
  }
  // The views read first_ up to this point, and the release has to come before dropped_ overwrites
  // it.
  first_.release();
  nodes_ = nodes;
  capacity_ = static_cast<uint32_t>(capacity);
  dropped_ = 0;
}

MutableBytes ValueList::appendAdjacent(std::span<const uint32_t> sizes) {
  uint64_t total = 0;
  for (const uint32_t size : sizes) total += size;
  // reserve does nothing for a packed list, so the nodes have to exist first.
  if (isPacked()) unpack();
  reserve(size_ + sizes.size());
  auto* shared = static_cast<SharedBlocks*>(newBufferOrThrow(sizeof(SharedBlocks) + total));
  shared->nodes = sizes.size();
  const MutableBytes bytes{reinterpret_cast<uint8_t*>(shared + 1), static_cast<size_t>(total)};
  uint8_t* next = bytes.data();
  for (const uint32_t size : sizes) {
    ValueObj& node = nodes_[size_++];
    node.size_ = size;
    // A capacity above kLocalSize marks the bytes as lying outside the node, even for a size of 4,
    // which gets 17.
    node.capacity_ = std::max(size, ValueObj::kLocalSize + 1);
    node.away_ = {std::exchange(next, next + size), shared};
  }
  return bytes;
}

// In 3 "1.5" 2 "20" 1 "7", erasing index 1 finds offset 4 and length 2, and moves the bytes from 7
// on down to 4. Keeping the value moves them to 5 and sets its length to 0.
void ValueList::cutPacked(size_t index, bool keepsValue) {
  const uint32_t offset = packedOffset(index);
  const MutableBytes packed = first_.mutableBytes();
  const uint32_t length = packed[offset];
  const uint32_t cut = keepsValue ? length : 1 + length;
  const uint32_t from = offset + 1 + length;
  std::copy(packed.begin() + from, packed.end(), packed.begin() + (from - cut));
  first_.size_ -= cut;
  if (keepsValue) {
    packed[offset] = 0;
  } else if (--size_ == 0) {
    first_.release();
    forget();
  }
}

void ValueList::blank(size_t index) {
  if (isPacked()) return cutPacked(index, true);
  ValueObj& node = nodes_[index];
  node.release();
  node.makeEmpty();
}

void ValueList::erase(size_t index) {
  if (isPacked()) return cutPacked(index, false);
  nodes_[index].release();
  // The shorter side moves: of 10 nodes, erasing index 2 or index 7 shifts two. The front case
  // needs at least two nodes, so it never touches dropped_ while first_ is in use, nor brings
  // capacity_ down to 0, which would mean packed.
  if (index < size_ / 2) {
    std::copy_backward(nodes_, nodes_ + index, nodes_ + index + 1);
    ++nodes_;
    ++dropped_;
    --capacity_;
  } else {
    std::copy(nodes_ + index + 1, nodes_ + size_, nodes_ + index);
  }
  --size_;
}

void ValueList::takeFrom(ValueList& other) {
  clear();
  if (!other.isLocal()) {
    nodes_ = other.nodes_;
    dropped_ = other.dropped_;
  } else if (!other.empty()) {
    first_ = other.first_;
  }
  size_ = other.size_;
  capacity_ = other.capacity_;
  // Resets the fields without freeing, since the storage now belongs to this list.
  other.forget();
}

void ValueList::reallocate(uint64_t capacity) {
  if (capacity > kMostInANode) throw std::bad_alloc();
  auto* moved = static_cast<ValueObj*>(newBufferOrThrow(capacity * sizeof(ValueObj)));
  std::copy(nodes_, nodes_ + size_, moved);
  // The buffer starts dropped_ nodes before nodes_, so it is freed before both are set anew.
  if (!isLocal()) QXI_freeBuffer(nodes_ - dropped_);
  nodes_ = moved;
  capacity_ = static_cast<uint32_t>(capacity);
  dropped_ = 0;
}

}  // namespace quexon

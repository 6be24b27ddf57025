// The values that an attribute holds in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "foundation/bytes.h"
#include "foundation/memory/buffer.h"
#include "foundation/memory/byte_buffer.h"

namespace quexon {

struct MsgObj;

/// The allocation that adjacent blocks of one list share: the number of nodes that still lie in
/// it, followed by their bytes.
struct SharedBlocks {
  uint64_t nodes;
};

/// One value or block: bytes, or an item of a sequence. Short bytes lie in the node itself, which
/// spares most values of a header an allocation; blocks that arrived together may lie one after
/// another in an allocation that they share. Nodes exist only inside a ValueList.
class ValueObj {
 public:
  /// Empty for a NULL value and for an item.
  Bytes bytes() const { return {isOnHeap() ? away_.data : local_, size_}; }
  MutableBytes mutableBytes() { return {isOnHeap() ? away_.data : local_, size_}; }
  std::string_view text() const { return asText(bytes()); }
  size_t size() const { return size_; }

  /// Null unless the node is an item.
  MsgObj* item() const { return holdsItem() ? item_ : nullptr; }

  /// Adds room at the end and returns it, in amortized constant time per byte.
  MutableBytes extend(size_t count);

 private:
  friend class ValueList;
  static constexpr uint32_t kLocalSize = 16;
  static constexpr uint32_t kItemMark = 0;  // as a capacity

  /// Bytes in a heap block: the node's own, or shared. A shared node's capacity is no room to
  /// grow in, only more than kLocalSize.
  struct Away {
    uint8_t* data;
    SharedBlocks* shared;  ///< Null for a block of the node's own.
  };

  bool isOnHeap() const { return capacity_ > kLocalSize; }
  bool isShared() const { return isOnHeap() && away_.shared; }
  bool holdsItem() const { return capacity_ == kItemMark; }
  void release() {
    if (!isOnHeap()) return;
    if (!away_.shared) {
      QXI_freeBuffer(away_.data);
    } else if (--away_.shared->nodes == 0) {
      QXI_freeBuffer(away_.shared);
    }
  }

  uint32_t size_;
  uint32_t capacity_;
  union {
    uint8_t local_[kLocalSize];
    Away away_;
    MsgObj* item_;
  };
};

/// An array of nodes, with room for the first in the list itself. Adding or erasing moves the
/// nodes, and so their short bytes. The list does not count references to items: storage.h does.
class ValueList {
 public:
  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() { clear(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ValueObj* begin() { return nodes_; }
  ValueObj* end() { return nodes_ + size_; }
  const ValueObj* begin() const { return nodes_; }
  const ValueObj* end() const { return nodes_ + size_; }
  ValueObj& operator[](size_t index) { return nodes_[index]; }
  const ValueObj& operator[](size_t index) const { return nodes_[index]; }

  void reserve(size_t count) {
    if (count > capacity_) reallocate(count);
  }

  /// Adds a node of `size` bytes and returns them, to be written.
  MutableBytes append(uint32_t size) {
    ValueObj& node = room();
    node.capacity_ = std::max(size, ValueObj::kLocalSize);
    if (node.isOnHeap()) node.away_ = {static_cast<uint8_t*>(newBufferOrThrow(size)), nullptr};
    node.size_ = size;
    ++size_;
    return node.mutableBytes();
  }

  /// Adds a node that takes over the bytes of the buffer, which is left empty, and returns them.
  /// They are fewer than 4 GiB; a few that the node holds in itself are copied.
  MutableBytes adopt(ByteBuffer&& bytes) {
    if (bytes.size() <= ValueObj::kLocalSize) {
      const MutableBytes copy = append(static_cast<uint32_t>(bytes.size()));
      copyBytes(copy.data(), bytes.bytes());
      ByteBuffer().swap(bytes);
      return copy;
    }
    ValueObj& node = room();
    node.size_ = node.capacity_ = static_cast<uint32_t>(bytes.size());
    node.away_ = {bytes.release(), nullptr};
    ++size_;
    return node.mutableBytes();
  }

  /// Adds nodes of these sizes, none 0, whose bytes lie one after another in one allocation, and
  /// returns all those bytes, to be written. They are freed with the last of the nodes.
  MutableBytes appendAdjacent(std::span<const uint32_t> sizes);

  void appendItem(MsgObj& item) {
    ValueObj& node = room();
    node.size_ = 0;
    node.capacity_ = ValueObj::kItemMark;
    node.item_ = &item;
    ++size_;
  }

  /// Makes the node a NULL value.
  void blank(size_t index);

  /// Takes constant time at either end.
  void erase(size_t index);

  template <class Predicate>
  void eraseIf(Predicate shouldErase) {
    uint32_t kept = 0;
    for (ValueObj& node : *this) {
      if (shouldErase(node)) {
        node.release();
      } else {
        nodes_[kept++] = node;
      }
    }
    size_ = kept;
  }

  void clear() {
    for (ValueObj& node : *this) node.release();
    if (!isLocal()) QXI_freeBuffer(nodes_ - dropped_);
    forget();
  }

  /// Replaces the nodes by those of another list, which is left empty.
  void takeFrom(ValueList& other);

 private:
  bool isLocal() const { return nodes_ == &first_; }
  void forget() {
    nodes_ = &first_;
    size_ = dropped_ = 0;
    capacity_ = 1;
  }
  ValueObj& room() {
    if (size_ == capacity_) reallocate(std::max<uint64_t>(4, uint64_t{size_} * 2));
    return nodes_[size_];
  }
  void reallocate(uint64_t capacity);

  ValueObj* nodes_ = &first_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;
  uint32_t dropped_ = 0;  ///< Nodes erased from the front, whose room lies before nodes_.
  ValueObj first_;
};

}  // namespace quexon

// The values that an attribute holds in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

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

/// A value as readers see it: its bytes, or an item. Valid until the list changes.
class ValueView {
 public:
  ValueView(Bytes bytes, MsgObj* item) : bytes_(bytes), item_(item) {}

  /// Empty for a NULL value and for an item.
  Bytes bytes() const { return bytes_; }
  std::string_view text() const { return asText(bytes_); }
  size_t size() const { return bytes_.size(); }
  /// Null unless the value is an item.
  MsgObj* item() const { return item_; }

 private:
  Bytes bytes_;
  MsgObj* item_;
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
  ValueView view() const { return {bytes(), item()}; }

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
  void makeEmpty() {
    size_ = 0;
    capacity_ = kLocalSize;
  }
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

/// The values of an attribute, in one of three forms:
///  - one node, in the list itself;
///  - an array of nodes. Adding or erasing moves the nodes, and so their short bytes;
///  - short text values packed together in the list's own node, each after a byte of its length,
///    which spares the several values of a position or an orientation an array of nodes. Only the
///    appends that ask for it pack; an append that does not fit, or any call for nodes, gives the
///    values nodes first.
/// Readers see every form through views; what changes a value takes its node. The list does not
/// count references to items: storage.h does.
class ValueList {
 public:
  /// The values in order, as views.
  class Views {
   public:
    class Iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = ValueView;
      using difference_type = std::ptrdiff_t;

      Iterator(const ValueList& list, uint32_t index) : list_(&list), index_(index) {}
      ValueView operator*() const {
        return list_->isPacked() ? list_->packedAt(offset_) : list_->nodes_[index_].view();
      }
      Iterator& operator++() {
        if (list_->isPacked()) offset_ += 1 + packedLength();
        ++index_;
        return *this;
      }
      bool operator==(const Iterator& other) const { return index_ == other.index_; }

     private:
      uint32_t packedLength() const { return list_->first_.bytes()[offset_]; }

      const ValueList* list_;
      uint32_t index_;
      uint32_t offset_ = 0;
    };

    explicit Views(const ValueList& list) : list_(list) {}
    Iterator begin() const { return {list_, 0}; }
    Iterator end() const { return {list_, list_.size_}; }

   private:
    const ValueList& list_;
  };

  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() { clear(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  ValueView view(size_t index) const {
    return isPacked() ? packedAt(packedOffset(index)) : nodes_[index].view();
  }
  Views views() const { return Views(*this); }

  /// The nodes, to be changed. Packed values get nodes first, which throws for lack of memory and
  /// then leaves the list as it was.
  std::span<ValueObj> nodes() {
    if (isPacked()) unpack();
    return {nodes_, size_};
  }
  ValueObj& node(size_t index) { return nodes()[index]; }

  /// Whether this many values of these bytes in all, each short, are packed when they come with
  /// the append that asks for it.
  static bool packs(size_t count, size_t bytes) {
    return count <= kMostPacked && bytes + count <= kMostPackedBytes;
  }

  void reserve(size_t count) {
    if (count > capacity_ && !isPacked()) reallocate(count);
  }

  /// Adds a value of `size` bytes and returns them, to be written. With `mayPack` a short value
  /// may be packed with the others.
  MutableBytes append(uint32_t size, bool mayPack = false) {
    if (mayPack && size_ != 0 && canPack(size)) return appendPacked(size);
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

  /// Makes the value NULL. Neither this nor erase allocates.
  void blank(size_t index);

  /// Takes constant time at either end of an array.
  void erase(size_t index);

  /// Erases the nodes of which the predicate, given a view, says so.
  template <class Predicate>
  void eraseIf(Predicate shouldErase) {
    uint32_t kept = 0;
    for (ValueObj& node : nodes()) {
      if (shouldErase(node.view())) {
        node.release();
      } else {
        nodes_[kept++] = node;
      }
    }
    size_ = kept;
  }

  void clear() {
    if (isPacked()) {
      first_.release();
    } else {
      for (ValueObj& node : std::span(nodes_, size_)) node.release();
    }
    if (!isLocal()) QXI_freeBuffer(nodes_ - dropped_);
    forget();
  }

  /// Replaces the values by those of another list, which is left empty.
  void takeFrom(ValueList& other);

 private:
  static constexpr uint32_t kPacked = 0;             // as a capacity
  static constexpr uint32_t kMostPackedBytes = 256;  // with the lengths
  static constexpr uint32_t kMostPacked = 64;

  bool isLocal() const { return nodes_ == &first_; }
  bool isPacked() const { return capacity_ == kPacked; }
  void forget() {
    nodes_ = &first_;
    size_ = 0;
    capacity_ = 1;
  }
  uint32_t packedOffset(size_t index) const {
    const Bytes packed = first_.bytes();
    uint32_t offset = 0;
    for (size_t skipped = 0; skipped < index; ++skipped) offset += 1 + packed[offset];
    return offset;
  }
  ValueView packedAt(uint32_t offset) const {
    const Bytes packed = first_.bytes();
    return {packed.subspan(offset + 1, packed[offset]), nullptr};
  }
  bool canPack(uint32_t size) const;
  /// Takes a packed value out, or only its bytes.
  void cutPacked(size_t index, bool keepsValue);
  MutableBytes appendPacked(uint32_t size);
  void unpack();
  ValueObj& room() {
    if (isPacked()) unpack();
    if (size_ == capacity_) reallocate(std::max<uint64_t>(4, uint64_t{size_} * 2));
    return nodes_[size_];
  }
  void reallocate(uint64_t capacity);

  ValueObj* nodes_ = &first_;  ///< &first_ unless the nodes lie in an array
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;  ///< of the array; 1 for the list's own node, kPacked for packed values
  union {
    ValueObj first_;  ///< The one node, or the packed values.
    /// With an array: the nodes erased from its front, whose room lies before nodes_.
    uint32_t dropped_;
  };
};

}  // namespace quexon

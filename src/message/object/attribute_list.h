// The attributes of an object, in tag order.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>

#include "foundation/memory/containers.h"
#include "message/object/tag_obj.h"

namespace quexon {

/// A linked list that owns its records. Searches start where the last one ended, so work in tag
/// order costs a step per attribute; a list that is searched all over builds itself an index.
/// Even a search changes that state: hold the object's lock, or use attributes.h, which takes it.
class AttributeList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TagObj;
    using difference_type = std::ptrdiff_t;
    using pointer = TagObj*;
    using reference = TagObj&;

    explicit Iterator(TagObj* at = nullptr) : at_(at) {}
    TagObj& operator*() const { return *at_; }
    Iterator& operator++() {
      at_ = at_->next;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    TagObj* at_;
  };

  AttributeList() = default;
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() { clear(); }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  TagObj* first() const { return first_; }
  TagObj* last() const { return last_; }
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(); }

  /// The first attribute whose tag is not below `tag`, or null.
  TagObj* lowerBound(Tag tag) const {
    if (!last_ || last_->tag < tag) return nullptr;
    return tag <= first_->tag ? first_ : search(tag);
  }

  TagObj* find(Tag tag) const {
    TagObj* found = lowerBound(tag);
    return found && found->tag == tag ? found : nullptr;
  }

  /// The tag must be absent.
  TagObj& insert(std::unique_ptr<TagObj> record) noexcept {
    TagObj& added = *record.release();
    added.next = lowerBound(added.tag);
    added.previous = added.next ? added.next->previous : last_;
    (added.previous ? added.previous->next : first_) = &added;
    (added.next ? added.next->previous : last_) = &added;
    ++size_;
    if (isIndexed()) addToIndex(added);
    return added;
  }

  /// The tag must be above every tag in the list.
  TagObj& append(std::unique_ptr<TagObj> record) noexcept {
    TagObj& added = *record.release();
    added.previous = last_;
    (last_ ? last_->next : first_) = &added;
    last_ = &added;
    ++size_;
    if (isIndexed()) addToIndex(added);
    return added;
  }

  std::unique_ptr<TagObj> remove(TagObj& record) noexcept {
    (record.previous ? record.previous->next : first_) = record.next;
    (record.next ? record.next->previous : last_) = record.previous;
    if (isIndexed()) {
      removeFromIndex(record);
    } else if (searchCursor_ == &record) {
      searchCursor_ = record.next;
    }
    record.next = record.previous = nullptr;
    --size_;
    return std::unique_ptr<TagObj>(&record);
  }

  /// Takes the last record off, as remove does, without the search state that only a search of
  /// a live list needs: for an object that is being destroyed.
  std::unique_ptr<TagObj> removeLast() noexcept {
    TagObj& record = *last_;
    last_ = record.previous;
    (last_ ? last_->next : first_) = nullptr;
    if (isIndexed()) [[unlikely]] {
      removeFromIndex(record);
    } else if (searchCursor_ == &record) {
      searchCursor_ = nullptr;
    }
    record.previous = nullptr;
    --size_;
    return std::unique_ptr<TagObj>(&record);
  }

  /// Frees the records with their memory and files, but touches no item and calls no callback.
  void clear() noexcept;

 private:
  struct Index : BufferRecord {
    Map<Tag, TagObj*> records;
  };
  /// stepsWalked_ while there is an index.
  static constexpr uint32_t kIndexed = UINT32_MAX;

  bool isIndexed() const { return stepsWalked_ == kIndexed; }
  TagObj* search(Tag tag) const;
  void buildIndex() const noexcept;
  void dropIndex() const noexcept;
  void addToIndex(TagObj& record) const noexcept;
  void removeFromIndex(const TagObj& record) const noexcept;

  TagObj* first_ = nullptr;
  TagObj* last_ = nullptr;
  uint32_t size_ = 0;
  /// Steps that long searches walked, or kIndexed.
  mutable uint32_t stepsWalked_ = 0;
  /// A search needs either the index or, without one, the record where the last search ended.
  union {
    mutable TagObj* searchCursor_ = nullptr;
    mutable Index* index_;
  };
};

}  // namespace quexon

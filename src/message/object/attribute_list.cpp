#include "message/object/attribute_list.h"

#include <algorithm>
#include <utility>

namespace quexon {
namespace {

// Walks this short are as quick as the index, and building that costs about as much as walking the
// whole list this often.
constexpr uint32_t kShortWalk = 32;
constexpr uint64_t kWalksWorthAnIndex = 16;

}  // namespace

TagObj* AttributeList::search(Tag tag) const {
  if (isIndexed()) return index_->records.lower_bound(tag)->second;

  // The caller has seen to it that first_->tag < tag <= last_->tag.
  TagObj* at = searchCursor_ ? searchCursor_ : first_;
  uint32_t steps = 0;
  for (; at->tag < tag; ++steps) at = at->next;
  for (; at->previous->tag >= tag; ++steps) at = at->previous;
  searchCursor_ = at;

  if (steps > kShortWalk) {
    // The count stops short of kIndexed, which would say that there is an index.
    stepsWalked_ =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{stepsWalked_} + steps, kIndexed - 1));
    if (stepsWalked_ > kWalksWorthAnIndex * size_) buildIndex();
  }
  return at;
}

// The index only speeds things up, so lack of memory merely drops it.
void AttributeList::buildIndex() const noexcept {
  Index* index = nullptr;
  try {
    index = std::make_unique<Index>().release();
  } catch (const std::bad_alloc&) {
    stepsWalked_ = 0;
    return;
  }
  index_ = index;
  stepsWalked_ = kIndexed;
  for (TagObj* at = first_; at && isIndexed(); at = at->next) addToIndex(*at);
}

void AttributeList::dropIndex() const noexcept {
  delete index_;
  searchCursor_ = nullptr;
  stepsWalked_ = 0;
}

void AttributeList::addToIndex(TagObj& record) const noexcept {
  try {
    index_->records.emplace_hint(index_->records.end(), record.tag, &record);
  } catch (const std::bad_alloc&) {
    dropIndex();
  }
}

void AttributeList::removeFromIndex(const TagObj& record) const noexcept {
  index_->records.erase(record.tag);
}

void AttributeList::clear() noexcept {
  if (isIndexed()) dropIndex();
  for (TagObj* at = first_; at;) delete std::exchange(at, at->next);
  first_ = last_ = searchCursor_ = nullptr;
  size_ = stepsWalked_ = 0;
}

}  // namespace quexon

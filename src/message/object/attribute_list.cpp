#include "message/object/attribute_list.h"

#include <utility>

namespace quexon {
namespace {

// Walks this short are as quick as the index, and building that costs about as much as walking the
// whole list this often.
constexpr uint32_t kShortWalk = 32;
constexpr uint64_t kWalksWorthAnIndex = 16;

}  // namespace

TagObj* AttributeList::search(Tag tag) const {
  if (index_) return index_->records.lower_bound(tag)->second;

  // The caller has seen to it that first_->tag < tag <= last_->tag.
  TagObj* at = searchCursor_ ? searchCursor_ : first_;
  uint32_t steps = 0;
  for (; at->tag < tag; ++steps) at = at->next;
  for (; at->previous->tag >= tag; ++steps) at = at->previous;
  searchCursor_ = at;

  if (steps > kShortWalk) {
    stepsWalked_ += steps;
    if (stepsWalked_ > kWalksWorthAnIndex * size_) buildIndex();
  }
  return at;
}

// The index only speeds things up, so lack of memory merely drops it.
void AttributeList::buildIndex() const noexcept {
  stepsWalked_ = 0;
  try {
    index_ = std::make_unique<Index>();
  } catch (const std::bad_alloc&) {
    return;
  }
  for (TagObj* at = first_; at && index_; at = at->next) addToIndex(*at);
}

void AttributeList::addToIndex(TagObj& record) const noexcept {
  try {
    index_->records.emplace_hint(index_->records.end(), record.tag, &record);
  } catch (const std::bad_alloc&) {
    index_.reset();
  }
}

void AttributeList::removeFromIndex(const TagObj& record) const noexcept {
  index_->records.erase(record.tag);
}

void AttributeList::clear() noexcept {
  for (TagObj* at = first_; at;) delete std::exchange(at, at->next);
  first_ = last_ = searchCursor_ = nullptr;
  size_ = stepsWalked_ = 0;
  index_.reset();
}

}  // namespace quexon

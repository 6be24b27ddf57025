// A list of texts in the form that ConfigBlock points to.
#pragma once

#include <span>
#include <string_view>

#include "foundation/memory/containers.h"

namespace quexon {

/// Owns copies of texts and a null-ended array of them. Moving it moves neither.
class TextList {
 public:
  TextList() = default;
  TextList(TextList&&) = default;
  TextList& operator=(TextList&&) = default;

  void add(std::string_view text) {
    const char* copy = texts_.emplace_back(text).c_str();
    if (pointers_.empty()) pointers_.push_back(nullptr);
    pointers_.insert(pointers_.end() - 1, copy);
  }

  uint32_t size() const { return static_cast<uint32_t>(texts_.size()); }

  /// Null while the list is empty.
  const char* const* data() const { return pointers_.empty() ? nullptr : pointers_.data(); }

 private:
  CObList<String> texts_;
  Vector<const char*> pointers_;
};

/// A null-ended array, which may itself be null, without its end.
inline std::span<const char* const> untilNull(const char* const* texts) {
  size_t count = 0;
  while (texts && texts[count]) ++count;
  return {texts, count};
}

}  // namespace quexon

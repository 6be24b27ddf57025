// The parsed form of DECODER_TAG_FILTER.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/memory/containers.h"

namespace quexon {

struct TagFilterEntry {
  /// The Duplicate kinds are those written with "DUP" in front.
  enum class Kind : uint8_t {
    Private,
    Group,
    GroupRange,
    Tag,
    TagRange,
    DuplicateTag,
    DuplicateTagRange,
    DuplicateGroup,
    DuplicateGroupRange
  };

  Kind kind = Kind::Private;
  uint32_t low = 0;   ///< The group or tag, or the first of a range.
  uint32_t high = 0;  ///< The last of a range, else 0.
};

using TagFilter = Vector<TagFilterEntry>;

/// The filter in force, or null when it has no entries. A set call replaces the list and never
/// changes it, so a decoder takes it once and reads it without a lock.
std::shared_ptr<const TagFilter> decoderTagFilter();

/// Replaces the filter by the entries of a text such as "NAME[DUPG0019 PRIVATE], G0009". False,
/// with the old filter kept, for a text that cannot be parsed.
bool QXI_ParseTagFilter(const char* text);

}  // namespace quexon

// Which private block of an object each private block of a stream goes into (PS3.5 7.8.1).
#pragma once

#include <string_view>

#include "foundation/memory/containers.h"
#include "message/object/msg_obj.h"

namespace quexon {

struct CreatorObj {
  Tag objectElement;  ///< The creator element that the object has for the code.
  String code;
};

/// Serves one object, since blocks are not inherited by items.
class CreatorMap {
 public:
  /// Finds or adds the object's block for a creator element of the stream. A creator that cannot
  /// have one is logged and left out; a failure ends the decoding.
  QXStatus add(MsgObj& object, Tag streamElement, std::string_view value);

  /// Null when the stream had no such creator element, or it was left out.
  const CreatorObj* find(Tag streamElement) const {
    const auto found = entries_.find(streamElement);
    return found == entries_.end() ? nullptr : &found->second;
  }

 private:
  Map<Tag, CreatorObj> entries_;
};

}  // namespace quexon

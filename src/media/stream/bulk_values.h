// Reading bulk data from a stream into the storage of an attribute that has no values. After a
// failure it still has none, unless a callback has taken a part.
#pragma once

#include "media/stream/input.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// A value of defined length. In memory, large pixel data becomes one block per frame.
QXStatus readBulkValue(StreamInput& input, ByteOrder order, MsgObj& object, TagObj& attribute,
                       uint32_t length);

/// Encapsulated data (PS3.5 A.4), which is stored as it stands: items, headers and delimiter.
QXStatus readFragments(StreamInput& input, ByteOrder order, MsgObj& object, TagObj& attribute);

QXStatus skipFragments(StreamInput& input, ByteOrder order, Tag tag);

/// Hands the first item, the offset table, to the attribute's callback and skips the others.
QXStatus skipFragmentsAfterTable(StreamInput& input, ByteOrder order, MsgObj& object,
                                 TagObj& attribute);

}  // namespace quexon

// The part of a directory record that is kept as bytes until someone asks for it.
#pragma once

#include "foundation/memory/byte_buffer.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// The links and the type of a record lie below this tag.
inline constexpr Tag kLastEagerRecordTag{0x0004, 0x1505};

struct StoredStream : DirInfo {
  StoredStream() : DirInfo(Kind::StoredStream) {}

  ByteBuffer bytes;                                    ///< Empty once they have been decoded.
  QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN;  ///< Never a deflated one.
  Tag lastDecodedTag = kLastEagerRecordTag;
};

/// Null when the object has none.
inline StoredStream* storedStreamOf(const MsgObj& object) {
  return object.hasDirInfo(DirInfo::Kind::StoredStream)
             ? static_cast<StoredStream*>(object.dirInfo.get())
             : nullptr;
}

}  // namespace quexon

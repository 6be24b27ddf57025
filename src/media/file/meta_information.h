// The file meta information (PS3.10 7.1).
#pragma once

#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

inline constexpr char kDicomdirSopClassUid[] = "1.2.840.10008.1.3.10";
inline constexpr size_t kMostInAUid = 64;

/// Adds, without values, those attributes of group 0002 that the object lacks.
void AddFileMetaAttributes(MsgObj& object);

/// Gives the required attributes of group 0002, but for the transfer syntax, the values they lack.
QXStatus QXI_SetMediaAttributes(MsgObj& object);

/// A stem of IMPLEMENTATION_CLASS_UID and components from the thread, the time, chance and the
/// object, brought to `leastLength` with random digits. Unless the stem is cut, a long root makes
/// it longer than a UID may be.
Result<String> generateUid(const MsgObj& object, size_t leastLength,
                           size_t mostInTheStem = String::npos);

}  // namespace quexon

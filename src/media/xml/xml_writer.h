// Writing an object as XML in the library's own form.
#pragma once

#include "media/stream/output.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// Writes the whole document into the output and leaves it unfinished. The caller holds the
/// object's lock. QX_ERR_OBJECT_EMPTY, QX_ERR_CALLBACK_FAILED, QX_ERR_LENGTH_TOO_LARGE for a value
/// that cannot be held for encoding, QX_ERR_SYSTEM for a conversion buffer, and the failures of
/// value reads and character-set conversions.
QXStatus convertMessageToXml(MsgObj& object, StreamOutput& output, uint32_t options);

}  // namespace quexon

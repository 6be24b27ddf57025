// The rules of the text VRs (PS3.5 6.2), as sets and validation apply them.
#pragma once

#include <string_view>

#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// QX_OK (also for other VRs), QX_ERR_INVALID_VALUE, QX_ERR_INVALID_CHARACTERS, or the failure to
/// read the Specific Character Set.
QXStatus QXI_CheckStringValue(MsgObj& object, const TagObj& attribute, std::string_view value);

}  // namespace quexon

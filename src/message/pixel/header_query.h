// Asking compressed pixel data for the size of its image (COMPRESSION_USE_HEADER_QUERY).
#pragma once

#include "message/object/msg_obj.h"

namespace quexon {

/// With the setting on, sees to it that queriedImageSize knows the size. A failure is only logged.
void queryHeaderIfWanted(MsgObj& object, TagObj& attribute);

}  // namespace quexon

// Reading encapsulated and native pixel data frame by frame.
#pragma once

#include "message/pixel/frame_walker.h"
#include "message/value/which.h"

namespace quexon {

/// Hands the first or next frame to the sink, and then an empty last piece. QX_END_OF_FRAME when
/// more frames follow.
QXStatus QXI_GetEncapsulatedValueToFunction(Which which, MsgObj& object, TagObj& attribute,
                                            PieceSink sink);

}  // namespace quexon

// Keeping the attributes of a copy true to pixel data that was compressed or decompressed.
#pragma once

#include "message/object/msg_obj.h"

namespace quexon {

// Failures are only logged.

/// The new photometric interpretation and, for a lossy syntax, Lossy Image Compression "01"; with
/// UPDATE_GROUP_0028_ON_DUPLICATE also the other marks of a lossy compression (PS3.3 C.7.6.1.1.5).
void updateHeaderAfterCompression(MsgObj& copy, uint64_t compressedLength);

/// Once the source's decompressor has given its first bytes: the size that the header query has
/// corrected, and RGB where the decompressor gave that in place of the source's colour space.
void updateHeaderAfterDecompression(MsgObj& source, const TagObj& pixelData, MsgObj& copy);

}  // namespace quexon

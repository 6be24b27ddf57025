// Asking compressed pixel data for the size of its image (COMPRESSION_USE_HEADER_QUERY), and a
// JPEG image for how its chrominance is sampled.
#pragma once

#include "message/object/msg_obj.h"

namespace quexon {

/// With the setting on, sees to it that queriedImageSize knows the size. A failure is only logged.
void queryHeaderIfWanted(MsgObj& object, TagObj& attribute);

/// Sees to it that learntJpegChroma knows what the first stream of lossy JPEG pixel data holds.
/// It logs nothing: what cannot be read leaves the label trusted, and the frames' reads meet it.
void learnJpegChroma(MsgObj& object, TagObj& attribute);

}  // namespace quexon

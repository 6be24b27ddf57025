// All that the message layer calls of the layers above it, which define these functions.
#pragma once

#include <string_view>

#include "foundation/bytes.h"
#include "foundation/result.h"
#include "foundation/tag.h"
#include "quexon/status.h"

namespace quexon {

struct ImageSize;
enum class JpegChroma : uint8_t;
struct MsgObj;
struct TagObj;

// The media layer.

/// Decodes the object's stored stream if `tag` is 0 or lies in it. Call decodePending instead.
QXStatus QXI_DecodeStoredStream(MsgObj& object, Tag tag);

/// Decodes bytes in implicit VR little endian as the value of an empty attribute, by its VR.
QXStatus QXI_DecodeValueFromBuffer(MsgObj& object, TagObj& attribute, Bytes bytes);

/// Gives an object without directory information the block of an empty directory.
QXStatus QXI_InitDirectoryInfo(MsgObj& object);

// The codecs.

/// Reads the size of the image from the first bytes of its compressed frame.
Result<ImageSize> queryEncapsulatedData(MsgObj& object, Bytes compressed);

/// Reads how the lossy JPEG stream that the bytes begin with samples its chrominance, and logs
/// nothing: a stream that cannot be read is Unknown, and its decompression will tell why.
JpegChroma readJpegChroma(Bytes compressed);

// Validation.

/// Decides whether a Type 1C or 2C attribute is required.
struct Condition;

/// The condition of that name, or the default one, which can never tell.
const Condition& QXI_GetValidateFunction(std::string_view name);

}  // namespace quexon

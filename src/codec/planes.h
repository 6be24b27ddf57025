// Between interleaved samples and planes.
#pragma once

#include "foundation/memory/byte_buffer.h"

namespace quexon {

/// Copies every `step`th byte, beginning with the one at `offset` (which is below `step`).
void gatherBytes(const uint8_t* source, size_t offset, size_t step, MutableBytes target);

/// Writes the bytes `step` apart.
void scatterBytes(Bytes source, uint8_t* target, size_t step);

/// Writes a byte of each plane in turn.
void zipBytes(Bytes first, Bytes second, uint8_t* target);

/// The same where the first plane is the second half of the target, and the second lies elsewhere.
void zipBytesInPlace(Bytes first, Bytes second, uint8_t* target);

/// A frame of Planar Configuration 1 as one of Planar Configuration 0, and the reverse. It is not
/// empty, and its samples have one or two bytes.
ByteBuffer interleaved(Bytes planes, size_t components, size_t sampleSize);
ByteBuffer separated(Bytes pixels, size_t components, size_t sampleSize);

}  // namespace quexon

// What the fuzz targets of the imaging engine share.
#pragma once

#include <cstdlib>

#include "codec/engine/engine.h"

namespace quexon::test {

/// Decodes a stream, given in two pieces, as the image that its own header declares.
inline void decodeAsDeclared(CodecOperation operation, Bytes stream) {
  constexpr uint64_t kMaxPixels = 1 << 14;
  CodecParmBlock block;
  block.operation = operation;
  block.input.add(stream);
  if (PegasusLoadFromRes(operation) != CodecStatus::None) return;
  if (PegasusQuery(block) != CodecResponse::RES_DONE) return;
  // The stream was queued whole for the query. It is taken out again so that the decoding gets it
  // from the start, in two halves.
  block.input.take(stream.size());

  const ImageHeader header = block.header;
  // More than 8 bits need wide samples. A height divisible by 4 asks for them too, so that narrow
  // images also reach the 16-bit output: 8 bits at height 64 are wide, at height 63 they are not.
  const bool isWide = header.precision > 8 || header.height % 4 == 0;
  const PixelLayout layout = header.components == 1 ? PixelLayout::Grey : PixelLayout::Rgb;
  block.format = {header.width,      header.height,    layout,
                  isWide ? 16U : 8U, header.precision, header.width % 2 == 0};
  if (block.format.pixelCount() > kMaxPixels) return;
  if (Pegasus(block, CodecRequest::Initialize) != CodecResponse::RES_DONE) return;

  block.input.add(stream.first(stream.size() / 2));
  CodecResponse response = Pegasus(block, CodecRequest::Execute);
  if (response == CodecResponse::RES_NEED_INPUT) {
    block.input.add(stream.subspan(stream.size() / 2));
    block.input.complete = true;
    response = Pegasus(block, CodecRequest::Continue);
  }
  // A decoding that does not finish, even one that still asks for input after the second half,
  // must leave no output at all.
  const uint64_t expected = response == CodecResponse::RES_DONE ? block.format.frameSize() : 0;
  if (block.output.size() != expected) std::abort();
}

}  // namespace quexon::test

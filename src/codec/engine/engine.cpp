/*
 * Codes and decodes image frames on a parameter block that carries the input queue, the output and
 * the status between calls. A table maps each operation number to its stream syntax and coder, and
 * the presence of an encoder decides which way a request goes. Compression waits until a frame's
 * worth of pixels is queued; decompression waits for the end of the stream or for the caller's
 * word that the input is complete. A block is initialized to check its format, executed or
 * continued until it needs no more input, and terminated to reset it.
 */
#include "codec/engine/engine.h"

#include <algorithm>

#include "codec/engine/jpeg_markers.h"
#include "codec/engine/processes.h"

namespace quexon {
namespace {

// The largest side that the 16-bit size fields of a JPEG frame header can hold.
constexpr uint32_t kMaxDimension = 0xFFFF;

using Coder = CodecStatus(const PixelFormat&, const CodingOptions&, Bytes, ByteBuffer&);

// The stored bits choose the coder: 8 go to the 8-bit one, while 9 or more, such as 12, go to the
// 12-bit one.
CodecStatus encodeJpeg(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                       ByteBuffer& stream) {
  const auto encode = format.bitsStored > kBitsPerByte ? encodeJpeg12 : encodeJpeg8;
  return encode(format, options, pixels, stream);
}

// Here the precision written in the stream decides, not the caller's format, because the decoder
// has to match how the data was coded.
CodecStatus decodeJpeg(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                       ByteBuffer& pixels) {
  ImageHeader header;
  QX_RETURN_IF_FAULT(readJpegHeader(stream, header));
  const auto decode = header.precision > kBitsPerByte ? decodeJpeg12 : decodeJpeg8;
  return decode(format, options, stream, pixels);
}

// A row has a coder in one direction at most. A null encoder makes Pegasus() take the
// decompression path.
struct Operation {
  CodecOperation number;
  const char* name;
  StreamSyntax syntax;
  Coder* encode;
  Coder* decode;
};

#ifdef QUEXON_WITH_CHARLS
constexpr Coder* kJpegLsEncoder = encodeJpegLs;
constexpr Coder* kJpegLsDecoder = decodeJpegLs;
#else
// Without CharLS the JPEG-LS rows stay in the table with no coder, so their names can still be
// looked up and PegasusLoadFromRes() answers ModuleNotFound for them.
constexpr Coder* kJpegLsEncoder = nullptr;
constexpr Coder* kJpegLsDecoder = nullptr;
#endif

// clang-format off
constexpr Operation kOperations[] = {
    {CodecOperation::OP_D2SEPLUS, "OP_D2SEPLUS", StreamSyntax::Jpeg,     encodeJpeg,         nullptr},
    {CodecOperation::OP_SE2DPLUS, "OP_SE2DPLUS", StreamSyntax::Jpeg,     nullptr,            decodeJpeg},
    {CodecOperation::OP_LIP3PLUS, "OP_LIP3PLUS", StreamSyntax::Jpeg,     encodeJpegLossless, nullptr},
    {CodecOperation::OP_LIE3PLUS, "OP_LIE3PLUS", StreamSyntax::Jpeg,     nullptr,            decodeJpegLossless},
    {CodecOperation::OP_JLSP,     "OP_JLSP",     StreamSyntax::Jpeg,     kJpegLsEncoder,     nullptr},
    {CodecOperation::OP_JLSE,     "OP_JLSE",     StreamSyntax::Jpeg,     nullptr,            kJpegLsDecoder},
    {CodecOperation::OP_J2KP,     "OP_J2KP",     StreamSyntax::Jpeg2000, encodeJpeg2000,     nullptr},
    {CodecOperation::OP_J2KE,     "OP_J2KE",     StreamSyntax::Jpeg2000, nullptr,            decodeJpeg2000},
};
// clang-format on

const Operation& operationOf(CodecOperation number) {
  // The search result is dereferenced unchecked, which relies on each enumerator having a row: a
  // new operation must be added to the table too. The zero of a default block has no row, so the
  // operation must be set first.
  return *std::ranges::find(kOperations, number, &Operation::number);
}

CodecResponse respond(CodecParmBlock& block, CodecStatus status) {
  block.status = status;
  return status == CodecStatus::None ? CodecResponse::RES_DONE : CodecResponse::RES_ERR;
}

CodecStatus checkFormat(const PixelFormat& format) {
  // A pixel count of 0 catches a width or height of 0. A side of 65535 passes and one of 65536
  // does not.
  if (format.pixelCount() == 0 || std::max(format.width, format.height) > kMaxDimension) {
    return CodecStatus::BadWidthOrHeight;
  }
  const bool fits = format.bitsStored >= 1 && format.bitsStored <= format.bitsAllocated;
  return fits ? CodecStatus::None : CodecStatus::BadBitCount;
}

// Reads from the front of the queue without taking anything, so the same bytes can still be
// decoded afterwards.
CodecStatus readHeader(CodecParmBlock& block) {
  const bool isJpeg = operationOf(block.operation).syntax == StreamSyntax::Jpeg;
  return (isJpeg ? readJpegHeader : readJpeg2000Header)(block.input.bytes(), block.header);
}

CodecResponse compress(CodecParmBlock& block, const Operation& operation) {
  const Bytes queued = block.input.bytes();
  // Nothing is taken until the frame is whole. A 512 by 512 image with one 16-bit sample, for
  // instance, waits for 524288 bytes.
  if (queued.size() < block.format.frameSize()) return CodecResponse::RES_NEED_INPUT;
  const Bytes pixels = queued.first(static_cast<size_t>(block.format.frameSize()));
  // Taking only moves the start of the queue's view, so the pixels stay readable for the encoder.
  // Bytes beyond this frame remain queued for the next one.
  block.input.take(pixels.size());
  return respond(block, operation.encode(block.format, block.options, pixels, block.output));
}

CodecStatus decodeFrame(CodecParmBlock& block, const Operation& operation) {
  QX_RETURN_IF_FAULT(readHeader(block));
  const ImageHeader& header = block.header;
  const PixelFormat& frame = block.format;
  const CodingOptions& options = block.options;
  // Only the number of pixels is compared, in 64 bits so that the product cannot wrap.
  const bool fills = uint64_t{header.width} * header.height == frame.pixelCount();
  const auto isEdge = [](uint32_t coded, uint32_t whole, uint32_t edge) {
    return coded == whole || coded == edge;
  };
  // Each side may be whole or cut, which covers the right edge, the bottom edge and the corner.
  // With frames of 256 by 256 and an edge width of 232, a stream of 232 by 256 is accepted.
  const bool isEdgeTile = isEdge(header.width, frame.width, options.edgeWidth) &&
                          isEdge(header.height, frame.height, options.edgeHeight);
  if (!(fills || isEdgeTile) || header.components != frame.components() ||
      header.precision > frame.bitsAllocated) {
    return CodecStatus::DimensionsDisagree;
  }
  PixelFormat picture = frame;
  picture.width = header.width;
  picture.height = header.height;
  // The decoder is asked for full YBR samples. They are packed into pairs at the end, after an
  // edge tile has been placed, because the placing works on the unpacked picture.
  if (frame.layout == PixelLayout::Ybr422) picture.layout = PixelLayout::Ybr;
  const CodecStatus status = operation.decode(picture, options, block.input.bytes(), block.output);
  // Damaged data still yields a picture, so BadData goes on through the placing and packing and
  // reaches the caller as a warning.
  if (status != CodecStatus::None && status != CodecStatus::BadData) return status;
  if (!fills) placeInFrame(block.output, picture, frame);
  if (frame.layout == PixelLayout::Ybr422) packPairs(block.output, frame.sampleSize());
  return status;
}

CodecResponse decompress(CodecParmBlock& block, const Operation& operation) {
  if (!block.input.complete && !block.streamEnd.find(block.input.bytes(), operation.syntax)) {
    return CodecResponse::RES_NEED_INPUT;
  }
  block.status = decodeFrame(block, operation);
  // The whole queue is dropped whether or not decoding succeeded, including anything after the end
  // of the stream, so a queue should hold one frame at a time.
  block.input.take(block.input.bytes().size());
  if (block.status == CodecStatus::None || block.status == CodecStatus::BadData) {
    return CodecResponse::RES_DONE;
  }
  block.output.clear();
  // Running out of data counts as a cut stream only when the caller has declared the input
  // complete. If the end of the stream had been found, it is an error.
  const bool isCut = block.status == CodecStatus::UnexpectedEnd && block.input.complete;
  return isCut ? CodecResponse::RES_NEED_INPUT : CodecResponse::RES_ERR;
}

}  // namespace

void CodecQueue::add(Bytes piece) {
  if (waiting_.empty()) {
    waiting_ = piece;
    borrowed_ = true;
    return;
  }
  keep();
  // Appending may move the buffer, so the position is remembered as an offset. With 10 bytes kept
  // and 4 of them taken, adding 6 leaves a view from offset 4 over 12 bytes.
  const size_t front = static_cast<size_t>(waiting_.data() - kept_.data());
  kept_.append(piece);
  waiting_ = kept_.bytes().subspan(front);
}

// Copies a borrowed piece into the queue's own buffer and points the view there. Does nothing when
// the bytes are already its own, so repeated calls are harmless.
void CodecQueue::keep() {
  if (!borrowed_) return;
  const Bytes piece = std::exchange(waiting_, {});
  borrowed_ = false;
  kept_.clear();
  kept_.append(piece);
  waiting_ = kept_.bytes();
}

CodecStatus PegasusLoadFromRes(CodecOperation operation) {
  const Operation& row = operationOf(operation);
  return row.encode || row.decode ? CodecStatus::None : CodecStatus::ModuleNotFound;
}

CodecResponse Pegasus(CodecParmBlock& block, CodecRequest request) {
  if (request == CodecRequest::Initialize) return respond(block, checkFormat(block.format));
  if (request == CodecRequest::Terminate) {
    // Resets the operation, format and options along with the buffers, so all of them must be set
    // again before the block is reused.
    block = {};
    return CodecResponse::RES_DONE;
  }
  const Operation& operation = operationOf(block.operation);
  try {
    return operation.encode ? compress(block, operation) : decompress(block, operation);
  } catch (const std::bad_alloc&) {
    // Only a failed allocation becomes a status; other exceptions pass through to the caller.
    return respond(block, CodecStatus::NoMemory);
  }
}

CodecResponse PegasusQuery(CodecParmBlock& block) { return respond(block, readHeader(block)); }

const char* operationName(CodecOperation operation) { return operationOf(operation).name; }

}  // namespace quexon

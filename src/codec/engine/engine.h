// The imaging engine: JPEG, lossless JPEG, JPEG-LS and JPEG 2000 behind four calls. An operation
// is driven by requests on a parameter block, and codes a frame once all of it is queued.
#pragma once

#include "codec/engine/image.h"
#include "codec/engine/status.h"
#include "codec/engine/stream_end.h"
#include "foundation/memory/byte_buffer.h"

namespace quexon {

enum class CodecOperation : uint32_t {
  OP_JLSP = 60010,      ///< compress, JPEG-LS
  OP_JLSE = 61010,      ///< decompress, JPEG-LS
  OP_LIP3PLUS = 62010,  ///< compress, lossless JPEG
  OP_LIE3PLUS = 63010,  ///< decompress, lossless JPEG
  OP_D2SEPLUS = 64010,  ///< compress, JPEG
  OP_SE2DPLUS = 65010,  ///< decompress, JPEG
  OP_J2KP = 68010,      ///< compress, JPEG 2000
  OP_J2KE = 69010,      ///< decompress, JPEG 2000
};

enum class CodecRequest : uint8_t { Initialize = 1, Execute, Continue, Terminate };

enum class CodecResponse : uint8_t {
  RES_DONE = 1,        ///< initialized, or the frame is in the output; a status is a warning
  RES_ERR = 2,         ///< the status says why
  RES_NEED_INPUT = 3,  ///< queue more and continue
};

/// Bytes that wait for the engine: added at the rear, taken from the front.
class CodecQueue {
 public:
  /// An empty queue only refers to the piece: call keep() before the piece goes away.
  void add(Bytes piece);
  void keep();
  void take(size_t count) { waiting_ = waiting_.subspan(count); }

  Bytes bytes() const { return waiting_; }

  /// All the input is queued.
  bool complete = false;

 private:
  ByteBuffer kept_;
  Bytes waiting_;
  bool borrowed_ = false;
};

struct CodecParmBlock {
  CodecOperation operation{};
  PixelFormat format;
  CodingOptions options;
  CodecQueue input;

  ByteBuffer output;
  CodecStatus status = CodecStatus::None;
  /// Of the stream: set by a query, and before a frame is decompressed. A stream whose image would
  /// not fill the format exactly is refused with DimensionsDisagree, but for an edge tile of the
  /// size that the options allow, which is placed at the top left of the frame.
  ImageHeader header;

  /// The engine's own.
  StreamEndFinder streamEnd;
};

/// Says whether this build has the operation.
CodecStatus PegasusLoadFromRes(CodecOperation operation);

/// Runs one request. A decompression that needs input when the queue is complete has met a stream
/// that was cut short.
CodecResponse Pegasus(CodecParmBlock& block, CodecRequest request);

/// Reads the header of the stream that the input queue begins with.
CodecResponse PegasusQuery(CodecParmBlock& block);

/// Frees what the engine holds for the calling thread. The processes that are linked in hold
/// nothing between frames.
inline void PegasusLibThreadTerm() {}

/// The name of an operation, as in the log.
const char* operationName(CodecOperation operation);

}  // namespace quexon

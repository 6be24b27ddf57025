// Groups the fragments of an encapsulated value into frames, and decompresses them.
#pragma once

#include "foundation/function_ref.h"
#include "message/pixel/codec_run.h"
#include "message/pixel/item_parser.h"

namespace quexon {

/// Takes a piece of a frame. A status other than QX_OK ends the read, and is its answer.
using PieceSink = FunctionRef<QXStatus(Bytes, BlockPlace)>;

struct FrameRules {
  const OffsetTable& table;
  uint32_t frameCount;
  uint32_t frameSize;
  CompressionFn decompressor;
  /// Where nothing else tells several frames apart, each fragment is taken for one.
  bool fragmentsAreFrames;
};

enum class FrameOutcome : uint8_t { NoFrame, MoreFollow, WasLast };

/// Reads one frame, from the item that the stream stands at.
class FrameWalker {
 public:
  FrameWalker(const MsgObj& object, ValueStream& stream, ItemParser& items, const FrameRules& rules,
              uint32_t frame);

  /// No piece is empty or marked as the last.
  Result<FrameOutcome> read(PieceSink sink);

 private:
  /// Says whether the frame ends with the fragment.
  Result<bool> readFragment(PieceSink sink);
  bool endsFrame(Bytes lastPiece) const;
  QXStatus deliver(Bytes piece, bool endsFrame, PieceSink sink);
  void countDecompressed(size_t count, bool endsFrame);
  Result<FrameOutcome> judgeWhatFollows();

  ValueStream& stream_;
  ItemParser& items_;
  const FrameRules& rules_;
  uint32_t frame_;
  uint64_t start_;
  CodecRun decompressor_;
  uint64_t delivered_ = 0;
  uint64_t decompressed_ = 0;  ///< Since the last warning.
};

}  // namespace quexon

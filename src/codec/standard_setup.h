// Setting the imaging engine up for one frame of an object.
#pragma once

#include "codec/attributes.h"
#include "codec/engine/engine.h"

namespace quexon {

enum class Direction : bool { Compress, Decompress };

inline constexpr char kStandardCompressor[] = "QX_Standard_Compressor";
inline constexpr char kStandardDecompressor[] = "QX_Standard_Decompressor";

/// The working record of one frame of the standard compressor or decompressor.
struct CodecContext : BufferRecord {
  ~CodecContext() { Pegasus(pic, CodecRequest::Terminate); }

  /// Has the engine work on what is queued.
  CodecResponse advance() {
    const bool isFirst = std::exchange(executePending, false);
    return Pegasus(pic, isFirst ? CodecRequest::Execute : CodecRequest::Continue);
  }

  ImageAttributes image;
  CodecParmBlock pic;
  bool executePending = true;
  bool isDone = false;          ///< The engine has coded the frame.
  bool hasFailed = true;        ///< Also until the set-up is complete.
  uint64_t bytesGiven = 0;      ///< To the compressor.
  size_t repeatsCheckedTo = 0;  ///< Places in the decompressor's input that cannot begin a frame.
  ByteBuffer planes;            ///< What the compressor has of a planar frame.
};

/// Reads and checks the attributes, fills the parameter block and initializes the engine.
QXStatus setUpFrame(CodecContext& context, int32_t id, Direction direction);

}  // namespace quexon

// Passing a decoded frame's buffer from the library's own decompressors to the value that keeps it.
#pragma once

#include "foundation/memory/byte_buffer.h"

namespace quexon {

/// A CompressionFn hands out bytes that stay its own, so whoever keeps a frame copies it, and holds
/// the frame twice for a while. The library's own decompressors can do better: while a
/// FrameHandOver lives on the thread, they offer it the buffer of each whole frame that they hand
/// out, and the reader may take that buffer in place of a copy. Any other decompressor offers
/// nothing, and its frames are copied as before.
class FrameHandOver {
 public:
  /// Is the thread's from now on, until it ends; one that is there already comes back then.
  FrameHandOver() noexcept;
  ~FrameHandOver();
  FrameHandOver(const FrameHandOver&) = delete;
  FrameHandOver& operator=(const FrameHandOver&) = delete;

  /// For a decompressor that hands out the whole of `frame` and keeps it until its context is
  /// released: the thread's FrameHandOver, if any, may then take it.
  static void offer(ByteBuffer& frame) noexcept;
  /// For a decompressor that frees `frame`: an offer of it ends.
  static void withdraw(const ByteBuffer& frame) noexcept;

  /// The offered buffer if it holds just these bytes, which the decompressor is then without;
  /// otherwise an empty buffer. Either way the offer ends.
  ByteBuffer take(Bytes bytes) noexcept;

 private:
  FrameHandOver* outer_;
  ByteBuffer* offered_ = nullptr;
};

}  // namespace quexon

// Compressing the pixel data of a copy: cuts uncompressed bytes into frames and stores fragments.
#pragma once

#include "message/pixel/codec_run.h"
#include "message/pixel/fragment_writer.h"

namespace quexon {

class FrameCompressor {
 public:
  /// The attribute has no value. The copy has its image attributes by the first block.
  FrameCompressor(MsgObj& copy, TagObj& pixelData, uint32_t frameCount)
      : copy_(copy),
        pixelData_(pixelData),
        compressor_(copy.compressor(), copy.id, CodecRun::Role::Compressor),
        frameCount_(frameCount) {}

  /// `isLast` ends the value, or a frame of a value that is being decompressed.
  QXStatus take(Bytes block, bool isLast);

  /// Brings the copy's attributes up to date and closes the value.
  QXStatus finish();

 private:
  QXStatus prepare();
  QXStatus compress(Bytes part, bool endsFrame);
  QXStatus endFrame();
  QXStatus endInsideFrame();

  MsgObj& copy_;
  TagObj& pixelData_;
  CodecRun compressor_;
  std::optional<FragmentWriter> writer_;  ///< Of the frame that has begun.
  uint32_t frameCount_;
  uint32_t framesDone_ = 0;
  uint32_t frameSize_ = 0;
  uint32_t bytesLeft_ = 0;  ///< Of that frame.
  uint64_t padding_ = 0;
  uint32_t paddingBlocks_ = 0;
};

}  // namespace quexon

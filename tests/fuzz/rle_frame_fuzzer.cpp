// The RLE decoder. Four bytes choose the format and the size of the pieces; however the rest is cut
// it must decode alike, and what it decodes to must survive the encoder.
#include <algorithm>
#include <cstdlib>

#include "codec/rle_frame.h"

using namespace quexon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Progress = RleFrameDecoder::Progress;
  if (size < 4) return 0;
  const RleFormat format{data[0] % 8U + 1, data[1] + 1U, data[2] & 1 ? 3U : 1U,
                         data[2] & 2 ? 2U : 1U, (data[2] & 4) != 0};
  const size_t pieceSize = data[3] + 1U;
  const Bytes encoded(data + 4, size - 4);

  RleFrameDecoder whole(format);
  RleFrameDecoder pieces(format);
  const Progress progress = whole.decode(encoded);
  for (size_t at = 0; at < encoded.size(); at += pieceSize) {
    pieces.decode(encoded.subspan(at, std::min(pieceSize, encoded.size() - at)));
  }
  if (pieces.decode({}) != progress) std::abort();
  if (progress != Progress::Complete) return 0;

  ByteBuffer recoded;
  RleFrameDecoder again(format);
  if (!encodeRleFrame(format, whole.frame(), recoded) ||
      again.decode(recoded.bytes()) != Progress::Complete ||
      !std::ranges::equal(whole.frame(), pieces.frame()) ||
      !std::ranges::equal(whole.frame(), again.frame())) {
    std::abort();
  }
  return 0;
}

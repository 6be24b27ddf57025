// The item parser and the frame readers. Two bytes choose the image and the size of the blocks; the
// rest is an encapsulated value, which must read alike from memory and from a callback.
#include "fuzz/fuzzing.h"
#include "support/images.h"

using namespace quexon::test;

namespace {

/// All that the reads answer and hand over.
std::string readEverything(int32_t id) {
  std::string seen;
  const auto note = [&](const Frame& frame) {
    seen += std::to_string(frame.status) + (frame.isFinished ? frame.bytes : "");
    return frame.status;
  };
  note(readFrame(id, 1));
  for (QXStatus status = note(readFirstFrame(id)); status == QX_END_OF_FRAME;) {
    if (seen.size() % 3 == 0) note(readOffsetTable(id));
    status = note(readNextFrame(id));
  }
  for (const int32_t number : {3, 0, 2}) note(readFrame(id, number));
  note(readNextFrame(id));
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startLibrary();
  static PixelHolder holder;
  if (size < 4) return 0;
  const bool isJpeg = (data[0] & 8) != 0;
  // Lossy JPEG in YBR_FULL_422, whose first stream decides how its frames come out.
  const bool isYbr = isJpeg && (data[0] & 32) != 0;
  Image image = isJpeg ? Image{"MONOCHROME2", 9, 10, 16, 12} : Image{};
  if (isYbr) image = {"YBR_FULL_422", 8, 10};
  image.frames = 1 + data[0] % 4;
  const QX_TRANSFER_SYNTAX syntax = isYbr ? JPEG_BASELINE : isJpeg ? JPEG_LOSSLESS_HIER_14 : RLE;
  const CompressionFn decompressor = isJpeg ? QX_Standard_Decompressor : QX_RLE_Decompressor;
  QX_Set_Bool_Config_Value(COMPRESSION_USE_HEADER_QUERY, data[0] & 16);
  holder.blockSize = 8 + 2 * data[1];
  const std::string value(data + 2, data + size - size % 2);

  int32_t ids[] = {openImage(image, syntax, cut(value, holder.blockSize)),
                   openImage(image, syntax)};
  holder.bind(ids[1], value);
  for (const int32_t id : ids) {
    if (isJpeg || (data[0] & 4) != 0) QX_Register_Compression_Callbacks(id, nullptr, decompressor);
  }
  require(readEverything(ids[0]) == readEverything(ids[1]), "the same from both sources");
  require(!testing::Test::HasFailure(), "the checks of the helpers");

  int32_t copy = -1;
  QX_Duplicate_Message(ids[0], &copy, EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr);
  QX_Free_Message(&copy);
  for (int32_t& id : ids) QX_Free_Message(&id);
  holder.values.clear();
  return 0;
}

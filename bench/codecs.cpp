// Changing the transfer syntax of an image without loss, in uncompressed bytes per second; and
// reading frames by their numbers.
#include "harness.h"

namespace quexon::bench {
namespace {

/// The copy keeps the decompressor.
int32_t compress(int32_t image, QX_TRANSFER_SYNTAX syntax) {
  int32_t copy = -1;
  // RLE has a codec pair of its own; any other syntax goes to the standard pair.
  REQUIRE_OK(QX_Duplicate_Message(image, &copy, syntax,
                                  syntax == RLE ? QX_RLE_Compressor : QX_Standard_Compressor,
                                  syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor));
  return copy;
}

// The image is opened once, outside the loop, so a round costs one compression and the free of its
// result.
void encode(benchmark::State& state, QX_TRANSFER_SYNTAX syntax) {
  int32_t image = openFromMemory(input(Input::Image));
  for (auto _ : state) {
    int32_t compressed = compress(image, syntax);
    REQUIRE_OK(QX_Free_File(&compressed));
  }
  reportMegabytes(state, input(Input::Image).size());
  REQUIRE_OK(QX_Free_File(&image));
}

// Compression is done once, before the loop, so a round costs the way back to native pixels and
// the free of that copy.
void decode(benchmark::State& state, QX_TRANSFER_SYNTAX syntax) {
  int32_t image = openFromMemory(input(Input::Image));
  int32_t compressed = compress(image, syntax);
  for (auto _ : state) {
    int32_t native = -1;
    REQUIRE_OK(QX_Duplicate_Message(compressed, &native, EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr));
    REQUIRE_OK(QX_Free_File(&native));
  }
  reportMegabytes(state, input(Input::Image).size());
  REQUIRE_OK(QX_Free_File(&compressed));
  REQUIRE_OK(QX_Free_File(&image));
}

// Drops each block of pixels, so that the time goes into finding and decoding frames and not into
// storing them.
QXStatus QX_CALL discard(int32_t, uint32_t, void*, uint32_t, const void*, int, int) {
  return QX_OK;
}

/// Small RLE frames without an offset table. Where cost is linear, every count gives one rate.
void readFrames(benchmark::State& state, int32_t count) {
  constexpr int32_t kSide = 8;
  int32_t image = openFromMemory(input(Input::Image));
  REQUIRE_OK(QX_Set_Value_From_Int(image, QX_ATT_ROWS, kSide));
  REQUIRE_OK(QX_Set_Value_From_Int(image, QX_ATT_COLUMNS, kSide));
  REQUIRE_OK(QX_Set_Value_From_Int(image, QX_ATT_NUMBER_OF_FRAMES, count));
  // 2 x 8 x 8 makes 128 bytes a frame, so 20,000 frames take 2,560,000 bytes. With sizeof first,
  // the whole product is computed as size_t.
  const std::string pixels(sizeof(uint16_t) * kSide * kSide * count, '\1');
  REQUIRE_OK(QX_Set_Value_From_Buffer(image, QX_ATT_PIXEL_DATA, pixels.data(), pixels.size()));
  // The setting names no object, so it reaches beyond this image. It must be off whenever
  // compress() runs in the loop, and it is set to 1 after the loop, or later workloads would
  // compress without a table.
  REQUIRE_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 0));
  for (auto _ : state) {
    // A new object each time, which has yet to learn where its frames lie.
    state.PauseTiming();
    int32_t compressed = compress(image, RLE);
    state.ResumeTiming();
    for (int32_t frame = 0; frame < count; ++frame) {
      REQUIRE_OK(QX_Get_Frame_To_Function(compressed, frame, nullptr, discard));
    }
    REQUIRE_OK(QX_Free_File(&compressed));
  }
  reportRate(state, count, "frames/s");
  REQUIRE_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, 1));
  REQUIRE_OK(QX_Free_File(&image));
}

WORKLOAD("rle-encode", encode, RLE);
WORKLOAD("rle-decode", decode, RLE);
WORKLOAD("jpeg-lossless-encode", encode, JPEG_LOSSLESS_HIER_14);
WORKLOAD("jpeg-lossless-decode", decode, JPEG_LOSSLESS_HIER_14);
#ifdef QUEXON_WITH_CHARLS
WORKLOAD("jpeg-ls-encode", encode, JPEG_LS_LOSSLESS);
WORKLOAD("jpeg-ls-decode", decode, JPEG_LS_LOSSLESS);
#endif
WORKLOAD("jpeg-2000-encode", encode, JPEG_2000_LOSSLESS_ONLY);
WORKLOAD("jpeg-2000-decode", decode, JPEG_2000_LOSSLESS_ONLY);

// If finding a frame meant walking from the first one, a frame would take about 100 steps on
// average among 200 and 10,000 among 20,000, and the rate would fall as the count rises.
WORKLOAD("frames-200-read", readFrames, 200);
WORKLOAD("frames-2000-read", readFrames, 2000);
WORKLOAD("frames-20000-read", readFrames, 20'000);

}  // namespace
}  // namespace quexon::bench

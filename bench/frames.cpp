// Frames read on demand: files opened up to their Pixel Data, which stays in the file, and frames
// read from their place in it through the value callback of examples/stdio_files.h, as `frame`
// does; against files of one frame read whole. Frames of 512 x 512 in 16 bits; the files are made
// at run time in the build folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../examples/stdio_files.h"
#include "harness.h"

namespace quexon::bench {
namespace {

constexpr int kSide = 512;
constexpr size_t kFrameBytes = size_t{kSide} * kSide * 2;

QXStatus QX_CALL writeTo(const char*, void* stream, int32_t size, const void* data, int, int) {
  const bool isWritten = std::fwrite(data, 1, static_cast<size_t>(size),
                                     static_cast<FILE*>(stream)) == static_cast<size_t>(size);
  return isWritten ? QX_OK : QX_ERR_CALLBACK_FAILED;
}

/// A CT-like picture: a disc of tissue that differs from frame to frame, and air around it.
void fillFrame(uint16_t* frame, int number) {
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - kSide / 2;
      const int dy = y - kSide / 2;
      const bool isInside = dx * dx + dy * dy < kSide * kSide / 5;
      frame[y * kSide + x] =
          static_cast<uint16_t>(isInside ? 1000 + (x * 3 + y * 5 + number * 7) % 64 : 0);
    }
  }
}

/// That many frames, native or in an encapsulated syntax with or without an offset table.
std::filesystem::path framesFile(int frames, QX_TRANSFER_SYNTAX syntax, bool hasTable) {
  const std::filesystem::path path = std::filesystem::path(SCRATCH_FOLDER) /
                                     ("frames-" + std::to_string(frames) + "-" +
                                      std::to_string(syntax) + (hasTable ? "" : "-bare") + ".dcm");
  if (std::filesystem::exists(path)) return path;
  int32_t file = -1;
  REQUIRE_OK(QX_Create_Empty_File(&file, path.string().c_str()));
  readFromMemory(file, input(Input::Header));
  REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_ROWS, kSide));
  REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_COLUMNS, kSide));
  REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_NUMBER_OF_FRAMES, frames));
  {
    std::vector<uint16_t> pixels(kFrameBytes / 2 * frames);
    for (int frame = 0; frame < frames; ++frame) fillFrame(&pixels[kFrameBytes / 2 * frame], frame);
    REQUIRE_OK(QX_Set_Value_From_Buffer(file, QX_ATT_PIXEL_DATA, pixels.data(),
                                        static_cast<uint32_t>(pixels.size() * 2)));
  }
  if (syntax != EXPLICIT_LITTLE_ENDIAN) {
    uint32_t makesTables = 0;
    REQUIRE_OK(QX_Get_Bool_Config_Value(CREATE_OFFSET_TABLE, &makesTables));
    REQUIRE_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, hasTable));
    const CompressionFn compressor = syntax == RLE ? QX_RLE_Compressor : QX_Standard_Compressor;
    int32_t copy = -1;
    REQUIRE_OK(QX_Duplicate_Message(file, &copy, syntax, compressor, nullptr));
    REQUIRE_OK(QX_Set_Bool_Config_Value(CREATE_OFFSET_TABLE, makesTables));
    REQUIRE_OK(QX_Free_File(&file));
    file = copy;
  }
  FILE* stream = std::fopen(path.string().c_str(), "wb");
  REQUIRE_OK(stream && QX_Write_File(file, 0, stream, writeTo) == QX_OK && std::fclose(stream) == 0
                 ? QX_OK
                 : QX_ERR_CALLBACK_FAILED);
  REQUIRE_OK(QX_Free_File(&file));
  return path;
}

QXStatus QX_CALL takeFrame(int32_t, uint32_t, void* frame, uint32_t length, const void* data,
                           int isFirst, int) {
  auto& bytes = *static_cast<std::vector<char>*>(frame);
  if (isFirst) bytes.clear();
  bytes.insert(bytes.end(), static_cast<const char*>(data),
               static_cast<const char*>(data) + length);
  return QX_OK;
}

/// A file opened as `frame` opens it, and freed with its reader.
class OpenedFile {
 public:
  OpenedFile(const std::filesystem::path& path, QX_TRANSFER_SYNTAX syntax) {
    REQUIRE_OK(openValueReader(&reader_, path.string().c_str()) ? QX_OK : QX_ERR_CALLBACK_FAILED);
    REQUIRE_OK(QX_Create_Empty_File(&id_, path.string().c_str()));
    REQUIRE_OK(readFileUpTo(application(), id_, QX_ATT_PIXEL_DATA, &reader_, nullptr));
    if (syntax != EXPLICIT_LITTLE_ENDIAN) {
      REQUIRE_OK(QX_Register_Compression_Callbacks(
          id_, nullptr, syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor));
    }
  }
  ~OpenedFile() {
    REQUIRE_OK(QX_Free_File(&id_));
    closeValueReader(&reader_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  void read(int frame, std::vector<char>& bytes) const {
    REQUIRE_OK(QX_Get_Frame_To_Function(id_, frame, &bytes, takeFrame));
    REQUIRE_OK(bytes.size() == kFrameBytes ? QX_OK : QX_ERR_INVALID_VALUE);
  }

 private:
  ValueReader reader_{};
  int32_t id_ = -1;
};

/// Every frame in order, from one opening.
void readInOrder(benchmark::State& state, int frames) {
  const std::filesystem::path path = framesFile(frames, EXPLICIT_LITTLE_ENDIAN, true);
  std::vector<char> bytes;
  for (auto _ : state) {
    const OpenedFile file(path, EXPLICIT_LITTLE_ENDIAN);
    for (int frame = 0; frame < frames; ++frame) file.read(frame, bytes);
  }
  reportRate(state, frames, "frames/s");
}

/// The single frame of a file read whole, as many times.
void readSingleFrames(benchmark::State& state, int files) {
  const std::filesystem::path path = framesFile(1, EXPLICIT_LITTLE_ENDIAN, true);
  std::vector<char> bytes;
  for (auto _ : state) {
    for (int read = 0; read < files; ++read) {
      int32_t file = -1;
      REQUIRE_OK(QX_Create_Empty_File(&file, path.string().c_str()));
      REQUIRE_OK(readFile(application(), file, nullptr));
      REQUIRE_OK(QX_Get_Frame_To_Function(file, 0, &bytes, takeFrame));
      REQUIRE_OK(QX_Free_File(&file));
    }
  }
  reportRate(state, files, "frames/s");
}

/// One frame, the first or the last, from an opening of its own.
void readOneFrame(benchmark::State& state, int frames, QX_TRANSFER_SYNTAX syntax, bool hasTable,
                  bool isLast) {
  const std::filesystem::path path = framesFile(frames, syntax, hasTable);
  std::vector<char> bytes;
  for (auto _ : state) OpenedFile(path, syntax).read(isLast ? frames - 1 : 0, bytes);
  reportRate(state, 1, "frames/s");
}

/// Removes the files once the workloads that read them have run.
void removeFiles(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& entry : std::filesystem::directory_iterator(SCRATCH_FOLDER)) {
      if (entry.path().filename().string().starts_with("frames-")) {
        std::filesystem::remove(entry.path());
      }
    }
  }
}

WORKLOAD("frames-in-order-1000", readInOrder, 1000);
WORKLOAD("frames-single-1000", readSingleFrames, 1000);
WORKLOAD("frame-first-of-1000", readOneFrame, 1000, EXPLICIT_LITTLE_ENDIAN, true, false);
WORKLOAD("frame-last-of-1000", readOneFrame, 1000, EXPLICIT_LITTLE_ENDIAN, true, true);
WORKLOAD("rle-frame-first-of-300", readOneFrame, 300, RLE, true, false);
WORKLOAD("rle-frame-last-of-300", readOneFrame, 300, RLE, true, true);
WORKLOAD("rle-frame-last-of-300-bare", readOneFrame, 300, RLE, false, true);
WORKLOAD("jpeg-ls-frame-first-of-300", readOneFrame, 300, JPEG_LS_LOSSLESS, true, false);
WORKLOAD("jpeg-ls-frame-last-of-300", readOneFrame, 300, JPEG_LS_LOSSLESS, true, true);
WORKLOAD("jpeg-ls-frame-last-of-300-bare", readOneFrame, 300, JPEG_LS_LOSSLESS, false, true);
WORKLOAD_ONCE("frames-remove-files", removeFiles)->Repetitions(1);
const bool frameRatios =
    compareCosts("frames-in-order-1000", "frames-single-1000") &&
    compareCosts("frame-last-of-1000", "frame-first-of-1000") &&
    compareCosts("rle-frame-last-of-300", "rle-frame-first-of-300") &&
    compareCosts("rle-frame-last-of-300-bare", "rle-frame-first-of-300") &&
    compareCosts("jpeg-ls-frame-last-of-300", "jpeg-ls-frame-first-of-300") &&
    compareCosts("jpeg-ls-frame-last-of-300-bare", "jpeg-ls-frame-first-of-300");

}  // namespace
}  // namespace quexon::bench

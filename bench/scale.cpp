// Cost at scale: items built and read at three counts ten times apart, each in a process of its
// own, multi-frame against
// single-frame pixel data read from files through 32 KiB reads, and the peak memory of a read of
// many items and of an RLE coding of a large image. Each larger size prints its cost per element
// against the smallest; where cost is linear, that is 1.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../examples/stdio_files.h"
#include "harness.h"

namespace quexon::bench {
namespace {

/// Items in the shape of the per-frame functional groups of an enhanced image: one item of groups
/// and four items in it, five in all.
constexpr int kItemsPerFrame = 5;

int32_t addItem(int32_t parent, uint32_t sequence) {
  int32_t item = -1;
  REQUIRE_OK(QX_Open_Empty_Item(&item));
  REQUIRE_OK(QX_Set_Next_Value_From_Int(parent, sequence, item));
  return item;
}

void setText(int32_t id, uint32_t tag, std::initializer_list<const char*> values) {
  for (const char* value : values) REQUIRE_OK(QX_Set_Next_Value_From_String(id, tag, value));
}

int32_t buildItems(int items) {
  int32_t file = openFromMemory(input(Input::Header));
  for (int frame = 0; frame < items / kItemsPerFrame; ++frame) {
    const std::string number = std::to_string(frame);
    const int32_t groups = addItem(file, QX_ATT_PER_FRAME_FUNCTIONAL_GROUPS_SEQUENCE);
    const int32_t content = addItem(groups, QX_ATT_FRAME_CONTENT_SEQUENCE);
    setText(content, QX_ATT_STACK_ID, {"1"});
    setText(content, QX_ATT_IN_STACK_POSITION_NUMBER, {number.c_str()});
    setText(addItem(groups, QX_ATT_PLANE_POSITION_SEQUENCE), QX_ATT_IMAGE_POSITION_PATIENT,
            {"-125.0", "-125.0", "1"});
    setText(addItem(groups, QX_ATT_PLANE_ORIENTATION_SEQUENCE), QX_ATT_IMAGE_ORIENTATION_PATIENT,
            {"1", "0", "0", "0", "1", "0"});
    const int32_t window = addItem(groups, QX_ATT_FRAME_VOI_LUT_SEQUENCE);
    setText(window, QX_ATT_WINDOW_CENTER, {"40"});
    setText(window, QX_ATT_WINDOW_WIDTH, {"400"});
  }
  return file;
}

std::string itemsFile(int items) {
  int32_t file = buildItems(items);
  std::string bytes;
  bytes.resize(writeToMemory(file, bytes));
  REQUIRE_OK(QX_Free_File(&file));
  return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  FILE* stream = std::fopen(path.string().c_str(), "wb");
  REQUIRE_OK(stream && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
                     std::fclose(stream) == 0
                 ? QX_OK
                 : QX_ERR_CALLBACK_FAILED);
}

/// The pools keep their blocks, which after millions of items are gigabytes; they are given back,
/// so that the workloads that follow do not start in a process that holds them.
void giveBackBlocks() { REQUIRE_OK(QX_Cleanup_Memory(0)); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Seconds of a build of that many items and their release, in a process that has done nothing
/// else.
double coldBuild(const std::string& items) {
  const auto start = std::chrono::steady_clock::now();
  int32_t file = buildItems(std::stoi(items));
  REQUIRE_OK(QX_Free_File(&file));
  return secondsSince(start);
}
const bool coldBuildKnown = registerMeasurement("items-build", coldBuild);

/// The same of a read from memory of the file at that path; only the file's bytes are there first.
double coldRead(const std::string& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream || std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return 0;
  std::fclose(stream);
  const auto start = std::chrono::steady_clock::now();
  int32_t file = openFromMemory(bytes);
  REQUIRE_OK(QX_Free_File(&file));
  return secondsSince(start);
}
const bool coldReadKnown = registerMeasurement("items-read", coldRead);

/// Each count from a cold start, in a process of its own: what one process did before would
/// otherwise decide how much of a count's memory is new to it.
void buildAndFree(benchmark::State& state, int items) {
  for (auto _ : state) state.SetIterationTime(measureAlone("items-build", std::to_string(items)));
  reportRate(state, items, "items/s");
}

void readAndFree(benchmark::State& state, int items) {
  const std::filesystem::path path =
      std::filesystem::path(SCRATCH_FOLDER) / ("items-" + std::to_string(items) + ".dcm");
  writeBytes(path, itemsFile(items));
  giveBackBlocks();
  for (auto _ : state) state.SetIterationTime(measureAlone("items-read", path.string()));
  std::filesystem::remove(path);
  reportRate(state, items, "items/s");
}

/// Pixel data of `bytes` in one frame, or in frames of 512 x 512, written to a file in build/.
std::filesystem::path pixelFile(size_t bytes, bool multiFrame) {
  constexpr int kSide = 512;
  const size_t frameBytes = multiFrame ? size_t{kSide} * kSide * 2 : bytes;
  const int columns = multiFrame ? kSide : 16'384;
  const int rows = static_cast<int>(frameBytes / 2 / columns);
  std::filesystem::path path =
      std::filesystem::path(SCRATCH_FOLDER) /
      ((multiFrame ? "multi-" : "single-") + std::to_string(bytes >> 20) + "m.dcm");
  int32_t file = -1;
  REQUIRE_OK(QX_Create_Empty_File(&file, path.string().c_str()));
  const std::string header = input(Input::Header);
  readFromMemory(file, header);
  REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_ROWS, rows));
  REQUIRE_OK(QX_Set_Value_From_Int(file, QX_ATT_COLUMNS, columns));
  REQUIRE_OK(
      QX_Set_Value_From_Int(file, QX_ATT_NUMBER_OF_FRAMES, static_cast<int>(bytes / frameBytes)));
  std::vector<uint16_t> pixels(bytes / 2);
  for (size_t at = 0; at < pixels.size(); ++at) pixels[at] = static_cast<uint16_t>(at * 7);
  REQUIRE_OK(QX_Set_Value_From_Buffer(file, QX_ATT_PIXEL_DATA, pixels.data(),
                                      static_cast<uint32_t>(bytes)));
  pixels = {};
  REQUIRE_OK(writeFile(file, nullptr));
  REQUIRE_OK(QX_Free_File(&file));
  return path;
}

void readFromDisk(benchmark::State& state, size_t bytes, bool multiFrame) {
  const std::filesystem::path path = pixelFile(bytes, multiFrame);
  for (auto _ : state) {
    int32_t file = -1;
    REQUIRE_OK(QX_Create_Empty_File(&file, path.string().c_str()));
    REQUIRE_OK(readFile(application(), file, nullptr));
    REQUIRE_OK(QX_Free_File(&file));
  }
  std::filesystem::remove(path);
  reportMegabytes(state, bytes);
}

/// Bytes of the peak above what the process held before, per item, of a read from memory.
double itemsPeak(const std::string& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream || std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return 0;
  std::fclose(stream);
  const size_t before = residentBytes();
  resetPeakResident();
  int32_t file = openFromMemory(bytes);
  const size_t peak = peakResidentBytes();
  REQUIRE_OK(QX_Free_File(&file));
  return static_cast<double>(peak - before) / static_cast<double>(bytes.size());
}
const bool itemsPeakKnown = registerMeasurement("items-peak", itemsPeak);

void peakOfItems(benchmark::State& state, int items) {
  const std::filesystem::path path = std::filesystem::path(SCRATCH_FOLDER) / "items-peak.dcm";
  writeBytes(path, itemsFile(items));
  double timesFile = 0;
  for (auto _ : state) timesFile = measureAlone("items-peak", path.string());
  state.counters["times the file"] = timesFile;
  state.counters["bytes/item"] =
      timesFile * static_cast<double>(std::filesystem::file_size(path)) / items;
  std::filesystem::remove(path);
}

/// The peak above what the process held before the image, in sizes of the image, of an RLE
/// coding of a CT-like 16-bit image of that side, and of decoding that again.
double rlePeak(const std::string& argument) {
  const int side = std::stoi(argument.substr(argument.find(' ') + 1));
  const bool decode = argument.starts_with("decode");
  const size_t before = residentBytes();
  int32_t image = -1;
  REQUIRE_OK(QX_Create_Empty_File(&image, "image"));
  readFromMemory(image, input(Input::Header));
  REQUIRE_OK(QX_Set_Value_From_Int(image, QX_ATT_ROWS, side));
  REQUIRE_OK(QX_Set_Value_From_Int(image, QX_ATT_COLUMNS, side));
  const size_t imageBytes = size_t{2} * side * side;
  {
    std::vector<uint16_t> pixels(imageBytes / 2);
    for (size_t at = 0; at < pixels.size(); ++at) {
      const int x = static_cast<int>(at % side) - side / 2;
      const int y = static_cast<int>(at / side) - side / 2;
      if (x * x + y * y < side * side / 7) pixels[at] = static_cast<uint16_t>(1000 + at * 13 % 16);
    }
    REQUIRE_OK(QX_Set_Value_From_Buffer(image, QX_ATT_PIXEL_DATA, pixels.data(),
                                        static_cast<uint32_t>(imageBytes)));
  }
  if (decode) {
    int32_t compressed = -1;
    REQUIRE_OK(
        QX_Duplicate_Message(image, &compressed, RLE, QX_RLE_Compressor, QX_RLE_Decompressor));
    REQUIRE_OK(QX_Free_File(&image));
    image = compressed;
  }
  resetPeakResident();
  int32_t copy = -1;
  REQUIRE_OK(QX_Duplicate_Message(image, &copy, decode ? EXPLICIT_LITTLE_ENDIAN : RLE,
                                  QX_RLE_Compressor, QX_RLE_Decompressor));
  const size_t peak = peakResidentBytes();
  REQUIRE_OK(QX_Free_File(&copy));
  REQUIRE_OK(QX_Free_File(&image));
  return static_cast<double>(peak - before) / static_cast<double>(imageBytes);
}
const bool rlePeakKnown = registerMeasurement("rle-peak", rlePeak);

void peakOfRle(benchmark::State& state, const char* way) {
  double timesImage = 0;
  for (auto _ : state) timesImage = measureAlone("rle-peak", std::string(way) + " 4096");
  state.counters["times the image"] = timesImage;
}

constexpr size_t kMiB = size_t{1} << 20;

WORKLOAD_TIMED("items-build-100k", buildAndFree, 100'000);
WORKLOAD_TIMED("items-build-1m", buildAndFree, 1'000'000);
WORKLOAD_TIMED("items-build-10m", buildAndFree, 10'000'000);
WORKLOAD_TIMED("items-read-100k", readAndFree, 100'000);
WORKLOAD_TIMED("items-read-1m", readAndFree, 1'000'000);
WORKLOAD_TIMED("items-read-10m", readAndFree, 10'000'000);
const bool itemRatios = compareCosts("items-build-1m", "items-build-100k") &&
                        compareCosts("items-build-10m", "items-build-100k") &&
                        compareCosts("items-read-1m", "items-read-100k") &&
                        compareCosts("items-read-10m", "items-read-100k");

WORKLOAD_ONCE("items-peak-1m", peakOfItems, 1'000'000)->Repetitions(1);
WORKLOAD_ONCE("rle-encode-peak-4096", peakOfRle, "encode")->Repetitions(1);
WORKLOAD_ONCE("rle-decode-peak-4096", peakOfRle, "decode")->Repetitions(1);

WORKLOAD("single-frame-disk-16m", readFromDisk, 16 * kMiB, false);
WORKLOAD("multi-frame-disk-16m", readFromDisk, 16 * kMiB, true);
WORKLOAD_ONCE("single-frame-disk-256m", readFromDisk, 256 * kMiB, false);
WORKLOAD_ONCE("multi-frame-disk-256m", readFromDisk, 256 * kMiB, true);
WORKLOAD_ONCE("single-frame-disk-1g", readFromDisk, 1024 * kMiB, false);
WORKLOAD_ONCE("multi-frame-disk-1g", readFromDisk, 1024 * kMiB, true);
const bool frameRatios = compareCosts("multi-frame-disk-16m", "single-frame-disk-16m") &&
                         compareCosts("multi-frame-disk-256m", "single-frame-disk-256m") &&
                         compareCosts("multi-frame-disk-1g", "single-frame-disk-1g");

}  // namespace
}  // namespace quexon::bench

// Reading and writing files in memory.
#include "harness.h"

namespace quexon::bench {
namespace {

// The timed part of the reading workloads: parsing from memory and the free of the object, with no
// report, so that callers can choose their unit.
void openAndFree(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    int32_t file = openFromMemory(bytes);
    REQUIRE_OK(QX_Free_File(&file));
  }
}

// Each thread runs this whole function, and the benchmark library adds up their counters, so
// header-8 shows the rate of eight threads together.
void readHeaders(benchmark::State& state) {
  openAndFree(state, input(Input::Header));
  reportRate(state, 1, "objects/s");
}

void readBytes(benchmark::State& state, const std::string& bytes) {
  openAndFree(state, bytes);
  reportMegabytes(state, bytes.size());
}

void writeBytes(benchmark::State& state, const std::string& bytes) {
  int32_t file = openFromMemory(bytes);
  std::string buffer;
  // A first write outside the timing grows the buffer to its full size, so the timed ones copy
  // into memory that is already there.
  writeToMemory(file, buffer);
  for (auto _ : state) writeToMemory(file, buffer);
  reportMegabytes(state, bytes.size());
  REQUIRE_OK(QX_Free_File(&file));
}

void read(benchmark::State& state, Input which) { readBytes(state, input(which)); }
void write(benchmark::State& state, Input which) { writeBytes(state, input(which)); }

/// A file of that many items, in chains of that depth. Where cost is linear, all give one rate.
std::string nested(int items, int depth) {
  int32_t file = openFromMemory(input(Input::Header));
  int32_t parent = file;
  for (int made = 0; made < items; ++made) {
    int32_t item = -1;
    REQUIRE_OK(QX_Open_Empty_Item(&item));
    REQUIRE_OK(QX_Set_Value_From_String(item, QX_ATT_VALUE_TYPE, "CONTAINER"));
    // Starts a new chain at the file. With depth 4, items 0 to 3 lie one inside the other and item
    // 4 is in the file again, so 20,000 items make 5,000 chains.
    if (made % depth == 0) parent = file;
    REQUIRE_OK(QX_Set_Next_Value_From_Int(parent, QX_ATT_CONTENT_SEQUENCE, item));
    parent = item;
  }
  std::string bytes;
  writeToMemory(file, bytes);
  REQUIRE_OK(QX_Free_File(&file));
  return bytes;
}

// The bytes are built before readBytes starts its loop, so building them is not timed.
void readNested(benchmark::State& state, int items, int depth) {
  readBytes(state, nested(items, depth));
}
void writeNested(benchmark::State& state, int items, int depth) {
  writeBytes(state, nested(items, depth));
}

WORKLOAD("header-1", readHeaders)->Threads(1);
WORKLOAD("header-8", readHeaders)->Threads(8);
WORKLOAD("items-read", read, Input::Items);
WORKLOAD("items-write", write, Input::Items);
WORKLOAD("bulk-read", read, Input::Bulk);
WORKLOAD("bulk-write", write, Input::Bulk);

WORKLOAD("nested-20k-by-4-read", readNested, 20'000, 4);
WORKLOAD("nested-20k-by-250-read", readNested, 20'000, 250);
WORKLOAD("nested-200k-by-4-read", readNested, 200'000, 4);
WORKLOAD("nested-200k-by-10-read", readNested, 200'000, 10);
WORKLOAD("nested-200k-by-200-read", readNested, 200'000, 200);
// Both have 200,000 items, so a ratio near 1 means that depth adds no cost. The variable exists to
// make the call run before main.
const bool depthRatio = compareCosts("nested-200k-by-200-read", "nested-200k-by-10-read");
WORKLOAD("nested-20k-by-4-write", writeNested, 20'000, 4);
WORKLOAD("nested-20k-by-250-write", writeNested, 20'000, 250);
WORKLOAD("nested-200k-by-4-write", writeNested, 200'000, 4);

}  // namespace
}  // namespace quexon::bench

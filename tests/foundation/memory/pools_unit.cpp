/*
 * Checks the record pools and the variable-size buffers, mostly through the memory totals the
 * library reports. A test takes a Usage snapshot, takes and frees memory, and compares later
 * snapshots with the first, so that what the library itself holds does not matter. Where totals
 * must come out exactly, a cleanup goes first, since a leftover empty block would hide growth.
 * Other tests pass records between threads or make allocations fail.
 */
#include <cstring>
#include <latch>
#include <set>
#include <thread>

#include "foundation/memory/buffer.h"
#include "foundation/memory/memory.h"
#include "foundation/memory/pool.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

/// The library takes nothing from this pool, so the tests choose its size. A block holds 2048.
constexpr Pool kPool = Pool::CNode;
constexpr size_t kPayload = 40;
constexpr size_t kPerBlock = 2048;

struct Usage {
  uint64_t total = 0, inUse = 0, trueBytes = 0;
  Usage() { EXPECT_OK(QX_Report_Memory_Ex(&total, &inUse, &trueBytes)); }
};

std::vector<void*> takeRecords(size_t count) {
  std::vector<void*> records(count);
  // Writing over the whole payload would ruin any bookkeeping the pool still kept there. memset
  // returns the record it filled.
  for (void*& record : records) record = std::memset(QXI_poolGet(kPool, kPayload), 0xEE, kPayload);
  return records;
}

void freeRecords(const std::vector<void*>& records) {
  for (void* record : records) QXI_poolFree(kPool, record);
}

class Pools : public LibraryTest {
 protected:
  // These tests count pool blocks, so the variable is cleared whatever the environment held.
  Pools() { setEnvironment("QX3_MALLOC", nullptr); }
};

TEST_F(Pools, ReportFollowsRecordsAndCleanupFreesOnlyEmptyBlocks) {
  ASSERT_OK(QX_Cleanup_Memory(0));
  const Usage before;
  const std::vector<void*> first = takeRecords(kPerBlock);
  const uint64_t blockSize = Usage().total - before.total;
  const uint64_t elementSize = (Usage().trueBytes - before.trueBytes) / kPerBlock;
  EXPECT_GE(elementSize, kPayload);
  // Integer division drops the block's own overhead, which must therefore stay below one byte per
  // record, 2048 in all.
  EXPECT_EQ(blockSize / kPerBlock, elementSize);

  const std::vector<void*> second = takeRecords(1);
  // One record is enough to count its whole block as in use, while trueBytes counts the records
  // alone.
  EXPECT_EQ(Usage().inUse, before.inUse + 2 * blockSize);
  freeRecords(first);
  EXPECT_EQ(Usage().total, before.total + 2 * blockSize);
  EXPECT_EQ(Usage().inUse, before.inUse + blockSize);
  EXPECT_EQ(Usage().trueBytes, before.trueBytes + elementSize);

  ASSERT_OK(QX_Cleanup_Memory(5));
  EXPECT_EQ(Usage().total, before.total + blockSize);
  // What is left of the surviving block is handed out, each element once, before a new block.
  const std::vector<void*> rest = takeRecords(kPerBlock - 1);
  std::set<void*> distinct(rest.begin(), rest.end());
  distinct.insert(second[0]);
  EXPECT_EQ(distinct.size(), kPerBlock);
  EXPECT_EQ(Usage().total, before.total + blockSize);
  EXPECT_EQ(QX_Cleanup_Memory(-1), QX_ERR_OUT_OF_RANGE);
}

TEST_F(Pools, ReportLogsEveryPoolOnlyAtT1) {
  uint64_t total = 0, inUse = 0;
  ASSERT_OK(QX_Report_Memory(&total, &inUse));
  EXPECT_THAT(logLines(), testing::IsEmpty());
  ASSERT_OK(QX_Set_Log_Destination(T1_MESSAGE, QX_LOG_TO_SCREEN));
  takeRecords(3);
  testing::internal::CaptureStdout();
  ASSERT_OK(QX_Report_Memory(&total, &inUse));
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_THAT(screen, testing::HasSubstr("T1: 00003 :     48 : (    0K) : CNode\n"));
  EXPECT_THAT(screen, testing::HasSubstr(" direct buffers\n"));
  EXPECT_THAT(screen, testing::HasSubstr("True bytes in use: "));
  EXPECT_EQ(QX_Report_Memory(&total, nullptr), QX_ERR_NULL_PARAMETER);
}

TEST_F(Pools, SecondFreeIsLoggedAndChangesNothing) {
  const std::vector<void*> record = takeRecords(1);
  freeRecords(record);
  freeRecords(record);
  EXPECT_THAT(logLines(), HasLine("Invalid CNode free"));
  // A record put on a free list twice would be handed out twice in a row.
  const std::vector<void*> next = takeRecords(2);
  EXPECT_NE(next[0], next[1]);
}

TEST_F(Pools, RecordsPassBetweenThreadsAndEndedThreadsKeepNothing) {
  constexpr size_t kThreads = 8;
  ASSERT_OK(QX_Cleanup_Memory(0));
  const Usage before;
  std::vector<std::vector<void*>> taken(kThreads);
  std::latch allTaken(kThreads);
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) freeRecords(takeRecords(3000));
      taken[i] = takeRecords(5000);
      // This thread still holds 5000 records, so their blocks must survive the cleanup.
      EXPECT_OK(QX_Cleanup_Memory(0));
      // No thread frees its neighbour's records until all eight hold theirs, so 40,000 are live at
      // once and must be distinct. The latch also orders each write to taken before the
      // neighbour's read.
      allTaken.arrive_and_wait();
      freeRecords(taken[(i + 1) % kThreads]);
    });
  }
  threads.clear();
  std::set<void*> distinct;
  for (const auto& records : taken) distinct.insert(records.begin(), records.end());
  EXPECT_EQ(distinct.size(), kThreads * 5000);
  ASSERT_OK(QX_Cleanup_Memory(0));
  EXPECT_EQ(Usage().total, before.total);
}

TEST_F(Pools, ThreadThatOutlivesAResetUsesNoStaleMemory) {
  std::latch stocked(1), wasReset(1);
  // Declared after the latches so that it is joined before they are destroyed.
  std::jthread thread([&] {
    freeRecords(takeRecords(10));
    stocked.count_down();
    wasReset.wait();
    const Usage before;
    takeRecords(1);
    // The ten records it freed predate the reset, so this one has to come from newly allocated
    // memory.
    EXPECT_GT(Usage().total, before.total);
  });
  stocked.wait();
  EXPECT_OK(QX_Library_Reset());
  wasReset.count_down();
}

TEST_F(Pools, PixelBuffersSurviveAChangeOfTheirSize) {
  constexpr size_t kExtra = 24;
  const Usage before;
  for (const int32_t size : {65536, 262144}) {
    // Taken before the size changes and freed after, so the free cannot rely on the current
    // setting to tell where the buffer belongs.
    void* older = QXI_newBuffer(131072 + kExtra);
    ASSERT_OK(QX_Set_Long_Config_Value(PIXEL_BUFFER_SIZE, size));
    void* newer = std::memset(QXI_newBuffer(size + kExtra), 0, size + kExtra);
    QXI_freeBuffer(older);
    QXI_freeBuffer(newer);
  }
  EXPECT_EQ(Usage().trueBytes, before.trueBytes);
}

using Buffers = LibraryTest;

TEST_F(Buffers, ResizingKeepsTheContentAcrossEveryClass) {
  const Usage before;
  std::string expected;
  void* data = QXI_newBuffer(0);
  // Each round compares the bytes common to the old and new sizes, such as 2049 after 5 MiB. The
  // fill letter follows from the size: 40 % 26 is 14, giving 'o'.
  for (const size_t size : {1, 4, 5, 9, 40, 41, 513, 28672, 28673, 131096, 5 << 20, 2049, 7}) {
    data = QXI_resizeBuffer(size, data);
    ASSERT_EQ(std::memcmp(data, expected.data(), std::min(size, expected.size())), 0) << size;
    expected.assign(size, static_cast<char>('a' + size % 26));
    std::memcpy(data, expected.data(), size);
  }
  // With pools the step from 7 to 8 bytes stays in place; otherwise the buffer moves.
  EXPECT_EQ(QXI_resizeBuffer(8, data) == data, memoryMode() == MemoryMode::Pools);
  EXPECT_GT(Usage().trueBytes, before.trueBytes);
}

TEST_F(Buffers, LackOfMemoryIsNotedOnceAndLeavesTheOldBuffer) {
  auto* data = static_cast<char*>(QXI_newBuffer(3));
  std::memcpy(data, "ab", 3);
  EXPECT_EQ(QXI_newBuffer(SIZE_MAX), nullptr);
  failHeapRequest(1);
  // A failed resize returns null and leaves the old buffer valid, so the result must not overwrite
  // the only pointer to it.
  EXPECT_EQ(QXI_resizeBuffer(1 << 20, data), nullptr);
  EXPECT_STREQ(data, "ab");
  const auto unable = testing::HasSubstr("Unable to allocate memory");
  EXPECT_THAT(logLines(), testing::ElementsAre(testing::HasSubstr("OUT OF MEMORY when allocating"),
                                               unable, unable));
}

}  // namespace
}  // namespace quexon::test

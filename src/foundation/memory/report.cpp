// The memory report and the memory cleanup.

#include <cinttypes>
#include <limits>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/memory/central_pool.h"
#include "foundation/memory/direct_buffer.h"
#include "foundation/memory/thread_cache.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "quexon/memory.h"

namespace quexon {
namespace {

constexpr uint64_t kKilobyte = 1024;

// Three measures, from coarse to fine: all blocks, blocks with at least one element in use, and
// the elements in use alone. With three blocks of 4000 bytes, one of which has two elements of 100
// bytes in use, they are 12000, 4000 and 200.
struct Usage {
  uint64_t total = 0;
  uint64_t inUse = 0;
  uint64_t trueBytes = 0;
};

Usage measureUsage(bool withLogLines) {
  Usage sum;
  for (size_t i = 0; i < kPoolCount; ++i) {
    // Each pool is locked only for its own count, so while other threads allocate, the sums are no
    // snapshot of a single moment.
    const PoolUsage pool = centralPools[i].usage();
    // The element size includes the header and the padding, not just the payload.
    const uint64_t trueBytes = pool.elementsInUse * pool.elementSize;
    sum.total += pool.blocks * pool.blockSize;
    sum.inUse += pool.blocksInUse * pool.blockSize;
    sum.trueBytes += trueBytes;
    if (!withLogLines) continue;
    QXlog(QX_LOG_T1, "%.5" PRIu64 " : %6zu : (%5" PRIu64 "K) : %s", pool.elementsInUse,
          pool.elementSize, trueBytes / kKilobyte, QXI_poolName(static_cast<Pool>(i)));
  }
  const DirectUsage direct = directUsage();
  if (withLogLines) {
    QXlog(QX_LOG_T1, "%6" PRIu64 " bytes in %" PRIu64 " direct buffers", direct.bytes,
          direct.buffers);
  }
  // A direct buffer is in use as long as it is listed, so its bytes count fully in all three sums.
  return {sum.total + direct.bytes, sum.inUse + direct.bytes, sum.trueBytes + direct.bytes};
}

constinit std::atomic<bool> cleanupRunning{false};

/// Where the next cleanup begins. It outlasts reset and release.
constinit size_t resumePosition = 0;

CleanupResult cleanUpPool(CentralPool& pool, int64_t deadline) {
  const CleanupResult result = pool.CleanupEmptyBlocks(deadline);
  if (result.blocksFreed > 0) {
    QXlog(QX_LOG_INFO, "CleanupEmptyBlocks: %u CPlex handled", result.blocksHandled);
    QXlog(QX_LOG_INFO, "                    %u free CPlex found", result.blocksFreed);
    QXlog(QX_LOG_INFO, "                    %" PRIu64 " bytes freed", result.bytesFreed);
  }
  return result;
}

/// Answers the bytes freed.
uint64_t cleanUpPools(int32_t seconds) {
  // Zero seconds means no time limit.
  const int64_t deadline =
      seconds == 0 ? std::numeric_limits<int64_t>::max()
                   : platform::steadyMilliseconds() + seconds * platform::kMillisecondsPerSecond;
  // Elements in this thread's stocks would keep their blocks from being found empty. The stocks of
  // other threads stay where they are.
  returnOwnStocks();
  uint64_t bytesFreed = 0;
  // A run goes from the saved position to the last pool and does not wrap. After a break at pool 7
  // the next run starts with 7 again; after a complete run the remainder turns kPoolCount into 0.
  for (resumePosition %= kPoolCount; resumePosition < kPoolCount; ++resumePosition) {
    const CleanupResult result = cleanUpPool(centralPools[resumePosition], deadline);
    bytesFreed += result.bytesFreed;
    // The pool itself reads the clock only now and then, so it may finish past the deadline
    // without noticing.
    if (result.timedOut || platform::steadyMilliseconds() > deadline) break;
  }
  return bytesFreed;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Cleanup_Memory(int32_t seconds) {
  return exported([&] {
    if (seconds < 0) return QX_ERR_OUT_OF_RANGE;
    // A call that meets a running cleanup succeeds at once without doing anything. The flag also
    // protects resumePosition, which is not atomic.
    if (cleanupRunning.exchange(true)) return QX_OK;
    const uint64_t bytesFreed = cleanUpPools(seconds);
    // The spares go before returnFreeMemory, so that their memory is free by then.
    freeSpareDirectBuffers();
    platform::returnFreeMemory();
    cleanupRunning = false;
    QXlog(QX_LOG_INFO, "Total bytes freed: %" PRIu64, bytesFreed);
    return QX_OK;
  });
}

QXStatus QX_CDECL QXI_Memory_Usage(uint64_t* total, uint64_t* inUse, uint64_t* trueBytes) {
  return exported([&] {
    // Asking for the true bytes also turns on the log lines per pool. Each pointer may be null.
    const Usage usage = measureUsage(trueBytes != nullptr);
    if (total) *total = usage.total;
    if (inUse) *inUse = usage.inUse;
    if (trueBytes) *trueBytes = usage.trueBytes;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Report_Memory(uint64_t* total, uint64_t* inUse) {
  return exported([&] {
    if (!total || !inUse) return QX_ERR_NULL_PARAMETER;
    // The lines per pool are requested only if T1 messages have a destination other than
    // QX_LOG_OFF.
    const bool traced = (configLogDestinations(T1_MESSAGE) & ~QX_LOG_OFF) != 0;
    const Usage usage = measureUsage(traced);
    if (traced) QXlog(QX_LOG_T1, "True bytes in use: %" PRIu64 "K", usage.trueBytes / kKilobyte);
    *total = usage.total;
    *inUse = usage.inUse;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Report_Memory_Ex(uint64_t* total, uint64_t* inUse, uint64_t* trueBytes) {
  return exported([&] {
    if (!total || !inUse || !trueBytes) return QX_ERR_NULL_PARAMETER;
    // With trueBytes present, this also requests the log lines per pool.
    return QXI_Memory_Usage(total, inUse, trueBytes);
  });
}

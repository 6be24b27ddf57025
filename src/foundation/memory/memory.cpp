/*
 * Sets the memory mode, tears down all pools and direct buffers, and passes heap requests to
 * malloc and free. A countdown for tests can make one of those requests fail, and a flag limits
 * the log to one out-of-memory message per start.
 */
#include "foundation/memory/memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "foundation/log/log.h"
#include "foundation/memory/central_pool.h"
#include "foundation/memory/direct_buffer.h"
#include "foundation/memory/thread_cache.h"

namespace quexon {
namespace {

constinit MemoryMode currentMode = MemoryMode::Pools;
constinit std::atomic<bool> outOfMemoryNoted{false};
constinit std::atomic<uint32_t> requestsUntilFailure{0};

// Each request lowers the countdown by one, and the one that takes it from 1 to 0 fails. After
// failHeapRequest(3) the calls see 3, 2 and 1, so the third is refused; at 0 nothing is changed.
bool mustFail() {
  uint32_t left = requestsUntilFailure.load(std::memory_order_relaxed);
  while (left > 0 && !requestsUntilFailure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

}  // namespace

void startMemory(MemoryMode mode) noexcept {
  // A call that works uninitialized may have left this thread a stock, which would hide the mode.
  if (mode == MemoryMode::PlainHeap) {
    returnOwnStocks();
    dropAllStocks();
  }
  currentMode = mode;
  outOfMemoryNoted = false;
}

void stopMemory() noexcept {
  // Stocks hold elements that lie in the pools' blocks, so they go before the blocks do.
  dropAllStocks();
  for (CentralPool& pool : centralPools) pool.clear();
  QXI_freeAllDirectBuffers();
}

MemoryMode memoryMode() noexcept { return currentMode; }

void* QXI_HeapAlloc(size_t size) noexcept {
  if (mustFail()) return nullptr;
  void* block = std::malloc(size);
  if (!block) std::fputs("\n\nOut of Memory!\n", stdout);
  return block;
}

void QXI_HeapFree(void* block) noexcept { std::free(block); }

void noteOutOfMemory(std::optional<uint64_t> size) noexcept {
  if (outOfMemoryNoted.exchange(true)) return;
  if (size) {
    QXlog(QX_LOG_ERROR, "OUT OF MEMORY when allocating %" PRIu64 " chunk!", *size);
  } else {
    QXlog(QX_LOG_ERROR, "OUT OF MEMORY!");
  }
}

bool failHeapRequest(uint32_t n) noexcept { return requestsUntilFailure.exchange(n) > 0; }

}  // namespace quexon

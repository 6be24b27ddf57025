/*
 * Serves single records from the calling thread's stock, and turns to a direct buffer or to
 * restocking when that yields nothing.
 */
#include "foundation/memory/pool.h"

#include <cassert>

#include "foundation/memory/central_pool.h"
#include "foundation/memory/direct_buffer.h"
#include "foundation/memory/memory.h"
#include "foundation/memory/thread_cache.h"

namespace quexon {

void* QXI_poolGet(Pool pool, size_t payloadSize) noexcept {
  if (void* payload = takeFromStock(pool)) {
    assert(payloadSize == centralPool(pool).payloadSize());
    return payload;
  }
  // Tested only after the stock fails, which is why startMemory must empty the stocks for
  // PlainHeap.
  if (memoryMode() == MemoryMode::PlainHeap) return QXI_newDirectBuffer(payloadSize);
  return restockAndTake(pool, payloadSize);
}

void QXI_poolFree([[maybe_unused]] Pool pool, void* payload) noexcept {
  if (!payload) return;
  // A direct buffer's element bears Pool{} whatever pool was asked for, so the comparison means
  // nothing in PlainHeap mode.
  assert(Element::of(payload).pool == pool || memoryMode() == MemoryMode::PlainHeap);
  giveElement(Element::of(payload));
}

}  // namespace quexon

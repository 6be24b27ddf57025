#include "foundation/memory/thread_cache.h"

#include <cassert>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/memory/central_pool.h"
#include "foundation/memory/direct_buffer.h"
#include "foundation/memory/memory.h"

namespace quexon {
namespace {

struct ThreadCache {
  ThreadCache* next;
  uint32_t threadId;
  std::array<Stock, kPoolCount> stocks{};
};

/// A thread may end while another resets the library; this lock orders the two.
constinit SyncObject cachesLock;
constinit ThreadCache* caches = nullptr;

/// Threads are dealt the lanes of the pools in turn.
size_t ownLane() {
  static constinit std::atomic<uint32_t> threads{0};
  static QX_THREAD_LOCAL uint32_t number = 0;
  if (number == 0) number = ++threads;
  return number;
}

/// Turns the elements at hand into the spare chain, and gives the old spare chain to the pool.
void putChainAside(Stock& stock, CentralPool& pool) {
  if (stock.spareChain) pool.giveChain(*stock.spareChain, ownLane());
  stock.spareChain = std::exchange(stock.first, nullptr);
  if (stock.spareChain) stock.spareChain->chainLength = stock.length;
  stock.length = 0;
}

void returnStocks(Stock* stocks) {
  for (size_t i = 0; i < kPoolCount; ++i) {
    while (stocks[i].first || stocks[i].spareChain) putChainAside(stocks[i], centralPools[i]);
  }
}

void retireCache(void* cache) {
  const Lock lock(cachesLock);
  // A reset may have freed the cache by now, and another thread's may have its address.
  ThreadCache** link = &caches;
  while (*link && *link != cache) link = &(*link)->next;
  if (!*link || (*link)->threadId != platform::QXI_GetThreadId()) return;
  returnStocks((*link)->stocks.data());
  QXI_HeapFree(std::exchange(*link, (*link)->next));
  detail::ownStocks = {};
}

bool attachCache() {
  void* room = QXI_HeapAlloc(sizeof(ThreadCache));
  if (!room) return false;
  const Lock lock(cachesLock);
  caches = ::new (room) ThreadCache{caches, platform::QXI_GetThreadId()};
  // Without this call the cache merely stays until the next reset.
  platform::callAtThreadExit(retireCache, caches);
  detail::ownStocks = {detail::stockGeneration, caches->stocks.data()};
  return true;
}

/// Null for lack of memory.
Stock* attachedStock(Pool pool) {
  if (!detail::ownStock(pool) && !attachCache()) return nullptr;
  Stock* stock = detail::ownStock(pool);
  if (stock->fullLength == 0) stock->fullLength = centralPool(pool).fullChainLength();
  return stock;
}

bool restock(Stock& stock, CentralPool& pool) {
  stock.first =
      stock.spareChain ? std::exchange(stock.spareChain, nullptr) : pool.takeChain(ownLane());
  stock.length = stock.first ? stock.first->chainLength : 0;
  return stock.first != nullptr;
}

}  // namespace

void* restockAndTake(Pool pool, size_t payloadSize) noexcept {
  [[maybe_unused]] const bool sameSize = centralPool(pool).adoptPayloadSize(payloadSize);
  assert(sameSize);
  Stock* stock = attachedStock(pool);
  if (stock && restock(*stock, centralPool(pool))) return stock->pop();
  noteOutOfMemory();
  return nullptr;
}

void detail::giveElementSlowly(Element& element) noexcept {
  if (element.state() == Element::State::Direct) return QXI_freeDirectBuffer(element.payload());
  if (element.state() != Element::State::InUse) {
    QXlog(QX_LOG_ERROR, "Invalid %s free", QXI_poolName(element.pool));
    return;
  }
  CentralPool& pool = centralPool(element.pool);
  if (Stock* stock = attachedStock(element.pool)) {
    if (stock->length >= stock->fullLength) putChainAside(*stock, pool);
    stock->push(element);
    return;
  }
  element.chainLength = 1;
  Stock().push(element);
  pool.giveChain(element, ownLane());
}

void returnOwnStocks() noexcept {
  if (Stock* stocks = detail::ownStock(Pool{})) returnStocks(stocks);
}

void dropAllStocks() noexcept {
  const Lock lock(cachesLock);
  ++detail::stockGeneration;
  while (caches) QXI_HeapFree(std::exchange(caches, caches->next));
  platform::cancelThreadExitCalls();
}

}  // namespace quexon

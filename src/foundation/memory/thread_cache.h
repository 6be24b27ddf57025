// Each thread's own stock of free elements, which it takes and gives back without a lock.
#pragma once

#include <array>

#include "foundation/memory/element.h"
#include "platform/thread.h"

namespace quexon {

/// One thread's stock of one pool.
struct Stock {
  Element* first = nullptr;
  Element* spareChain = nullptr;  ///< spares a thread at the end of a chain a lock per element
  uint32_t length = 0;
  uint32_t fullLength = 0;

  void* pop() {
    Element& element = *first;
    first = element.links().next;
    __builtin_prefetch(first, 1);
    --length;
    element.setState(Element::State::InUse);
    return element.payload();
  }

  void push(Element& element) {
    element.setState(Element::State::Free);
    element.links().next = first;
    first = &element;
    ++length;
  }
};

namespace detail {

/// A thread's stocks are valid while its generation is the current one; stopMemory begins the next.
struct OwnStocks {
  uint32_t generation = 0;
  Stock* stocks = nullptr;
};
inline QX_THREAD_LOCAL OwnStocks ownStocks;
inline constinit std::atomic<uint32_t> stockGeneration{1};

/// Null before the thread's first element, and so always in MemoryMode::PlainHeap.
inline Stock* ownStock(Pool pool) {
  if (ownStocks.generation != stockGeneration.load(std::memory_order_relaxed)) return nullptr;
  return &ownStocks.stocks[static_cast<size_t>(pool)];
}

void giveElementSlowly(Element& element) noexcept;

}  // namespace detail

/// A payload, or null when the thread has none at hand.
inline void* takeFromStock(Pool pool) noexcept {
  Stock* stock = detail::ownStock(pool);
  return stock && stock->first ? stock->pop() : nullptr;
}

/// A payload, after filling the stock from the pool; null for lack of memory (logged).
void* restockAndTake(Pool pool, size_t payloadSize) noexcept;

/// Takes back the element of a pool or a direct buffer.
inline void giveElement(Element& element) noexcept {
  Stock* stock = detail::ownStock(element.pool);
  if (stock && stock->length < stock->fullLength && element.state() == Element::State::InUse) {
    stock->push(element);
  } else {
    detail::giveElementSlowly(element);
  }
}

/// Gives the calling thread's stocks back to the pools.
void returnOwnStocks() noexcept;

/// Forgets the stocks of all threads, before the pools are cleared.
void dropAllStocks() noexcept;

}  // namespace quexon

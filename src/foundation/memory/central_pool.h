// The part of a pool that all threads share: its blocks, and the free elements that no thread
// holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/lock.h"
#include "foundation/memory/element.h"

namespace quexon {

const char* QXI_poolName(Pool pool) noexcept;

struct PoolUsage {
  size_t elementSize = 0;
  uint64_t blockSize = 0;
  uint64_t blocks = 0;
  uint64_t blocksInUse = 0;
  uint64_t elementsInUse = 0;
};

struct CleanupResult {
  uint32_t blocksHandled = 0;
  uint32_t blocksFreed = 0;
  uint64_t bytesFreed = 0;
  bool timedOut = false;
};

class alignas(kCacheLineSize) CentralPool {
 public:
  /// The first size asked for since the start of memory stays the pool's; answers whether that is
  /// this one.
  bool adoptPayloadSize(size_t size) noexcept;
  size_t payloadSize() const { return payloadSize_.load(std::memory_order_relaxed); }

  /// The length at which a thread's cache puts a chain aside.
  uint32_t fullChainLength() const noexcept;

  /// A chain of at least one free element, from a new block if need be; null for lack of memory.
  /// `lane` is any number that a thread keeps to.
  Element* takeChain(size_t lane) noexcept;
  void giveChain(Element& first, size_t lane) noexcept;

  PoolUsage usage() noexcept;

  /// Frees the blocks whose elements all lie here, until the steady clock reaches the deadline.
  CleanupResult CleanupEmptyBlocks(int64_t deadline) noexcept;

  /// Frees every block, whatever it holds.
  void clear() noexcept;

  constexpr const SyncObject& lock() const { return lock_; }

 private:
  struct alignas(Element) CPlex {
    CPlex* next;
  };

  /// A stack of chains. A thread gives to its own lane and takes from others only when that is
  /// empty, so that threads seldom meet at a lock and mostly get back memory that is in their
  /// cache.
  struct alignas(kCacheLineSize) Lane {
    SyncObject lock;
    std::atomic<Element*> chains{
        nullptr};  ///< read without the lock only to pass over an empty lane

    Element* take();
    void give(Element& first);
  };
  static constexpr size_t kLanes = 16;

  Pool pool() const;
  uint32_t elementsPerBlock() const;
  size_t elementSize() const;
  uint64_t blockSize() const;
  Element& elementAt(CPlex& block, size_t index) const;
  uint32_t countInState(CPlex& block, Element::State state) const;

  Element* grow();
  static void pushFree(Element*& chains, Element& element, uint32_t fullLength);
  static void giveChains(Element* chains, Lane& lane);
  template <class Visit>
  static void forEachFree(Element* chains, Visit visit);
  CPlex* unlinkIdleBlocks(int64_t deadline, CleanupResult& result);
  static void QXI_freePlexChain(CPlex* blocks);

  SyncObject lock_;  ///< guards the blocks; taken before the lock of a lane
  CPlex* blocks_ = nullptr;
  std::atomic<size_t> payloadSize_{0};
  std::array<Lane, kLanes> lanes_;
};

extern constinit std::array<CentralPool, kPoolCount> centralPools;

constexpr CentralPool& centralPool(Pool pool) { return centralPools[static_cast<size_t>(pool)]; }

}  // namespace quexon

/*
 * Shares free elements of one size among threads as chains linked through the elements' own
 * payloads. A block from the heap is cut into elements once and put on a list, which usage,
 * cleanup and clear walk under the pool's lock. The chains wait in lanes with locks of their own;
 * takeChain tries the caller's lane, then the others, and adds a block only when it finds none.
 * Element sizes derive from the adopted payload size, so adoptPayloadSize has to come before the
 * first takeChain.
 */
#include "foundation/memory/central_pool.h"

#include <algorithm>
#include <utility>

#include "foundation/memory/memory.h"
#include "platform/clock.h"

namespace quexon {
namespace {

using State = Element::State;

struct PoolTraits {
  const char* name;
  uint32_t elementsPerBlock;
};

/// In the order of Pool.
// clang-format off
constexpr PoolTraits kPools[] = {
    {"b4", 128}, {"b8", 512}, {"b12", 512}, {"b16", 512}, {"b20", 512}, {"b24", 512}, {"b32", 128},
    {"b40", 128}, {"b64", 64}, {"b256", 32}, {"b512", 32}, {"b2K", 2}, {"b4K", 1}, {"b8K", 1},
    {"b12K", 1}, {"b16K", 1}, {"b20K", 1}, {"b24K", 1}, {"b28K", 1}, {"bPixel", 4},
    {"ValErrObj", 2}, {"TagObj", 1024}, {"ValidValueObj", 16}, {"FileValueObj", 4}, {"FileObj", 4},
    {"CBObj", 2}, {"MsgObj", 32}, {"HashObj", 16}, {"SopObj", 8}, {"ItemObj", 8}, {"CreatorObj", 1},
    {"CObList", 512}, {"CNode", 2048}, {"AssocParmsObj", 1}, {"AssocReqObj", 1}, {"AssocObj", 1},
    {"AppObj", 1}, {"ExtInfoObj", 2}, {"SesObj", 2}, {"RemAppObj", 2}, {"ServListObj", 1},
    {"SyntaxListObj", 1}, {"ContextObj", 2}, {"UidObj", 8}, {"EntityObj", 24}, {"TCPObj", 2},
    {"SentRcvMsgObj", 5}, {"ValTagObj", 128},
};
// clang-format on
static_assert(std::size(kPools) == kPoolCount);

/// A thread keeps at most two chains of a pool to itself.
constexpr size_t kChainBytes = size_t{32} << 10;
constexpr size_t kLongestChain = 512;

constexpr uint32_t kBlocksPerClockReading = 100;

}  // namespace

// Constant initialization makes the pools usable by constructors of other static objects, whatever
// their order.
constinit std::array<CentralPool, kPoolCount> centralPools;

const char* QXI_poolName(Pool pool) noexcept {
  const auto index = static_cast<size_t>(pool);
  return index < kPoolCount ? kPools[index].name : "Unknown";
}

// The position in centralPools is the pool's identity and selects its row of kPools, so a
// CentralPool that lies outside that array cannot work.
Pool CentralPool::pool() const { return static_cast<Pool>(this - centralPools.data()); }

uint32_t CentralPool::elementsPerBlock() const {
  return kPools[static_cast<size_t>(pool())].elementsPerBlock;
}

// A free element keeps its Links in the payload, so a smaller payload is widened to hold them. The
// sum is rounded up to keep the next element aligned: with 8-byte pointers, a payload of 4 takes 8
// + 16 = 24 bytes and one of 20 takes 8 + 24 = 32.
size_t CentralPool::elementSize() const {
  const size_t payload = std::max(payloadSize(), sizeof(Element::Links));
  return sizeof(Element) + (payload + alignof(Element) - 1) / alignof(Element) * alignof(Element);
}

uint64_t CentralPool::blockSize() const {
  return sizeof(CPlex) + uint64_t{elementsPerBlock()} * elementSize();
}

Element& CentralPool::elementAt(CPlex& block, size_t index) const {
  return *reinterpret_cast<Element*>(reinterpret_cast<char*>(&block + 1) + index * elementSize());
}

uint32_t CentralPool::countInState(CPlex& block, State state) const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < elementsPerBlock(); ++i) count += elementAt(block, i).state() == state;
  return count;
}

bool CentralPool::adoptPayloadSize(size_t size) noexcept {
  size_t present = payloadSize();
  // A thread that loses the race finds the winner's size in `present`, so the comparison below
  // still accepts it if both asked for the same size.
  if (present == 0 && payloadSize_.compare_exchange_strong(present, size)) return true;
  return present == size;
}

uint32_t CentralPool::fullChainLength() const noexcept {
  // Elements of 32 bytes would fit 1024 times and are held to 512; elements of 4104 bytes give 7;
  // one larger than kChainBytes gives 0, raised to 1 so that a chain can be complete at all.
  return static_cast<uint32_t>(std::clamp(kChainBytes / elementSize(), size_t{1}, kLongestChain));
}

Element* CentralPool::Lane::take() {
  if (!chains.load(std::memory_order_relaxed)) return nullptr;
  const Lock held(lock);
  // Read again, because another thread may have taken the last chain before the lock was obtained.
  Element* first = chains.load(std::memory_order_relaxed);
  if (first) chains.store(first->links().nextChain, std::memory_order_relaxed);
  return first;
}

void CentralPool::Lane::give(Element& first) {
  const Lock held(lock);
  first.links().nextChain = chains.load(std::memory_order_relaxed);
  chains.store(&first, std::memory_order_relaxed);
}

Element* CentralPool::takeChain(size_t lane) noexcept {
  for (size_t i = 0; i < kLanes; ++i) {
    // The search wraps around: lane 18 begins at 2, goes up to 15 and ends with 0 and 1.
    if (Element* chain = lanes_[(lane + i) % kLanes].take()) return chain;
  }
  Element* chains = grow();
  // The caller keeps the first chain; the rest of the new block goes to its lane for later calls.
  if (chains) giveChains(chains->links().nextChain, lanes_[lane % kLanes]);
  return chains;
}

void CentralPool::giveChain(Element& first, size_t lane) noexcept {
  lanes_[lane % kLanes].give(first);
}

void CentralPool::giveChains(Element* chains, Lane& lane) {
  while (chains) lane.give(*std::exchange(chains, chains->links().nextChain));
}

/// Answers the chains of a new block.
Element* CentralPool::grow() {
  // The bound also keeps the 64-bit size intact when it is narrowed to size_t.
  void* room =
      blockSize() <= PTRDIFF_MAX ? QXI_HeapAlloc(static_cast<size_t>(blockSize())) : nullptr;
  if (!room) return nullptr;
  CPlex& block = *::new (room) CPlex{};
  const uint32_t fullLength = fullChainLength();
  Element* chains = nullptr;
  // Backwards, so that a chain hands out its elements in the order of their addresses.
  for (uint32_t i = elementsPerBlock(); i-- > 0;) {
    pushFree(chains, *::new (&elementAt(block, i)) Element(pool(), State::Free), fullLength);
  }
  // The block is listed only after all its elements are constructed, since usage and cleanup read
  // the states of listed blocks. Its elements are still Free, not Idle, so a cleanup that runs
  // before the caller gets them leaves the block alone.
  const Lock lock(lock_);
  block.next = std::exchange(blocks_, &block);
  return chains;
}

// Puts the element in front of the first chain, or starts a new chain before it once that one is
// full. The new head takes over nextChain and the length. With fullLength 3, five elements end up
// as a chain of two followed by a chain of three.
void CentralPool::pushFree(Element*& chains, Element& element, uint32_t fullLength) {
  const bool extends = chains && chains->chainLength < fullLength;
  element.links() =
      extends ? Element::Links{chains, chains->links().nextChain} : Element::Links{nullptr, chains};
  element.chainLength = extends ? chains->chainLength + 1 : 1;
  chains = &element;
}

/// The visitor may relink the element that it is given.
template <class Visit>
void CentralPool::forEachFree(Element* chains, Visit visit) {
  while (chains) {
    Element* element = std::exchange(chains, chains->links().nextChain);
    while (element) visit(*std::exchange(element, element->links().next));
  }
}

PoolUsage CentralPool::usage() noexcept {
  const Lock lock(lock_);
  // A pool without an adopted size has no blocks, and sizes derived from 0 would mean nothing, so
  // it reports zeros.
  if (payloadSize() == 0) return {};
  PoolUsage usage{elementSize(), blockSize()};
  for (CPlex* block = blocks_; block; block = block->next) {
    const uint32_t inUse = countInState(*block, State::InUse);
    usage.blocks += 1;
    usage.blocksInUse += inUse > 0;
    usage.elementsInUse += inUse;
  }
  return usage;
}

// Empties the lanes, marks what they held as Idle, unlinks the blocks that are Idle throughout and
// rebuilds the chains from the rest. The pool's lock is held to the end, so a thread that
// meanwhile finds no chain can allocate a block but waits to list it.
CleanupResult CentralPool::CleanupEmptyBlocks(int64_t deadline) noexcept {
  const Lock lock(lock_);
  CleanupResult result;
  std::array<Element*, kLanes> taken{};
  for (size_t i = 0; i < kLanes; ++i) {
    const Lock held(lanes_[i].lock);
    taken[i] = lanes_[i].chains.exchange(nullptr);
  }
  for (Element* chains : taken) {
    // Free alone would not do, as elements in a thread's cache may bear it too. If a block of four
    // has three elements here and one in a cache, only three become Idle and the block stays.
    forEachFree(chains, [](Element& element) { element.setState(State::Idle); });
  }
  CPlex* doomed = unlinkIdleBlocks(deadline, result);
  const uint32_t fullLength = fullChainLength();
  for (size_t i = 0; i < kLanes; ++i) {
    Element* kept = nullptr;
    forEachFree(taken[i], [&](Element& element) {
      if (element.state() == State::Doomed) return;
      element.setState(State::Free);
      pushFree(kept, element, fullLength);
    });
    giveChains(kept, lanes_[i]);
  }
  // Freed only now, because the rebuilding above still follows links through doomed elements.
  QXI_freePlexChain(doomed);
  result.bytesFreed = uint64_t{result.blocksFreed} * elementsPerBlock() * elementSize();
  return result;
}

CentralPool::CPlex* CentralPool::unlinkIdleBlocks(int64_t deadline, CleanupResult& result) {
  CPlex* doomed = nullptr;
  // `link` is the address of the pointer that leads to the current block, so the head of the list
  // needs no special case.
  for (CPlex** link = &blocks_; *link && !result.timedOut; ++result.blocksHandled) {
    CPlex& block = **link;
    if (countInState(block, State::Idle) == elementsPerBlock()) {
      // The mark tells CleanupEmptyBlocks to leave these elements out of the new chains. The
      // nested exchanges below then push the block onto `doomed` and close the gap in the list;
      // `link` stays put, as it already leads to the successor.
      for (uint32_t i = 0; i < elementsPerBlock(); ++i) elementAt(block, i).setState(State::Doomed);
      *link = std::exchange(block.next, std::exchange(doomed, &block));
      ++result.blocksFreed;
    } else {
      link = &block.next;
    }
    // The count is raised after this test, so the clock is read after the 1st, 101st and 201st
    // block. At least one block is handled even if the deadline has passed.
    result.timedOut = result.blocksHandled % kBlocksPerClockReading == 0 &&
                      platform::steadyMilliseconds() >= deadline;
  }
  return doomed;
}

void CentralPool::QXI_freePlexChain(CPlex* blocks) {
  while (blocks) QXI_HeapFree(std::exchange(blocks, blocks->next));
}

void CentralPool::clear() noexcept {
  const Lock lock(lock_);
  QXI_freePlexChain(std::exchange(blocks_, nullptr));
  // The chains lay in the blocks just freed.
  for (Lane& lane : lanes_) lane.chains = nullptr;
  // Lets the pool adopt a different size after a restart.
  payloadSize_ = 0;
}

}  // namespace quexon

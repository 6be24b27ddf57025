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

constinit std::array<CentralPool, kPoolCount> centralPools;

const char* QXI_poolName(Pool pool) noexcept {
  const auto index = static_cast<size_t>(pool);
  return index < kPoolCount ? kPools[index].name : "Unknown";
}

Pool CentralPool::pool() const { return static_cast<Pool>(this - centralPools.data()); }

uint32_t CentralPool::elementsPerBlock() const {
  return kPools[static_cast<size_t>(pool())].elementsPerBlock;
}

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
  if (present == 0 && payloadSize_.compare_exchange_strong(present, size)) return true;
  return present == size;
}

uint32_t CentralPool::fullChainLength() const noexcept {
  return static_cast<uint32_t>(std::clamp(kChainBytes / elementSize(), size_t{1}, kLongestChain));
}

Element* CentralPool::takeChain() noexcept {
  const Lock lock(lock_);
  if (!chains_ && !grow()) return nullptr;
  return std::exchange(chains_, chains_->links().nextChain);
}

void CentralPool::giveChain(Element& first) noexcept {
  const Lock lock(lock_);
  first.links().nextChain = std::exchange(chains_, &first);
}

bool CentralPool::grow() {
  void* room =
      blockSize() <= PTRDIFF_MAX ? QXI_HeapAlloc(static_cast<size_t>(blockSize())) : nullptr;
  if (!room) return false;
  blocks_ = ::new (room) CPlex{blocks_};
  const uint32_t fullLength = fullChainLength();
  // Backwards, so that the elements are handed out in the order of their addresses.
  for (uint32_t i = elementsPerBlock(); i-- > 0;) {
    pushFree(*::new (&elementAt(*blocks_, i)) Element(pool(), State::Free), fullLength);
  }
  return true;
}

void CentralPool::pushFree(Element& element, uint32_t fullLength) {
  const bool extends = chains_ && chains_->chainLength < fullLength;
  element.links() = extends ? Element::Links{chains_, chains_->links().nextChain}
                            : Element::Links{nullptr, chains_};
  element.chainLength = extends ? chains_->chainLength + 1 : 1;
  chains_ = &element;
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

CleanupResult CentralPool::CleanupEmptyBlocks(int64_t deadline) noexcept {
  const Lock lock(lock_);
  CleanupResult result;
  forEachFree(chains_, [](Element& element) { element.setState(State::Idle); });
  CPlex* doomed = unlinkIdleBlocks(deadline, result);
  const uint32_t fullLength = fullChainLength();
  forEachFree(std::exchange(chains_, nullptr), [&](Element& element) {
    if (element.state() == State::Doomed) return;
    element.setState(State::Free);
    pushFree(element, fullLength);
  });
  QXI_freePlexChain(doomed);
  result.bytesFreed = uint64_t{result.blocksFreed} * elementsPerBlock() * elementSize();
  return result;
}

CentralPool::CPlex* CentralPool::unlinkIdleBlocks(int64_t deadline, CleanupResult& result) {
  CPlex* doomed = nullptr;
  for (CPlex** link = &blocks_; *link && !result.timedOut; ++result.blocksHandled) {
    CPlex& block = **link;
    if (countInState(block, State::Idle) == elementsPerBlock()) {
      for (uint32_t i = 0; i < elementsPerBlock(); ++i) elementAt(block, i).setState(State::Doomed);
      *link = std::exchange(block.next, std::exchange(doomed, &block));
      ++result.blocksFreed;
    } else {
      link = &block.next;
    }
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
  chains_ = nullptr;
  payloadSize_ = 0;
}

}  // namespace quexon

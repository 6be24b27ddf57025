#include "foundation/registry.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/memory/memory.h"

namespace quexon {
namespace {

struct IdRules {
  int32_t first;
  int32_t last;
  const char* releaser;
  const char* noun;
};

/// By RegistryKind.
constexpr IdRules kRules[] = {
    {100, 2'147'483'547, "QXI_releaseMsgObj", "message"},
    {1000, 31'000, "QXI_releaseAppObj", "application"},
    {10'000, 31'000, "QXI_releaseSesObj", "session"},
};

/// An association steps past IDs in use without wrapping, up to here.
constexpr int32_t kAssociationIdLimit = 2'147'483'637;

/// A message ID's chain, for the log line of a release that finds nothing: IDs of one residue.
constexpr int32_t kMessageChains = 81'920;

/// Leaves that the clock looks at before the table takes a new one from the heap.
constexpr int kClockSteps = 4;

const IdRules& rulesOf(RegistryKind kind) { return kRules[static_cast<size_t>(kind)]; }

/// IDs that a thread has taken in advance. One counter for all threads would be the bottleneck of
/// parsing in parallel, so a thread that collides with another on the counter takes a page's worth
/// at a time, until it finds that nobody else has moved the counter. A run is void after a wrap.
struct IdRun {
  uint32_t lap = 0;
  int32_t lastGiven = 0;
  int32_t lastTaken = 0;
};

QX_THREAD_LOCAL IdRun ownRun;

uint32_t newLap() {
  static constinit std::atomic<uint32_t> laps{0};
  return ++laps;
}

}  // namespace

IdTable::IdTable(RegistryKind kind, int32_t lastId) noexcept
    : kind_(kind), lap_(newLap()), lastId_(std::max(lastId, rulesOf(kind).first - 1)) {}

IdTable::~IdTable() {
  while (slabs_) QXI_HeapFree(std::exchange(slabs_, slabs_->next));
  for (const std::atomic<Branch*>& branch : branches_) QXI_HeapFree(branch.load());
  while (spareBranches_) QXI_HeapFree(std::exchange(spareBranches_, spareBranches_->nextSpare));
}

int32_t IdTable::add(void* record) noexcept {
  if (kind_ == RegistryKind::Message) return freeId(record);
  const Lock lock(kind_ == RegistryKind::Application ? S.appObjSemaphore : S.sesObjSemaphore);
  return freeId(record);
}

int32_t IdTable::freeId(void* record) noexcept {
  if (kind_ == RegistryKind::Association) {
    for (int32_t id = nextId(); id < kAssociationIdLimit; ++id) {
      if (const Outcome outcome = tryAdd(id, record); outcome != Outcome::InUse) {
        return outcome == Outcome::Added ? id : kNoId;
      }
    }
    QXlog_Function("QXI_newSesObj", QX_LOG_ERROR,
                   "Internal error, running out of session object IDs");
    return kNoId;
  }
  const IdRules& rules = rulesOf(kind_);
  for (int32_t tried = 0; tried <= rules.last - rules.first; ++tried) {
    const int32_t id = nextId();
    if (const Outcome outcome = tryAdd(id, record); outcome != Outcome::InUse) {
      return outcome == Outcome::Added ? id : kNoId;
    }
  }
  if (kind_ == RegistryKind::Message) QXlog(QX_LOG_ERROR, "No message IDs available!!");
  return kNoId;
}

int32_t IdTable::nextId() noexcept {
  IdRun& run = ownRun;
  const uint32_t lap = lap_.load(std::memory_order_relaxed);
  if (run.lap == lap && run.lastGiven < run.lastTaken) return ++run.lastGiven;

  const IdRules& rules = rulesOf(kind_);
  int32_t last = lastId_.load(std::memory_order_relaxed);
  for (bool crowded = run.lap == lap && run.lastTaken != last;; crowded = true) {
    const bool wraps = last == rules.last;
    const int32_t id = wraps ? rules.first : last + 1;
    const int32_t taken = crowded ? std::min(id | int32_t{(1 << kRowBits) - 1}, rules.last) : id;
    if (!lastId_.compare_exchange_strong(last, taken, std::memory_order_relaxed)) continue;
    if (wraps) lap_.store(newLap(), std::memory_order_relaxed);
    run = crowded ? IdRun{lap, id, taken} : IdRun{};
    return id;
  }
}

IdTable::Outcome IdTable::tryAdd(int32_t id, void* record) noexcept {
  const int32_t block = blockOf(id);
  Leaf* leaf = leafOf(id);
  if (!leaf || !enter(*leaf, block)) {
    leaf = attachLeaf(block);
    if (!leaf) return Outcome::NoMemory;
  }
  void* vacant = nullptr;
  if (!leaf->records[rowOf(id)].compare_exchange_strong(vacant, record, std::memory_order_release,
                                                        std::memory_order_relaxed)) {
    leaf->uses.fetch_sub(1, std::memory_order_release);
    return Outcome::InUse;
  }
  if (!leaf->recent.load(std::memory_order_relaxed)) {
    leaf->recent.store(true, std::memory_order_relaxed);
  }
  return Outcome::Added;
}

/// Counts an add in, unless the leaf is retired or, since it was found, given to another block.
bool IdTable::enter(Leaf& leaf, int32_t block) noexcept {
  int32_t uses = leaf.uses.load(std::memory_order_relaxed);
  do {
    if (uses < 0) return false;
  } while (!leaf.uses.compare_exchange_weak(uses, uses + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed));
  if (leaf.block.load(std::memory_order_relaxed) == block) return true;
  leaf.uses.fetch_sub(1, std::memory_order_release);
  return false;
}

/// The leaf of the block, linked unless another thread did, with the caller's add counted in; null
/// when the heap has no room. The add is counted before the lock is let go, so that no other
/// thread's clock can take the leaf for its own block in between: under contention, threads that
/// took leaves from each other that way could go round without end. Leaves are only retired under
/// the lock, so one that is linked here is not.
IdTable::Leaf* IdTable::attachLeaf(int32_t block) noexcept {
  const Lock lock(shape_);
  const uint32_t at = branchOf(block);
  Branch* branch = branches_[at].load(std::memory_order_relaxed);
  if (Leaf* linked =
          branch ? branch->leaves[leafIn(block)].load(std::memory_order_relaxed) : nullptr) {
    linked->uses.fetch_add(1, std::memory_order_acquire);
    return linked;
  }
  if (!branch) {
    if (spareBranches_) {
      branch = std::exchange(spareBranches_, spareBranches_->nextSpare);
    } else if (void* room = QXI_HeapAlloc(sizeof(Branch))) {
      branch = ::new (room) Branch;
    } else {
      noteOutOfMemory();
      return nullptr;
    }
    branches_[at].store(branch, std::memory_order_release);
  }
  Leaf* leaf = retiredLeaf(at);
  if (!leaf) {
    leaf = newLeaf();
    if (!leaf) {
      noteOutOfMemory();
      return nullptr;
    }
    if (clockHand_) {
      leaf->clockNext = clockHand_;
      clockLast_->clockNext = leaf;
    } else {
      leaf->clockNext = clockHand_ = leaf;
    }
    clockLast_ = leaf;
  }
  // The block first, for a reader that finds the leaf; the uses last, for an add that did.
  leaf->block.store(block, std::memory_order_relaxed);
  leaf->recent.store(true, std::memory_order_relaxed);
  branch->leaves[leafIn(block)].store(leaf, std::memory_order_release);
  ++branch->linked;
  leaf->uses.store(1, std::memory_order_release);
  return leaf;
}

/// A leaf from the newest slab, or from a new one; null when the heap has no room.
IdTable::Leaf* IdTable::newLeaf() noexcept {
  if (slabLeaves_ == kLeavesPerSlab) {
    void* room = QXI_HeapAlloc(sizeof(Slab));
    if (!room) return nullptr;
    Slab* const slab = ::new (room) Slab;
    slab->next = std::exchange(slabs_, slab);
    slabLeaves_ = 0;
  }
  return ::new (slabs_->room + slabLeaves_++ * sizeof(Leaf)) Leaf;
}

/// A leaf that the clock finds empty and not used of late, taken from its block; or null.
IdTable::Leaf* IdTable::retiredLeaf(uint32_t keptBranch) noexcept {
  for (int looked = 0; clockHand_ && looked < kClockSteps; ++looked) {
    Leaf* leaf = clockHand_;
    clockLast_ = leaf;
    clockHand_ = leaf->clockNext;
    if (leaf->recent.exchange(false, std::memory_order_relaxed)) continue;
    int32_t idle = 0;
    if (!leaf->uses.compare_exchange_strong(idle, kRetired, std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
      continue;
    }
    unlink(*leaf, keptBranch);
    return leaf;
  }
  return nullptr;
}

/// A branch left without leaves becomes a spare, but for the one that is about to get one.
void IdTable::unlink(const Leaf& leaf, uint32_t keptBranch) noexcept {
  const int32_t block = leaf.block.load(std::memory_order_relaxed);
  Branch* branch = branches_[branchOf(block)].load(std::memory_order_relaxed);
  branch->leaves[leafIn(block)].store(nullptr, std::memory_order_relaxed);
  if (--branch->linked > 0 || branchOf(block) == keptBranch) return;
  branches_[branchOf(block)].store(nullptr, std::memory_order_relaxed);
  branch->nextSpare = std::exchange(spareBranches_, branch);
}

void IdTable::remove(int32_t id) noexcept {
  if (id < 0) return;
  if (Leaf* leaf = leafOf(id);
      leaf && leaf->block.load(std::memory_order_relaxed) == blockOf(id) &&
      leaf->records[rowOf(id)].exchange(nullptr, std::memory_order_acq_rel)) {
    leaf->uses.fetch_sub(1, std::memory_order_release);
    return;
  }
  const IdRules& rules = rulesOf(kind_);
  QXlog_Function(rules.releaser, QX_LOG_ERROR, "Internal error, could not find %s%s object to free",
                 kind_ == RegistryKind::Message && isChainEmpty(id) ? "hash bucket for " : "",
                 rules.noun);
}

bool IdTable::isChainEmpty(int32_t id) const noexcept {
  for (int64_t other = id % kMessageChains; other <= INT32_MAX; other += kMessageChains) {
    if (find(static_cast<int32_t>(other))) return false;
  }
  return true;
}

void IdTable::forEach(FunctionRef<void(void*)> visit) const {
  for (const std::atomic<Branch*>& link : branches_) {
    const Branch* branch = link.load(std::memory_order_acquire);
    if (!branch) continue;
    for (const std::atomic<Leaf*>& leafLink : branch->leaves) {
      const Leaf* leaf = leafLink.load(std::memory_order_acquire);
      if (!leaf) continue;
      for (const std::atomic<void*>& slot : leaf->records) {
        if (void* record = slot.load(std::memory_order_acquire)) visit(record);
      }
    }
  }
}

}  // namespace quexon

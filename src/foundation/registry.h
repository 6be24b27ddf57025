// The tables that turn IDs into records.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "foundation/function_ref.h"
#include "foundation/lock.h"

namespace quexon {

inline constexpr int32_t kNoId = -1;

/// Picks the range of IDs and the log lines.
enum class RegistryKind : uint8_t {
  Message,      ///< from 100; items, files and DICOMDIRs too
  Application,  ///< from 1000
  Association,  ///< from 10000
};

/// What Registry does for any type of record.
///
/// An ID's record lies in the leaf of its block of 256 IDs, which a branch of 4,096 leaves finds,
/// which the root finds: three steps at any count. IDs rise, so the blocks that they left empty
/// are taken for new ones (by a clock that passes over the blocks in use of late). Leaves and
/// branches stay until the table goes, which is why a reader needs no lock: one that holds a stale
/// ID and meets a leaf given to another block sees that by the leaf's block number.
class IdTable {
 public:
  /// The first ID given is the one after `lastId`, or else the first of the range.
  explicit IdTable(RegistryKind kind, int32_t lastId = 0) noexcept;
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;
  ~IdTable();

  int32_t add(void* record) noexcept;
  void remove(int32_t id) noexcept;
  void forEach(FunctionRef<void(void*)> visit) const;

  void* find(int32_t id) const noexcept {
    const Leaf* leaf = leafOf(id);
    if (!leaf) return nullptr;
    void* record = leaf->records[rowOf(id)].load(std::memory_order_acquire);
    // Another thread may have given the leaf to another block in between.
    return leaf->block.load(std::memory_order_relaxed) == blockOf(id) ? record : nullptr;
  }

 private:
  static constexpr uint32_t kRowBits = 8;
  static constexpr uint32_t kLeafBits = 12;
  static constexpr uint32_t kBranchBits = 31 - kRowBits - kLeafBits;
  /// Leaf::uses of a leaf that is no block's.
  static constexpr int32_t kRetired = INT32_MIN;

  struct Leaf {
    /// Records in it, and adds under way; an add counts itself in before it takes its row, so a
    /// leaf that nothing uses cannot be retired under it. A new leaf is no block's until it is
    /// linked, so that no add can count itself in before the one that links it sets the count.
    std::atomic<int32_t> uses{kRetired};
    std::atomic<int32_t> block{-1};
    /// Set by each add, cleared as the clock passes: a leaf in use is not retired while empty.
    std::atomic<bool> recent{true};
    Leaf* clockNext = nullptr;
    std::array<std::atomic<void*>, size_t{1} << kRowBits> records{};
  };
  struct Branch {
    std::array<std::atomic<Leaf*>, size_t{1} << kLeafBits> leaves{};
    uint32_t linked = 0;
    Branch* nextSpare = nullptr;
  };
  /// Leaves are made in slabs, so that they lie together: one among the records whose IDs it holds
  /// would keep a page or two of the heap from going back to the system after those are freed.
  static constexpr size_t kLeavesPerSlab = 64;
  struct Slab {
    Slab* next = nullptr;
    alignas(Leaf) std::byte room[kLeavesPerSlab * sizeof(Leaf)];
  };
  enum class Outcome : uint8_t { Added, InUse, NoMemory };

  static int32_t blockOf(int32_t id) { return int32_t(uint32_t(id) >> kRowBits); }
  static uint32_t rowOf(int32_t id) { return uint32_t(id) & ((1U << kRowBits) - 1); }
  static uint32_t branchOf(int32_t block) { return uint32_t(block) >> kLeafBits; }
  static uint32_t leafIn(int32_t block) { return uint32_t(block) & ((1U << kLeafBits) - 1); }

  Leaf* leafOf(int32_t id) const noexcept {
    if (id <= 0) return nullptr;
    const Branch* branch = branches_[branchOf(blockOf(id))].load(std::memory_order_acquire);
    return branch ? branch->leaves[leafIn(blockOf(id))].load(std::memory_order_acquire) : nullptr;
  }

  int32_t freeId(void* record) noexcept;
  int32_t nextId() noexcept;
  Outcome tryAdd(int32_t id, void* record) noexcept;
  static bool enter(Leaf& leaf, int32_t block) noexcept;
  Leaf* attachLeaf(int32_t block) noexcept;
  Leaf* retiredLeaf(uint32_t keptBranch) noexcept;
  Leaf* newLeaf() noexcept;
  void unlink(const Leaf& leaf, uint32_t keptBranch) noexcept;
  bool isChainEmpty(int32_t id) const noexcept;

  const RegistryKind kind_;
  /// Changes when the IDs wrap, and differs between tables; see IdRun in registry.cpp.
  std::atomic<uint32_t> lap_;
  std::array<std::atomic<Branch*>, size_t{1} << kBranchBits> branches_{};
  /// Guards the shape: which leaves and branches are linked, the clock and the spare branches.
  mutable SyncObject shape_;
  Leaf* clockHand_ = nullptr;  ///< the next leaf that the clock looks at
  Leaf* clockLast_ = nullptr;  ///< the one before it, behind which a new leaf goes
  Branch* spareBranches_ = nullptr;
  Slab* slabs_ = nullptr;               ///< the newest first
  size_t slabLeaves_ = kLeavesPerSlab;  ///< made in the newest
  alignas(kCacheLineSize) std::atomic<int32_t> lastId_;
};

/// Gives records their IDs and finds them again. It does not own the records.
///
/// find, remove and forEach take no lock, nor does add for messages. So where a record may be freed
/// while another thread finds or visits it, both sides hold the kind's lock (S.msgObjSemaphore,
/// S.appObjSemaphore, S.sesObjSemaphore). Keep the registry in a LibraryState.
template <class Record, RegistryKind kKind>
class Registry {
 public:
  /// The new ID, for the caller to store in the record; kNoId when IDs or memory ran out (logged).
  /// IDs rise by one, wrap, and step over those in use. Threads that add messages at the same
  /// moment each take a run of IDs.
  int32_t add(Record& record) noexcept { return table_.add(&record); }

  /// Null for an unknown ID.
  Record* find(int32_t id) const noexcept { return static_cast<Record*>(table_.find(id)); }

  /// A negative ID is ignored; an unknown one is logged.
  void remove(int32_t id) noexcept { table_.remove(id); }

  /// In no particular order. The visitor may remove records; those are not visited afterwards.
  void forEach(FunctionRef<void(Record&)> visit) const {
    table_.forEach([&](void* record) { visit(*static_cast<Record*>(record)); });
  }

 private:
  IdTable table_{kKind};
};

}  // namespace quexon

// The tables that turn IDs into records.
#pragma once

#include <array>
#include <atomic>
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
/// An ID has a fixed slot in the pages of one column, and takes the first page where that slot is
/// vacant. Pages stay until the table goes, which is why a reader needs no lock.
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
    const Slot* slot = slotOf(id);
    if (!slot) return nullptr;
    // Another thread may have freed the ID and given the slot to a new record in between.
    void* record = slot->record.load(std::memory_order_acquire);
    return slot->id.load(std::memory_order_relaxed) == id ? record : nullptr;
  }

 private:
  static constexpr uint32_t kSlotsPerPage = 256;
  static constexpr uint32_t kColumns = 256;
  static constexpr int32_t kVacant = 0;

  struct Slot {
    std::atomic<int32_t> id{kVacant};
    std::atomic<void*> record{nullptr};
  };
  struct Page {
    std::atomic<Page*> next{nullptr};
    std::array<Slot, kSlotsPerPage> slots;
  };

  static uint32_t columnOf(int32_t id) { return uint32_t(id) / kSlotsPerPage % kColumns; }
  static uint32_t rowOf(int32_t id) { return uint32_t(id) % kSlotsPerPage; }

  Slot* slotOf(int32_t id) const noexcept {
    if (id <= kVacant) return nullptr;
    Page* page = columns_[columnOf(id)].load(std::memory_order_acquire);
    for (; page; page = page->next.load(std::memory_order_acquire)) {
      Slot& slot = page->slots[rowOf(id)];
      if (slot.id.load(std::memory_order_acquire) == id) return &slot;
    }
    return nullptr;
  }

  bool isRowVacant(int32_t id) const noexcept;
  int32_t freeId() noexcept;
  int32_t nextId() noexcept;
  bool insert(int32_t id, void* record) noexcept;

  const RegistryKind kind_;
  /// Changes when the IDs wrap, and differs between tables; see IdRun in registry.cpp.
  std::atomic<uint32_t> lap_;
  std::array<std::atomic<Page*>, kColumns> columns_{};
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

#include "foundation/registry.h"

#include <algorithm>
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
  for (Page* page : columns_) {
    while (page) QXI_HeapFree(std::exchange(page, page->next));
  }
}

int32_t IdTable::add(void* record) noexcept {
  const auto addUnlocked = [&] {
    const int32_t id = freeId();
    return id != kNoId && insert(id, record) ? id : kNoId;
  };
  if (kind_ == RegistryKind::Message) return addUnlocked();
  const Lock lock(kind_ == RegistryKind::Application ? S.appObjSemaphore : S.sesObjSemaphore);
  return addUnlocked();
}

int32_t IdTable::freeId() noexcept {
  if (kind_ == RegistryKind::Association) {
    for (int32_t id = nextId(); id < kAssociationIdLimit; ++id) {
      if (!slotOf(id)) return id;
    }
    QXlog_Function("QXI_newSesObj", QX_LOG_ERROR,
                   "Internal error, running out of session object IDs");
    return kNoId;
  }
  const IdRules& rules = rulesOf(kind_);
  for (int32_t tried = 0; tried <= rules.last - rules.first; ++tried) {
    if (const int32_t id = nextId(); !slotOf(id)) return id;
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
    const int32_t taken = crowded ? std::min(id | int32_t{kSlotsPerPage - 1}, rules.last) : id;
    if (!lastId_.compare_exchange_strong(last, taken, std::memory_order_relaxed)) continue;
    if (wraps) lap_.store(newLap(), std::memory_order_relaxed);
    run = crowded ? IdRun{lap, id, taken} : IdRun{};
    return id;
  }
}

bool IdTable::insert(int32_t id, void* record) noexcept {
  for (std::atomic<Page*>* link = &columns_[columnOf(id)];;) {
    Page* page = link->load(std::memory_order_acquire);
    if (!page) {
      void* room = QXI_HeapAlloc(sizeof(Page));
      if (!room) {
        noteOutOfMemory();
        return false;
      }
      if (!link->compare_exchange_strong(page, ::new (room) Page)) QXI_HeapFree(room);
      continue;
    }
    Slot& slot = page->slots[rowOf(id)];
    void* vacant = nullptr;
    if (!slot.record.load(std::memory_order_relaxed) &&
        slot.record.compare_exchange_strong(vacant, record, std::memory_order_acq_rel)) {
      slot.id.store(id, std::memory_order_release);
      return true;
    }
    link = &page->next;
  }
}

void IdTable::remove(int32_t id) noexcept {
  if (id < 0) return;
  if (Slot* slot = slotOf(id)) {
    slot->id.store(kVacant, std::memory_order_relaxed);
    slot->record.store(nullptr, std::memory_order_release);
    return;
  }
  const IdRules& rules = rulesOf(kind_);
  QXlog_Function(rules.releaser, QX_LOG_ERROR, "Internal error, could not find %s%s object to free",
                 kind_ == RegistryKind::Message && isRowVacant(id) ? "hash bucket for " : "",
                 rules.noun);
}

bool IdTable::isRowVacant(int32_t id) const noexcept {
  for (const Page* page = columns_[columnOf(id)]; page; page = page->next) {
    if (page->slots[rowOf(id)].id != kVacant) return false;
  }
  return true;
}

void IdTable::forEach(FunctionRef<void(void*)> visit) const {
  for (const Page* page : columns_) {
    for (; page; page = page->next) {
      for (const Slot& slot : page->slots) {
        if (slot.id.load(std::memory_order_acquire) == kVacant) continue;
        if (void* record = slot.record.load(std::memory_order_acquire)) visit(record);
      }
    }
  }
}

}  // namespace quexon

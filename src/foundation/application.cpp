#include "foundation/application.h"

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/registry.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr const char* kEchoTitle = "HALVO_ECHO";

/// Every call holds S.appObjSemaphore.
class Applications {
 public:
  int32_t echoId() const { return echoId_; }

  /// Is tried once, before any other application is added.
  void addEcho() {
    if (!std::exchange(echoPending_, false)) return;
    withoutExceptions([&] { return add(kEchoTitle, echoId_); });
  }

  QXStatus add(std::string_view title, int32_t& id) {
    if (byTitle_.contains(title)) return QX_ERR_ALREADY_REGISTERED;
    const AppPtr application(new AppObj, std::default_delete<AppObj>(), BufferAllocator<AppObj>());
    QXI_StrCopy(application->title, title);
    const auto entry = byTitle_.emplace(application->title, Entry{application, ++uses_}).first;
    id = application->id = byId_.add(entry->second);
    if (id != kNoId) return QX_OK;
    byTitle_.erase(entry);
    return QX_ERR_SYSTEM;
  }

  AppPtr find(int32_t id) { return use(byId_.find(id)); }

  AppPtr find(std::string_view title) {
    const auto entry = byTitle_.find(title);
    return use(entry == byTitle_.end() ? nullptr : &entry->second);
  }

  AppPtr firstOfUser() const {
    const Entry* first = nullptr;
    for (const auto& [title, entry] : byTitle_) {
      if (entry.application->id != echoId_ && (!first || entry.precedes(*first))) first = &entry;
    }
    return first ? first->application : nullptr;
  }

  AppPtr remove(int32_t id) {
    AppPtr application = find(id);
    if (application) {
      byId_.remove(id);
      byTitle_.erase(application->title);
    }
    return application;
  }

 private:
  struct Entry {
    AppPtr application;
    uint64_t lastUse;

    /// The order in which applications stand in for one that is not named: by ID modulo 4096, then
    /// the one used last.
    bool precedes(const Entry& other) const {
      constexpr int32_t kModulus = 4096;
      const int32_t difference = application->id % kModulus - other.application->id % kModulus;
      return difference != 0 ? difference < 0 : lastUse > other.lastUse;
    }
  };

  AppPtr use(Entry* entry) {
    if (!entry) return nullptr;
    entry->lastUse = ++uses_;
    return entry->application;
  }

  HashMap<std::string_view, Entry> byTitle_;  ///< The keys lie in the applications.
  Registry<Entry, RegistryKind::Application> byId_;
  uint64_t uses_ = 0;
  bool echoPending_ = true;
  int32_t echoId_ = kNoId;
};

constinit LibraryState<Applications> applications;

template <class Call>
AppPtr askRegistry(Call call) {
  Applications* registry = applications.ifBuilt();
  if (!registry) return nullptr;
  const Lock lock(S.appObjSemaphore);
  return call(*registry);
}

}  // namespace

void AppSlot::install(std::unique_ptr<AppState> state) {
  AppState* none = nullptr;
  if (state_.compare_exchange_strong(none, state.get())) state.release();
}

AppPtr QXI_appObjPtr(int32_t id) {
  return askRegistry([&](Applications& registry) { return registry.find(id); });
}

AppPtr QXI_appObjPtrByTitle(std::string_view title) {
  if (title.size() > QX_AE_TITLE_SIZE) return nullptr;
  return askRegistry([&](Applications& registry) { return registry.find(trim(title)); });
}

AppPtr QXI_firstUserAppObj() {
  return askRegistry([](Applications& registry) { return registry.firstOfUser(); });
}

AppPtr QXI_releaseAppObj(int32_t id) {
  return askRegistry([&](Applications& registry) { return registry.remove(id); });
}

int32_t echoApplicationId() {
  const Lock lock(S.appObjSemaphore);
  const Applications* registry = applications.ifBuilt();
  return registry ? registry->echoId() : kNoId;
}

int32_t ensureEchoApplication() {
  const Lock lock(S.appObjSemaphore);
  applications->addEcho();
  return applications->echoId();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Register_Application(int32_t* applicationId, const char* aeTitle) {
  return exported([&] {
    const Lock lock(S.appObjSemaphore);
    applications->addEcho();
    if (!applicationId || !aeTitle) return QX_ERR_NULL_PARAMETER;
    *applicationId = kNoId;
    const std::string_view given = aeTitle;
    if (given.size() >= QX_AE_TITLE_SIZE || trim(given).empty()) return QX_ERR_TITLE_LENGTH;
    return applications->add(trim(given), *applicationId);
  });
}

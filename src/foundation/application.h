// Registered application entities and their registry.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "foundation/memory/buffer.h"
#include "foundation/memory/pool.h"
#include "quexon/application.h"

namespace quexon {

/// Base of what a higher layer keeps for each application, with the locks that guard it. It is
/// destroyed with the last owner of the application, which may be during reset or release.
struct AppState : BufferRecord {
  virtual ~AppState() = default;
};

/// Owns one layer's AppState, made on first use. Every use of a slot names the same type.
class AppSlot {
 public:
  AppSlot() = default;
  ~AppSlot() { delete state_.load(); }

  /// Null while nobody has called get().
  template <class State>
  State* find() const {
    return static_cast<State*>(state_.load(std::memory_order_acquire));
  }

  template <class State>
  State& get() {
    if (!find<State>()) install(std::make_unique<State>());
    return *find<State>();
  }

 private:
  /// Of two threads that come at once, the first one's state stays.
  void install(std::unique_ptr<AppState> state);

  std::atomic<AppState*> state_{nullptr};
};

struct AppObj : PooledRecord<Pool::AppObj> {
  int32_t id = 0;
  char title[QX_AE_TITLE_SIZE] = {};  ///< Without leading and trailing blanks.
  AppSlot valueCallbacks;             ///< The message layer's.
  AppSlot network;                    ///< The network layer's: associations, negotiation entries.
};

/// Shared, so that a thread at work for an application outlives QX_Release_Application.
using AppPtr = std::shared_ptr<AppObj>;

/// Null when the ID names no application.
AppPtr QXI_appObjPtr(int32_t id);

/// Leading and trailing blanks of the title do not count; case does. Null when there is none.
AppPtr QXI_appObjPtrByTitle(std::string_view title);

/// The application that serves an association when the caller names none; never the echo
/// application. Null when the user has registered none.
AppPtr QXI_firstUserAppObj();

/// Takes the application out of the registry and gives it, or null when the ID names none: of two
/// threads that release one application, only one gets it.
AppPtr QXI_releaseAppObj(int32_t id);

/// The ID of the library's own application HALVO_ECHO, or -1 before the first registration.
int32_t echoApplicationId();

/// The same, after registering it if that has not been tried yet.
int32_t ensureEchoApplication();

}  // namespace quexon

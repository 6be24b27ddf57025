// The library's one kind of lock, and its global instances.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/thread.h"

namespace quexon {

/// A lock that its holder may enter again. It owns nothing, so it is embedded in what it guards.
class SyncObject {
 public:
  constexpr SyncObject() = default;
  SyncObject(const SyncObject&) = delete;
  SyncObject& operator=(const SyncObject&) = delete;

  void lock() noexcept {
    const void* self = platform::threadToken();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++reentries_;
      return;
    }
    if (!take()) waitAndTake();
    owner_.store(self, std::memory_order_relaxed);
  }

  void unlock() noexcept {
    if (reentries_ > 0) {
      --reentries_;
      return;
    }
    owner_.store(nullptr, std::memory_order_relaxed);
    if (platform::isSingleThreaded()) {
      state_.store(kFree, std::memory_order_release);
    } else if (state_.exchange(kFree, std::memory_order_release) == kAwaited) {
      platform::wakeOne(&state_);
    }
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kAwaited = 2;  ///< held, and another thread may be asleep on it

  bool take() noexcept {
    if (platform::isSingleThreaded()) {
      state_.store(kHeld, std::memory_order_relaxed);
      return true;
    }
    uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
  }

  void waitAndTake() noexcept;

  std::atomic<const void*> owner_{nullptr};
  std::atomic<uint32_t> state_{kFree};
  uint32_t reentries_ = 0;
};

/// Holds a SyncObject to the end of the scope.
class [[nodiscard]] Lock {
 public:
  explicit Lock(SyncObject& object) noexcept : object_(object) { object_.lock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { object_.unlock(); }

 private:
  SyncObject& object_;
};

/// Data that different threads write is kept this far apart.
inline constexpr size_t kCacheLineSize = 64;

struct alignas(kCacheLineSize) GlobalLock : SyncObject {};

/// The global locks besides those of the pools. They exist for the life of the process. Any other
/// may be held while a pool's lock or the log's is taken; under those, only charParamSemaphore is.
struct GlobalLocks {
  GlobalLock mallocSemaphore;               ///< the list of direct buffers
  GlobalLock dictionSemaphore;              ///< listed only
  GlobalLock logSemaphore;                  ///< the log file and the memory log
  GlobalLock sesObjSemaphore;               ///< the association registry
  GlobalLock appObjSemaphore;               ///< the application registry
  GlobalLock msgObjSemaphore;               ///< walks over the message registry
  GlobalLock entityObjSemaphore;            ///< DICOMDIR entities
  GlobalLock appInfoListSemaphore;          ///< the cache of remote applications
  GlobalLock syntaxListHeadSemaphore;       ///< syntax lists
  GlobalLock serviceListHeadSemaphore;      ///< service lists
  GlobalLock serviceNameListHeadSemaphore;  ///< named services
  GlobalLock SRRecListSemaphore;            ///< structured reports; taken before msgObjSemaphore
  GlobalLock ListenPortListSemaphore;       ///< listening sockets
  GlobalLock DirModelInitSemaphore;         ///< listed only
  GlobalLock captureSemaphore;              ///< capture files
  GlobalLock charParamSemaphore;            ///< the texts of the configuration
};

extern constinit GlobalLocks S;

struct NamedLock {
  const char* name;
  const SyncObject* lock;
};

/// The rows of the lock-list file, in its order.
std::span<const NamedLock> namedLocks() noexcept;

}  // namespace quexon

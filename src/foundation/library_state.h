// Global state that is built on first use and ends with the next reset or release.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "foundation/lock.h"

namespace quexon {

/// Destroys every state that has been built, the newest first. The teardown calls it before the
/// pools go, while no other thread is in the library.
void destroyLibraryStates() noexcept;

class LibraryStateBase {
 protected:
  using Step = void (*)(LibraryStateBase&);

  constexpr LibraryStateBase() = default;

  bool isBuilt() const { return built_.load(std::memory_order_acquire); }
  void build(Step construct, Step destroy);

 private:
  friend void destroyLibraryStates() noexcept;

  std::atomic<bool> built_{false};
  SyncObject building_;
  Step destroy_ = nullptr;
  LibraryStateBase* older_ = nullptr;
};

/// Declare it `constinit LibraryState<Cache> cache;` and use it as a pointer. Nothing runs at
/// process exit. Access to the T is not serialized. A state that T's constructor uses outlives T,
/// and T stays reachable while its own destructor runs.
template <class T>
class LibraryState : LibraryStateBase {
 public:
  constexpr LibraryState() = default;

  /// Throws what T's constructor throws; the next use then tries again.
  T& get() {
    if (!isBuilt()) [[unlikely]] {
      build([](LibraryStateBase& self) { ::new (static_cast<LibraryState&>(self).storage_) T(); },
            [](LibraryStateBase& self) { static_cast<LibraryState&>(self).value()->~T(); });
    }
    return *value();
  }

  T& operator*() { return get(); }
  T* operator->() { return &get(); }

  /// Null while nothing is built: for lookups, and for calls that work uninitialized.
  T* ifBuilt() noexcept { return isBuilt() ? value() : nullptr; }

 private:
  T* value() { return std::launder(reinterpret_cast<T*>(storage_)); }

  alignas(T) std::byte storage_[sizeof(T)]{};
};

}  // namespace quexon

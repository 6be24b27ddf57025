// The door that every export goes through.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/result.h"

namespace quexon {

inline constexpr uint32_t kInitializedMark = 0x23FE4399;

/// Holds kInitializedMark while the library is initialized. Only the lifecycle calls write it.
inline std::atomic<uint32_t> initializedFlag{0};

inline bool isInitialized() {
  return initializedFlag.load(std::memory_order_relaxed) == kInitializedMark;
}

/// Runs the body of an export that needs no initialization. No exception leaves: the inside throws
/// only for lack of memory, which the allocator has logged.
template <class Body>
QXStatus withoutExceptions(Body&& body, QXStatus onNoMemory = QX_ERR_SYSTEM) noexcept {
  try {
    return body();
  } catch (...) {
    return onNoMemory;
  }
}

/// Runs the body of an export after the initialized check.
template <class Body>
QXStatus exported(Body&& body) noexcept {
  if (!isInitialized()) return QX_ERR_NOT_INITIALIZED;
  return withoutExceptions(body);
}

}  // namespace quexon

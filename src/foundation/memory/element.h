// The header in front of every record and buffer. For the files of this folder only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/memory/pool.h"

namespace quexon {

inline constexpr size_t kPoolCount = static_cast<size_t>(Pool::ValTagObj) + 1;

struct alignas(8) Element {
  enum class State : uint8_t {
    Free,
    InUse,
    Direct,  ///< not of a pool: the end of a direct buffer's header
    Idle,    ///< during a cleanup: free, and in no thread's cache
    Doomed,  ///< during a cleanup: in a block that is about to go
  };

  /// What the payload of a free element holds. Free elements form chains, which pass as a whole
  /// between a pool and the threads' caches.
  struct Links {
    Element* next;
    Element* nextChain;  ///< in the first element of a chain that lies in its pool
  };

  Element(Pool owner, State state) : pool(owner), mark(state) {}

  static Element& of(void* payload) { return static_cast<Element*>(payload)[-1]; }
  void* payload() { return this + 1; }
  Links& links() { return *static_cast<Links*>(payload()); }

  /// Only the element's holder writes the state, but the memory report reads it at any time.
  State state() const { return mark.load(std::memory_order_relaxed); }
  void setState(State state) { mark.store(state, std::memory_order_relaxed); }

  uint32_t chainLength = 0;  ///< in the first element of a chain that is put aside
  const Pool pool;
  std::atomic<State> mark;
};

}  // namespace quexon

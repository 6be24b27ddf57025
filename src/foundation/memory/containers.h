// The standard containers over the library's buffers, so that the memory report counts them.
// They throw std::bad_alloc, and none may outlive a reset or release: see library_state.h.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/memory/buffer.h"

namespace quexon {

template <class T>
struct BufferAllocator {
  using value_type = T;

  BufferAllocator() = default;
  template <class U>
  BufferAllocator(const BufferAllocator<U>&) {}

  T* allocate(size_t count) {
    static_assert(alignof(T) <= 8);
    return static_cast<T*>(newBufferOrThrow(uint64_t{count} * sizeof(T[1])));
  }
  void deallocate(T* data, size_t) noexcept { QXI_freeBuffer(data); }

  friend bool operator==(BufferAllocator, BufferAllocator) { return true; }
};

template <class T>
using Vector = std::vector<T, BufferAllocator<T>>;

/// The doubly linked list, for elements whose addresses or positions must stay valid.
template <class T>
using CObList = std::list<T, BufferAllocator<T>>;

using String = std::basic_string<char, std::char_traits<char>, BufferAllocator<char>>;

/// Hashes every kind of text alike, so that a String key is found by a string_view.
template <class Key>
struct Hash : std::hash<Key> {};
template <>
struct Hash<String> : std::hash<std::string_view> {
  using is_transparent = void;
};

template <class Key, class Value>
using Map = std::map<Key, Value, std::less<>, BufferAllocator<std::pair<const Key, Value>>>;

template <class Key, class Value>
using HashMap = std::unordered_map<Key, Value, Hash<Key>, std::equal_to<>,
                                   BufferAllocator<std::pair<const Key, Value>>>;

template <class Key>
using HashSet = std::unordered_set<Key, Hash<Key>, std::equal_to<>, BufferAllocator<Key>>;

template <class T, class... Arguments>
std::shared_ptr<T> makeShared(Arguments&&... arguments) {
  return std::allocate_shared<T>(BufferAllocator<T>(), std::forward<Arguments>(arguments)...);
}

}  // namespace quexon

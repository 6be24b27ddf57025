// Views of bytes, and numbers in either byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace quexon {

static_assert(std::endian::native == std::endian::little, "values in memory are little endian");

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

enum class ByteOrder : uint8_t { Little, Big };

inline Bytes asBytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}
inline Bytes asBytes(std::string_view text) { return asBytes(text.data(), text.size()); }
inline std::string_view asText(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// As memcpy, but an empty source may have no address. Returns the end of what was written.
inline uint8_t* copyBytes(void* target, Bytes source) {
  if (!source.empty()) std::memcpy(target, source.data(), source.size());
  return static_cast<uint8_t*>(target) + source.size();
}

template <class Unsigned>
constexpr Unsigned byteSwapped(Unsigned value) {
  static_assert(std::is_unsigned_v<Unsigned>);
  if constexpr (sizeof(Unsigned) == 2) return __builtin_bswap16(value);
  if constexpr (sizeof(Unsigned) == 4) return __builtin_bswap32(value);
  if constexpr (sizeof(Unsigned) == 8) return __builtin_bswap64(value);
  return value;
}

/// Reads a number in host order from any address.
template <class Number>
Number load(const uint8_t* from) {
  Number value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

template <class Unsigned>
Unsigned load(const uint8_t* from, ByteOrder order) {
  const auto value = load<Unsigned>(from);
  return order == ByteOrder::Little ? value : byteSwapped(value);
}

/// Writes a number in host order to any address.
template <class Number>
void store(uint8_t* to, Number value) {
  std::memcpy(to, &value, sizeof value);
}

template <class Unsigned>
void store(uint8_t* to, Unsigned value, ByteOrder order) {
  store(to, order == ByteOrder::Little ? value : byteSwapped(value));
}

/// Reverses each element of `width` bytes (2, 4 or 8; any other width changes nothing). A trailing
/// part of an element is left alone.
void swapElements(MutableBytes bytes, size_t width);

}  // namespace quexon

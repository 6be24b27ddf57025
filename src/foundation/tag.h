// The tag of an attribute.
#pragma once

#include <compare>
#include <cstdint>

namespace quexon {

/// Group in the high 16 bits, element in the low 16. The QX_ATT_ constants convert to it.
struct Tag {
  uint32_t value = 0;

  constexpr Tag() = default;
  constexpr Tag(uint32_t number) : value(number) {}
  constexpr Tag(uint16_t groupNumber, uint16_t elementNumber)
      : value(uint32_t{groupNumber} << 16 | elementNumber) {}

  constexpr uint16_t group() const { return static_cast<uint16_t>(value >> 16); }
  constexpr uint16_t element() const { return static_cast<uint16_t>(value); }
  constexpr bool isGroupLength() const { return element() == 0; }

  friend constexpr auto operator<=>(Tag, Tag) = default;
};

inline constexpr Tag kLastTag{0xFFFFFFFF};
inline constexpr uint16_t kCommandGroup = 0x0000;
inline constexpr uint16_t kMetaGroup = 0x0002;

}  // namespace quexon

/// The two arguments that "(%4.4X,%4.4X)" takes.
#define QX_TAG_PARTS(tag) \
  unsigned{(tag).group()}, unsigned { (tag).element() }

// Reading a section of the applications profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quexon {

/// The keys and values of one section, in turn.
class ProfileSection {
 public:
  /// The first section of exactly that name.
  static std::optional<ProfileSection> find(std::string_view name);

  size_t remaining() const { return texts_.size(); }

  /// Null at the end of the section.
  const char* next();

 private:
  explicit ProfileSection(std::span<const char* const> texts) : texts_(texts) {}

  std::span<const char* const> texts_;
};

/// The decimal number that the text begins with, held within 32 bits; 0 when there is none.
int32_t leadingNumber(std::string_view text);

}  // namespace quexon

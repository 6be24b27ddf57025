/*
 * Finds a named section in the applications profile, a flat array of C strings, and hands out its
 * texts one at a time without copying them, while leadingNumber reads a number from the start of a
 * text.
 */
#include "network/association/profile_section.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/config/config.h"
#include "foundation/text.h"

namespace quexon {

std::optional<ProfileSection> ProfileSection::find(std::string_view name) {
  const auto isHeader = [](std::string_view text) {
    return text.starts_with('[') && text.ends_with(']');
  };
  const std::span<const char* const> profile = applicationsProfile();
  const auto header = std::ranges::find_if(profile, [&](std::string_view text) {
    // A header has at least its two brackets, so size() - 2 cannot wrap; "[]" has the empty name.
    return isHeader(text) && text.substr(1, text.size() - 2) == name;
  });
  if (header == profile.end()) return std::nullopt;
  // The section runs up to the next header or the end of the profile.
  return ProfileSection({header + 1, std::find_if(header + 1, profile.end(), isHeader)});
}

const char* ProfileSection::next() {
  if (texts_.empty()) return nullptr;
  return std::exchange(texts_, texts_.subspan(1)).front();
}

int32_t leadingNumber(std::string_view text) {
  // from_chars accepts neither blanks nor a plus sign, so they go first: " +12ab" gives 12.
  text = trimLeft(text, " +");
  int32_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (result.ec != std::errc::result_out_of_range) return number;
  return text.starts_with('-') ? INT32_MIN : INT32_MAX;
}

}  // namespace quexon

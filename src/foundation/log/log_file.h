// The log file: lines of one length, used as a ring or moved into numbered backups when full.
#pragma once

#include <cstddef>
#include <string_view>

namespace quexon {

inline constexpr size_t kShortestLogLine = 16;
inline constexpr size_t kLongestLogLine = 254;

/// Writes the text as one line of `width` characters, padded or cut.
bool writeLogFileLine(std::string_view text, size_t width) noexcept;

}  // namespace quexon

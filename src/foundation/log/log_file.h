// The log file: lines of one length, used as a ring or moved into numbered backups when full.
#pragma once

#include <cstddef>
#include <string_view>

namespace quexon {

inline constexpr size_t kShortestLogLine = 16;
inline constexpr size_t kLongestLogLine = 254;

/// Writes the text as one line of `width` characters, padded or cut.
bool writeLogFileLine(std::string_view text, size_t width) noexcept;

/// Opens the log file now, with lines of `width` characters, unless it is open: a server does so
/// before it accepts connections, so that a shortage of descriptors can still be logged.
void openLogFile(size_t width) noexcept;

/// Says on standard error why a file of the library's own, such as the log, cannot be opened:
/// where the log itself may be what failed, this is the only word that reaches the operator.
/// `error` is the platform's error for it.
void sayCannotOpen(const char* what, const char* path, int error) noexcept;

}  // namespace quexon

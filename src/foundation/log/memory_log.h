// The ring of recent log lines in memory.
#pragma once

#include <string_view>

namespace quexon {

/// False when the ring does not exist yet and cannot be made.
bool addToMemoryLog(std::string_view line) noexcept;

/// The ring's buffer is left to the teardown of all memory.
void forgetMemoryLog() noexcept;

}  // namespace quexon

// The texts that name this build.
#pragma once

#include <cstdint>

namespace quexon {

/// Logs the banner, and the line that names platform and product code.
void logVersion(uint16_t level);

/// Whether a record of the application, which may have no version text, suits this library.
bool isOwnVersion(const char* version);

}  // namespace quexon

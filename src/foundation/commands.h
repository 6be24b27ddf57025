// The DIMSE commands: their codes, their names, and their bits in a service's command mask.
#pragma once

#include <optional>
#include <string_view>

#include "quexon/services.h"

namespace quexon {

/// "C_STORE_RQ" and so on, or null for a number that is no command.
const char* QXI_GetCommandName(uint16_t command);

inline bool QXI_IsValidCommand(uint16_t command) { return QXI_GetCommandName(command) != nullptr; }

inline const char* commandNameOr(uint16_t command, const char* otherwise) {
  const char* name = QXI_GetCommandName(command);
  return name ? name : otherwise;
}

/// The mask bit of a command name in any case.
std::optional<uint32_t> QXI_CommandNameToBit(std::string_view name);

/// The command that one bit of a mask stands for, or null.
const char* commandNameOfBit(uint32_t bit);

}  // namespace quexon

#include "foundation/commands.h"

#include "foundation/text.h"

namespace quexon {
namespace {

struct CommandRow {
  QX_COMMAND code;
  const char* name;
  uint32_t bit;
};

constexpr uint32_t kCancelBit = 0x10;

/// A mask that an application supplies may have a bit for each kind of cancel request.
constexpr uint32_t kAllCancelBits = 0xF0;

// clang-format off
constexpr CommandRow kCommands[] = {
    {C_STORE_RQ,         "C_STORE_RQ",         0x1},
    {C_STORE_RSP,        "C_STORE_RSP",        0x2},
    {C_GET_RQ,           "C_GET_RQ",           0x4},
    {C_GET_RSP,          "C_GET_RSP",          0x8},
    {C_CANCEL_RQ,        "C_CANCEL_RQ",        kCancelBit},
    {C_FIND_RQ,          "C_FIND_RQ",          0x100},
    {C_FIND_RSP,         "C_FIND_RSP",         0x200},
    {C_MOVE_RQ,          "C_MOVE_RQ",          0x400},
    {C_MOVE_RSP,         "C_MOVE_RSP",         0x800},
    {C_ECHO_RQ,          "C_ECHO_RQ",          0x1000},
    {C_ECHO_RSP,         "C_ECHO_RSP",         0x2000},
    {N_EVENT_REPORT_RQ,  "N_EVENT_REPORT_RQ",  0x4000},
    {N_EVENT_REPORT_RSP, "N_EVENT_REPORT_RSP", 0x8000},
    {N_GET_RQ,           "N_GET_RQ",           0x10000},
    {N_GET_RSP,          "N_GET_RSP",          0x20000},
    {N_SET_RQ,           "N_SET_RQ",           0x40000},
    {N_SET_RSP,          "N_SET_RSP",          0x80000},
    {N_ACTION_RQ,        "N_ACTION_RQ",        0x100000},
    {N_ACTION_RSP,       "N_ACTION_RSP",       0x200000},
    {N_CREATE_RQ,        "N_CREATE_RQ",        0x400000},
    {N_CREATE_RSP,       "N_CREATE_RSP",       0x800000},
    {N_DELETE_RQ,        "N_DELETE_RQ",        0x1000000},
    {N_DELETE_RSP,       "N_DELETE_RSP",       0x2000000},
    // Further names of the cancel request.
    {C_CANCEL_RQ,        "C_CANCEL_GET_RQ",    kCancelBit},
    {C_CANCEL_RQ,        "C_CANCEL_FIND_RQ",   kCancelBit},
    {C_CANCEL_RQ,        "C_CANCEL_MOVE_RQ",   kCancelBit},
};
// clang-format on

}  // namespace

const char* QXI_GetCommandName(uint16_t command) {
  for (const CommandRow& row : kCommands) {
    if (row.code == command) return row.name;
  }
  return nullptr;
}

std::optional<uint32_t> QXI_CommandNameToBit(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (equalsIgnoringCase(name, row.name)) return row.bit;
  }
  return std::nullopt;
}

const char* commandNameOfBit(uint32_t bit) {
  if (bit & kAllCancelBits) bit = kCancelBit;
  for (const CommandRow& row : kCommands) {
    if (row.bit == bit) return row.name;
  }
  return nullptr;
}

}  // namespace quexon

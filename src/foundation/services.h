// The services and the kinds of item that the configuration names. Lookups take no lock, compare
// texts exactly, and give records that stay until reset or release.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "foundation/commands.h"
#include "foundation/memory/pool.h"
#include "quexon/services.h"

namespace quexon {

/// One service. Its texts and its list are the configuration's, and never null.
struct SopObj : PooledRecord<Pool::SopObj> {
  uint32_t number = 0;
  const char* name = "";
  const char* uid = "";
  bool isMeta = false;
  uint32_t commandMask = 0;
  std::span<const uint32_t> included;  ///< The numbers of the services that a META one stands for.
};

/// Null when there is no such service. Among services with one key, the one that any lookup found
/// last wins, else the first of the profile.
const SopObj* QXI_GetSOPEntryByName(std::string_view name);
const SopObj* QXI_GetSOPEntryByUID(std::string_view uid);
const SopObj* QXI_GetSOPEntryByNumber(int32_t number);

/// QX_ERR_SERVICE_NOT_CONFIGURED, or QX_ERR_COMMAND for a number that is no DIMSE command.
QXStatus QXI_CheckServiceCommand(std::string_view serviceName, uint16_t command);

/// The number of the first item of this name.
std::optional<int32_t> itemNumber(std::string_view itemName);

/// QX_ERR_ITEM_NOT_CONFIGURED unless the item has a number of 0 or more.
QXStatus QXI_CheckItemName(std::string_view itemName);

struct ConfiguredItem {
  const char* name;
  int32_t number;
};

/// One row of the block's arrays. What an application's block leaves null reads as empty.
SopObj configuredService(uint32_t place);
ConfiguredItem configuredItem(uint32_t place);

/// For the lifecycle: indexes the services and items of the configuration. QX_ERR_CONFIG_MISSING
/// when it has no service.
QXStatus QXI_BuildServiceTable();

}  // namespace quexon

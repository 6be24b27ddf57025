#include "foundation/services.h"

#include <atomic>

#include "foundation/config/block.h"
#include "foundation/copy_out.h"
#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/standard_services.h"

namespace quexon {
namespace {

struct ServiceTable {
  Vector<std::unique_ptr<SopObj>> services;
  HashMap<std::string_view, const SopObj*> byName;
  HashMap<std::string_view, const SopObj*> byUid;
  HashMap<uint32_t, const SopObj*> byNumber;
  HashMap<std::string_view, int32_t> itemNumbers;

  /// The service found last matters only where two share a key. Otherwise it is not kept, and
  /// threads have no word to contend for.
  bool hasSharedKeys = false;
  std::atomic<const SopObj*> foundLast{nullptr};

  void add(const SopObj& configured) {
    const SopObj* service = services.emplace_back(std::make_unique<SopObj>(configured)).get();
    const bool named = *service->name != '\0';
    const bool identified = *service->uid != '\0';
    if (named) hasSharedKeys |= !byName.emplace(service->name, service).second;
    if (identified) hasSharedKeys |= !byUid.emplace(service->uid, service).second;
    if (named || identified) hasSharedKeys |= !byNumber.emplace(service->number, service).second;
  }
};

constinit LibraryState<ServiceTable> serviceTable;

template <class Index, class Key, class Field>
const SopObj* findService(Index ServiceTable::*index, Field SopObj::*field, Key key) {
  ServiceTable* table = serviceTable.ifBuilt();
  if (!table) return nullptr;
  const auto first = (table->*index).find(key);
  if (first == (table->*index).end()) return nullptr;
  if (table->hasSharedKeys) {
    const SopObj* last = table->foundLast.load(std::memory_order_relaxed);
    if (last && last->*field == key) return last;
    table->foundLast.store(first->second, std::memory_order_relaxed);
  }
  return first->second;
}

template <class Value>
Value entryOr(const Value* array, uint32_t place, std::type_identity_t<Value> absent = {}) {
  return array && array[place] ? array[place] : absent;
}

bool isStandardService(std::string_view name) {
  return std::binary_search(std::begin(kStandardServiceNames), std::end(kStandardServiceNames),
                            name);
}

}  // namespace

const SopObj* QXI_GetSOPEntryByName(std::string_view name) {
  return findService(&ServiceTable::byName, &SopObj::name, name);
}

const SopObj* QXI_GetSOPEntryByUID(std::string_view uid) {
  return findService(&ServiceTable::byUid, &SopObj::uid, uid);
}

const SopObj* QXI_GetSOPEntryByNumber(int32_t number) {
  return findService(&ServiceTable::byNumber, &SopObj::number, static_cast<uint32_t>(number));
}

QXStatus QXI_CheckServiceCommand(std::string_view serviceName, uint16_t command) {
  if (!QXI_GetSOPEntryByName(serviceName)) return QX_ERR_SERVICE_NOT_CONFIGURED;
  return QXI_GetCommandName(command) ? QX_OK : QX_ERR_COMMAND;
}

std::optional<int32_t> itemNumber(std::string_view itemName) {
  const ServiceTable* table = serviceTable.ifBuilt();
  if (!table) return std::nullopt;
  const auto item = table->itemNumbers.find(itemName);
  return item == table->itemNumbers.end() ? std::nullopt : std::optional(item->second);
}

QXStatus QXI_CheckItemName(std::string_view itemName) {
  return itemNumber(itemName).value_or(-1) >= 0 ? QX_OK : QX_ERR_ITEM_NOT_CONFIGURED;
}

SopObj configuredService(uint32_t place) {
  const ConfigBlock& block = currentConfig();
  SopObj service;
  service.number = entryOr(block.serviceNumbers, place);
  service.name = entryOr(block.serviceNames, place, "");
  service.uid = entryOr(block.serviceUids, place, "");
  service.isMeta = entryOr(block.serviceTypes, place) == QX_SERVICE_META;
  service.commandMask = entryOr(block.serviceCommandMasks, place);
  const uint32_t* included = service.isMeta ? entryOr(block.includedServices, place) : nullptr;
  if (included) service.included = {included, entryOr(block.includedCounts, place)};
  return service;
}

ConfiguredItem configuredItem(uint32_t place) {
  const ConfigBlock& block = currentConfig();
  return {entryOr(block.itemNames, place, ""), entryOr(block.itemNumbers, place)};
}

QXStatus QXI_BuildServiceTable() {
  const ConfigBlock& block = currentConfig();
  try {
    ServiceTable& table = *serviceTable;
    table.itemNumbers.reserve(block.itemCount);
    for (uint32_t place = 0; place < block.itemCount; ++place) {
      const ConfiguredItem item = configuredItem(place);
      table.itemNumbers.emplace(item.name, item.number);
    }
    for (uint32_t place = 0; place < block.serviceCount; ++place)
      table.add(configuredService(place));
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "No memory to load service info");
    return QX_ERR_SYSTEM;
  }
  return block.serviceCount > 0 ? QX_OK : QX_ERR_CONFIG_MISSING;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Quexon_Service(const char* sopClassUid, char* serviceName, int32_t size) {
  return exported([&] {
    if (!sopClassUid || !serviceName) return QX_ERR_NULL_PARAMETER;
    if (const SopObj* service = QXI_GetSOPEntryByUID(sopClassUid))
      return copyCut(service->name, serviceName, size);
    if (size > 0) serviceName[0] = '\0';
    return QX_ERR_SOP_CLASS_UID;
  });
}

QXStatus QX_CALL QX_Get_Quexon_Service_From_UID(const char* sopClassUid, char* serviceName,
                                                int32_t size) {
  if (!sopClassUid || !serviceName) return QX_ERR_NULL_PARAMETER;
  const SopObj* service = QXI_GetSOPEntryByUID(sopClassUid);
  if (!service || !isStandardService(service->name)) return QX_ERR_SERVICE_NOT_CONFIGURED;
  return copyWhole(service->name, serviceName, size);
}

QXStatus QX_CALL QX_Get_UID_From_Quexon_Service(const char* serviceName, char* uid, int32_t size) {
  return exported([&] {
    if (!serviceName || !uid) return QX_ERR_NULL_PARAMETER;
    const SopObj* service = QXI_GetSOPEntryByName(serviceName);
    return service ? copyWhole(service->uid, uid, size) : QX_ERR_SERVICE_NOT_CONFIGURED;
  });
}

#include "network/association/service_lists.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"

namespace quexon {
namespace {

/// Guarded by S.syntaxListHeadSemaphore, which may be taken under the locks of the other two.
struct SyntaxLists : Map<String, SyntaxListPtr> {
  SyntaxLists() {
    const Vector<QX_TRANSFER_SYNTAX> uncompressed = {EXPLICIT_LITTLE_ENDIAN, IMPLICIT_LITTLE_ENDIAN,
                                                     EXPLICIT_BIG_ENDIAN, IMPLICIT_BIG_ENDIAN};
    emplace(kDefaultSyntaxList,
            share(std::make_unique<SyntaxList>(kDefaultSyntaxList, uncompressed)));
  }
};

/// Guarded by S.serviceListHeadSemaphore.
struct ServiceLists : Map<String, ServiceListPtr> {
  ServiceLists() {
    const SopObj* echo = QXI_GetSOPEntryByName(kEchoService);
    if (!echo) return;
    const Vector<Service> services = {{echo, findSyntaxList(kDefaultSyntaxList)}};
    emplace(kEchoServiceList, share(std::make_unique<ServiceList>(kEchoServiceList, services,
                                                                  OperationsWindow{0, 0})));
  }
};

constinit LibraryState<SyntaxLists> syntaxLists;
constinit LibraryState<ServiceLists> serviceLists;

/// Guarded by S.serviceNameListHeadSemaphore, which may be taken under S.serviceListHeadSemaphore.
constinit LibraryState<Map<String, Service>> namedServices;

template <class Lists, class Read>
typename Lists::mapped_type findOrRead(Lists& lists, const char* name, Read read) {
  if (const auto known = lists.find(name); known != lists.end()) return known->second;
  auto list = read(name);
  if (list) lists.emplace(name, list);
  return list;
}

template <class Records>
bool eraseByName(Records& records, const char* name) {
  const auto found = records.find(name);
  if (found == records.end()) return false;
  records.erase(found);
  return true;
}

QXStatus refuse(const char* function, const char* why, QXStatus status = QX_ERR_SYSTEM) {
  QXlog_Function(function, QX_LOG_ERROR, "%s", why);
  return status;
}

QXStatus newSyntaxList(const char* name, const QX_TRANSFER_SYNTAX* codes) {
  constexpr char kName[] = "QX_NewSyntaxList";
  if (!name || !codes) return QX_ERR_NULL_PARAMETER;
  const Lock lock(S.syntaxListHeadSemaphore);
  if (findSyntaxList(name))
    return refuse(kName, "Duplicate syntax list name", QX_ERR_DUPLICATE_NAME);
  Vector<QX_TRANSFER_SYNTAX> syntaxes;
  for (; *codes != QX_TRANSFER_SYNTAX{}; ++codes) {
    if (syntaxUid(*codes).empty()) return QX_ERR_SYSTEM;
    if (std::ranges::count(syntaxes, *codes) > 0) return QX_ERR_DUPLICATE_SYNTAX;
    syntaxes.push_back(*codes);
  }
  if (syntaxes.empty()) return refuse(kName, "Empty syntax list", QX_ERR_EMPTY_LIST);
  syntaxLists->emplace(name, share(std::make_unique<SyntaxList>(name, std::move(syntaxes))));
  return QX_OK;
}

QXStatus freeSyntaxList(const char* name) {
  constexpr char kName[] = "QX_FreeSyntaxList";
  if (!name) return refuse(kName, "NULL Syntax List");
  const Lock services(S.serviceNameListHeadSemaphore);
  const Lock lists(S.syntaxListHeadSemaphore);
  const SyntaxListPtr list = findSyntaxList(name);
  if (!list) return refuse(nullptr, "Syntax List was not loaded", QX_ERR_SYNTAX_NAME);
  const auto usesIt = [&](const auto& named) { return named.second.syntaxList == list; };
  if (name == std::string_view(kDefaultSyntaxList) || std::ranges::any_of(*namedServices, usesIt)) {
    return refuse(kName, "Syntax List In Use", QX_ERR_SYNTAX_IN_USE);
  }
  eraseByName(*syntaxLists, name);
  return QX_OK;
}

struct ServiceArguments {
  const SopObj* (*lookUp)(std::string_view);
  const char* nameOrUid;
  const char* syntaxList;
  int32_t scuRole;
  int32_t scpRole;
  const void* extendedInfo;
  int32_t length;
};

Result<Service> NewService(const ServiceArguments& given) {
  Service service;
  if (given.extendedInfo) {
    if (given.length < 0 || given.length > UINT16_MAX) return QX_ERR_SYSTEM;
    const Bytes bytes = asBytes(given.extendedInfo, given.length);
    service.extendedInfo.assign(bytes.begin(), bytes.end());
  }
  service.sop = given.nameOrUid ? given.lookUp(given.nameOrUid) : nullptr;
  if (!service.sop) return QX_ERR_SOP_CLASS_UID;
  service.roles = {static_cast<uint8_t>(given.scuRole), static_cast<uint8_t>(given.scpRole)};
  service.syntaxList = findSyntaxList(given.syntaxList ? given.syntaxList : kDefaultSyntaxList);
  if (service.syntaxList) return service;
  QXlog_Function("NewService", QX_LOG_WARNING, "Bad Syntax List Name");
  return QX_ERR_SYSTEM;
}

QXStatus NewServiceInList(const char* name, const ServiceArguments& given) {
  return exported([&] {
    if (!name) return QX_ERR_SYSTEM;
    const Lock lock(S.serviceNameListHeadSemaphore);
    if (namedServices->contains(name)) return QX_ERR_DUPLICATE_NAME;
    QX_ASSIGN_OR_RETURN(Service service, NewService(given));
    namedServices->emplace(name, std::move(service));
    return QX_OK;
  });
}

constexpr char kNewList[] = "NewProposedServiceList";

/// The caller holds S.serviceNameListHeadSemaphore.
Result<Vector<const Service*>> findNamedServices(const char* const* names) {
  Vector<const Service*> services;
  for (; *names; ++names) {
    const auto found = namedServices->find(*names);
    if (found == namedServices->end()) {
      QXlog_Function(kNewList, QX_LOG_ERROR, "Missing Service %s", *names);
      return QX_ERR_MISSING_NAME;
    }
    services.push_back(&found->second);
  }
  return services;
}

QXStatus NewProposedServiceList(const char* name, const char* const* names,
                                OperationsWindow window) {
  const Lock lists(S.serviceListHeadSemaphore);
  if (findServiceList(name)) return QX_ERR_DUPLICATE_NAME;
  if (!names) return QX_ERR_NULL_PARAMETER;
  const Lock named(S.serviceNameListHeadSemaphore);
  QX_ASSIGN_OR_RETURN(const auto chosen, findNamedServices(names));
  if (!name) return refuse(kNewList, "NULL Name Specifid for Service");
  if (!*name) return refuse(kNewList, "Empty service list name");
  if (chosen.empty()) return refuse(kNewList, "No services in service list");

  Vector<Service> services;
  for (const Service* service : chosen) {
    if (std::ranges::count(chosen, service) > 1) {
      return refuse(kNewList, "Duplicate Service", QX_ERR_DUPLICATE_NAME);
    }
    services.push_back(*service);
  }
  if (window.invoked == 1 && window.performed == 1) window = {};
  serviceLists->emplace(name,
                        share(std::make_unique<ServiceList>(name, std::move(services), window)));
  return QX_OK;
}

/// For the two lookups that answer a record and no status.
template <class Find>
auto recordOrNull(Find find, const char* name) -> decltype(&find(name)->record()) {
  try {
    const auto list = isInitialized() ? find(name) : nullptr;
    return list ? &list->record() : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

SyntaxList::SyntaxList(std::string_view name, Vector<QX_TRANSFER_SYNTAX> syntaxes)
    : syntaxes_(std::move(syntaxes)) {
  QXI_StrCopy(record_.name, name);
  record_.count = static_cast<uint32_t>(syntaxes_.size());
  record_.syntaxes = syntaxes_.data();
}

ServiceList::ServiceList(std::string_view name, Vector<Service> services, OperationsWindow window)
    : services_(std::move(services)) {
  for (const Service& service : services_) {
    ServiceEntry& entry = entries_.emplace_back(ServiceEntry{
        service.sop, &service.syntaxList->record(), service.roles.scu, service.roles.scp,
        service.extendedInfo.data(), static_cast<uint32_t>(service.extendedInfo.size())});
    QXI_StrCopy(entry.relatedGeneralList, service.relatedGeneralList);
    QXI_StrCopy(entry.serviceClassUid, service.serviceClassUid);
    record_.containsEcho |= isVerification(service.sop->uid);
  }
  QXI_StrCopy(record_.name, name);
  record_.count = static_cast<uint32_t>(entries_.size());
  record_.entries = entries_.data();
  record_.maxOperationsInvoked = window.invoked;
  record_.maxOperationsPerformed = window.performed;
}

SyntaxListPtr findSyntaxList(const char* name) {
  if (!name) {
    QXlog_Function("QXI_GetSyntaxList", QX_LOG_ERROR, "NULL AsyntaxNameList parm!!");
    return nullptr;
  }
  const Lock lock(S.syntaxListHeadSemaphore);
  return findOrRead(*syntaxLists, name, readSyntaxList);
}

ServiceListPtr findServiceList(const char* name) {
  if (!name) {
    QXlog_Function("QXI_GetServiceNumbers", QX_LOG_ERROR, "NULL AserviceListName parm!!");
    return nullptr;
  }
  const Lock lock(S.serviceListHeadSemaphore);
  return findOrRead(*serviceLists, name, readServiceList);
}

bool isVerification(std::string_view sopClassUid) {
  struct EchoClass {
    const SopObj* const service = QXI_GetSOPEntryByName(kEchoService);
  };
  static constinit LibraryState<EchoClass> echo;
  return echo->service && sopClassUid == echo->service->uid;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_NewSyntaxList(const char* name, const QX_TRANSFER_SYNTAX* syntaxes) {
  return exported([&] { return newSyntaxList(name, syntaxes); });
}

QXStatus QX_CALL QX_FreeSyntaxList(const char* name) {
  return exported([&] { return freeSyntaxList(name); });
}

QXStatus QX_CALL QX_NewServiceFromName(const char* name, const char* serviceName,
                                       const char* syntaxList, int32_t scuRole, int32_t scpRole) {
  return NewServiceInList(name, {QXI_GetSOPEntryByName, serviceName, syntaxList, scuRole, scpRole});
}

QXStatus QX_CALL QX_NewServiceFromUID(const char* name, const char* sopClassUid,
                                      const char* syntaxList, int32_t scuRole, int32_t scpRole) {
  return NewServiceInList(name, {QXI_GetSOPEntryByUID, sopClassUid, syntaxList, scuRole, scpRole});
}

QXStatus QX_CALL QX_NewServiceWithExtInfoFromName(const char* name, const char* serviceName,
                                                  const char* syntaxList, int32_t scuRole,
                                                  int32_t scpRole, const void* extendedInfo,
                                                  int32_t length) {
  return NewServiceInList(name, {QXI_GetSOPEntryByName, serviceName, syntaxList, scuRole, scpRole,
                                 extendedInfo, length});
}

QXStatus QX_CALL QX_NewServiceWithExtInfoFromUID(const char* name, const char* sopClassUid,
                                                 const char* syntaxList, int32_t scuRole,
                                                 int32_t scpRole, const void* extendedInfo,
                                                 int32_t length) {
  return NewServiceInList(name, {QXI_GetSOPEntryByUID, sopClassUid, syntaxList, scuRole, scpRole,
                                 extendedInfo, length});
}

QXStatus QX_CALL QX_FreeService(const char* name) {
  return exported([&] {
    if (!name) return refuse("QX_FreeService", "Empty Service Name");
    const Lock lock(S.serviceNameListHeadSemaphore);
    return eraseByName(*namedServices, name) ? QX_OK : QX_ERR_SERVICE_NAME;
  });
}

QXStatus QX_CALL QX_NewProposedServiceList(const char* name, const char* const* services) {
  return QX_NewProposedServiceListAsync(name, services, 1, 1);
}

QXStatus QX_CALL QX_NewProposedServiceListAsync(const char* name, const char* const* services,
                                                uint16_t maxOperationsInvoked,
                                                uint16_t maxOperationsPerformed) {
  return exported([&] {
    return NewProposedServiceList(name, services, {maxOperationsInvoked, maxOperationsPerformed});
  });
}

QXStatus QX_CALL QX_FreeServiceList(const char* name) {
  return exported([&] {
    if (!name) return refuse("QX_FreeServiceList", "Empty Service List");
    const Lock lock(S.serviceListHeadSemaphore);
    const bool freed =
        name != std::string_view(kEchoServiceList) && eraseByName(*serviceLists, name);
    return freed ? QX_OK : QX_ERR_SERVICE_LIST_NAME;
  });
}

const SyntaxListObj* QX_CALL QXI_GetSyntaxList(const char* name) {
  return recordOrNull(findSyntaxList, name);
}

const ServListObj* QX_CALL QXI_GetServiceNumbers(const char* name) {
  return recordOrNull(findServiceList, name);
}

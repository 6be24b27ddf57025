#include "network/association/remote_applications.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "network/association/profile_section.h"
#include "network/transport/sockets.h"

namespace quexon {
namespace {

constexpr int32_t kDicomPort = 104;

/// Guarded by S.appInfoListSemaphore. Records are handed out, so none is freed before the teardown.
struct Cache {
  CObList<RemAppObj> records;
  CObList<RemAppObj> retired;
};
constinit LibraryState<Cache> cache;

bool givesNothing(const RemoteQuery& query) {
  return !query.port && !query.host && !query.serviceList;
}

bool matches(const RemAppObj& record, const RemoteQuery& query) {
  const auto agrees = [](std::string_view held, const char* given) {
    return !given || held == given;
  };
  return agrees(record.title, query.title) && agrees(record.host, query.host) &&
         agrees(record.serviceList, query.serviceList) &&
         (!query.port || record.port == static_cast<uint32_t>(*query.port));
}

/// The values of a section's keys; null where it lacks the key.
struct ProfileValues {
  explicit ProfileValues(ProfileSection section) {
    while (const char* text = section.next()) {
      const std::string_view key = text;
      if (key == "PORT_NUMBER") port = textOrEmpty(section.next()).data();
      if (key == "HOST_NAME") host = section.next();
      if (key == "SERVICE_LIST") serviceList = section.next();
    }
  }

  const char* port = nullptr;
  const char* host = nullptr;
  const char* serviceList = nullptr;
};

Result<int32_t> portOf(const char* title, const char* value) {
  if (!value) QXlog(QX_LOG_ERROR, "|  Unable to retrieve PORT_NUMBER for %s, using 104", title);
  const int32_t port = value && *value ? leadingNumber(value) : kDicomPort;
  if (port >= 0 && port <= kHighestPort) return port;
  QXlog(QX_LOG_ERROR, "Invalid port number: %d for application entity \"%s\" ", port, title);
  return QX_ERR_CONFIG_PARAMETER;
}

/// Fills in what the query leaves open. `port` is where that one is kept.
QXStatus completeFromProfile(RemoteQuery& query, int32_t& port) {
  const std::optional<ProfileSection> section = ProfileSection::find(query.title);
  if (!section) {
    QXlog(QX_LOG_ERROR, "Application title \"%s\" is not configured", query.title);
    return QX_ERR_CONFIG_PARAMETER;
  }
  const ProfileValues values(*section);
  if (!query.port) {
    QX_ASSIGN_OR_RETURN(port, portOf(query.title, values.port));
    query.port = &port;
  }
  if (!values.host) QXlog(QX_LOG_ERROR, "|  Unable to retrieve HOST_NAME for %s", query.title);
  if (!values.serviceList) {
    QXlog(QX_LOG_ERROR, "|  Unable to retrieve SERVICE_LIST for %s", query.title);
  }
  if (!query.host) query.host = values.host;
  if (!query.serviceList) query.serviceList = values.serviceList;
  return values.host && values.serviceList ? QX_OK : QX_ERR_CONFIG_PARAMETER;
}

Result<RemAppObj> describe(RemoteQuery query) {
  RemAppObj record{};
  record.fromProfile = givesNothing(query);
  int32_t port = 0;
  if (!query.port || !query.host || !query.serviceList) {
    QX_RETURN_IF_ERROR(completeFromProfile(query, port));
  }
  QXI_StrCopy(record.title, query.title);
  record.port = static_cast<uint32_t>(*query.port);
  // A name that was cut could be that of another host or list.
  if (QXI_StrCopy(record.host, query.host) && QXI_StrCopy(record.serviceList, query.serviceList)) {
    return record;
  }
  QXlog(QX_LOG_ERROR, "Host name or service list name too long for application entity \"%s\"",
        query.title);
  return QX_ERR_CONFIG_PARAMETER;
}

/// The caller holds the lock.
Result<const RemAppObj&> findOrLoad(RemoteQuery query) {
  char title[QX_AE_TITLE_SIZE];
  if (QXI_TrimCopy(query.title, title, sizeof title) != QX_OK || !*title) {
    return QX_ERR_APPLICATION_TITLE;
  }
  query.title = title;
  CObList<RemAppObj>& records = cache->records;
  const auto cached = std::ranges::find_if(
      records, [&](const RemAppObj& record) { return matches(record, query); });
  const bool isCached = cached != records.end();
  if (isCached && (cached->fromProfile || !givesNothing(query))) return *cached;

  const Result<RemAppObj> described = describe(query);
  if (described) return isCached ? *cached = *described : records.emplace_back(*described);
  if (isCached) cache->retired.splice(cache->retired.end(), records, cached);
  return described.status();
}

}  // namespace

Result<RemAppObj> findRemoteApplication(const RemoteQuery& query) {
  const Lock lock(S.appInfoListSemaphore);
  QX_ASSIGN_OR_RETURN(const RemAppObj& record, findOrLoad(query));
  return record;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QXI_GetRemAppObjInfo(const char* title, const int32_t* port, const char* host,
                                      const char* serviceList, const RemAppObj** record) {
  return withoutExceptions([&] {
    if (!title || !record) return QX_ERR_NULL_PARAMETER;
    if (!isInitialized()) return QX_ERR_CONFIG_PARAMETER;
    const Lock lock(S.appInfoListSemaphore);
    QX_ASSIGN_OR_RETURN(const RemAppObj& found, findOrLoad({title, port, host, serviceList}));
    *record = &found;
    return QX_OK;
  });
}

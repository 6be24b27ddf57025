// Where remote applications are: from the caller, the applications profile or both.
#pragma once

#include "foundation/result.h"
#include "quexon/association.h"

namespace quexon {

/// Port, host and service list may each be null, and then come from the profile.
struct RemoteQuery {
  const char* title;
  const int32_t* port;
  const char* host;
  const char* serviceList;
};

/// A copy of the cached record. QX_ERR_APPLICATION_TITLE or QX_ERR_CONFIG_PARAMETER (logged).
Result<RemAppObj> findRemoteApplication(const RemoteQuery& query);

}  // namespace quexon

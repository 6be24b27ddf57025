#include "foundation/config/loader.h"

#include "foundation/config/block.h"
#include "foundation/config/keys.h"
#include "foundation/config/paths.h"
#include "foundation/log/log.h"
#include "foundation/path.h"
#include "foundation/result.h"

namespace quexon {
namespace {

struct Profile {
  QX_STRING_KEY pathKey;
  const char* title;
  QXStatus (*read)(const platform::File&);
};

constexpr Profile kProfiles[] = {
    {QUEXON_3_PROFILE, "system", QXI_ReadSystemProfile},
    {QUEXON_3_SERVICES, "services", QXI_ReadServicesProfile},
    {QUEXON_3_APPLICATIONS, "application", QXI_ReadApplicationsProfile},
};

/// The warnings of the start-up file come before the log that it sets up is ready: they are held,
/// and logged once it is.
QXStatus loadStartupFile() {
  platform::File file;
  if (!QXI_FindHalvoINI(file)) return QX_ERR_INI_NOT_FOUND;
  HeldLines held;
  const QXStatus status = QXI_ReadStartupFile(file);
  setLogReady(true);
  held.logHeldLines();
  return status;
}

QXStatus loadProfile(const Profile& profile) {
  const char* path = currentConfig().strings[profile.pathKey];
  if (!path) {
    QXlog(QX_LOG_ERROR, "Invalid or missing %s parm in halvo ini",
          rowOfKey(kProfilePathKeys, profile.pathKey)->name);
    return QX_ERR_CONFIG_PARAMETER;
  }
  platform::File file;
  if (!file.open(nativePath(path).c_str(), platform::OpenMode::Read)) {
    QXlog(QX_LOG_ERROR, "Error opening quexon %s profile: %s", profile.title, path);
    return QX_ERR_CONFIG_PARAMETER;
  }
  return profile.read(file);
}

}  // namespace

QXStatus QXI_LoadConfiguration() {
  useDefaultConfig();
  QX_RETURN_IF_ERROR(loadStartupFile());
  for (const Profile& profile : kProfiles) QX_RETURN_IF_ERROR(loadProfile(profile));
  return QX_OK;
}

}  // namespace quexon

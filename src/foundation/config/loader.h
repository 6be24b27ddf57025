// Filling the configuration from the start-up file and the three profiles.
#pragma once

#include "platform/file.h"
#include "quexon/status.h"

namespace quexon {

/// Makes a block of defaults current and reads the four files into it; the log is ready once the
/// first has been read. QX_ERR_INI_NOT_FOUND, or QX_ERR_CONFIG_PARAMETER for a file that is missing
/// or damaged; the block then stays as far as it was filled.
QXStatus QXI_LoadConfiguration();

// Its four steps.
QXStatus QXI_ReadStartupFile(const platform::File& file);
QXStatus QXI_ReadSystemProfile(const platform::File& file);
QXStatus QXI_ReadServicesProfile(const platform::File& file);
QXStatus QXI_ReadApplicationsProfile(const platform::File& file);

}  // namespace quexon

// The whole configuration, written to the log.
#pragma once

namespace quexon {

/// Logs the version and every setting, service, item and remote application at level T6.
void QXI_DumpSettings();

}  // namespace quexon

// Logging from inside the library. QXlog and QXlog_Function never throw.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "foundation/config/config.h"
#include "quexon/log.h"

namespace quexon {

/// The kind whose destinations apply to a level.
constexpr QX_LOG_KIND logKindOf(uint16_t level) {
  if (level == QX_LOG_WARNING) return WARNING_MESSAGE;
  if (level == QX_LOG_INFO) return INFO_MESSAGE;
  if (level > QX_LOG_T9 || !std::has_single_bit(level)) return ERROR_MESSAGE;
  return static_cast<QX_LOG_KIND>(T1_MESSAGE + std::countr_zero(level));
}

/// Whether a line of this level is seen by anyone.
inline bool isLogged(uint16_t level) {
  const QX_LOG_KIND kind = logKindOf(level);
  return kind == ERROR_MESSAGE || (configLogDestinations(kind) & QX_LOG_OFF) == 0;
}

/// Logs "what: text of the status" as an error of a function, and answers the status.
QXStatus logFailure(const char* function, QXStatus status, std::string_view what) noexcept;

/// A line that carries only the prefix and the thread, and whose text is not filtered.
int32_t QXlog_Continuation(uint16_t level, std::string_view text) noexcept;

// For the lifecycle and the configuration.

/// The log's part of the global reset: the callbacks and the memory ring are forgotten, and the
/// next line for the file starts it anew.
void resetLog() noexcept;

/// Lines are written only while the log is ready: from when there is a configuration until the
/// teardown begins.
void setLogReady(bool ready) noexcept;

/// Closes the file, so that the next line starts the one that LOG_FILE names. Not under
/// ConfigTexts.
void QXI_CloseLogFile() noexcept;

/// Whether lines have gone to the present file, so that their length must not change.
bool isLogFileStarted() noexcept;

}  // namespace quexon

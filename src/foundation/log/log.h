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

/// While one lives on a thread, an error, warning or information whose format was logged before
/// under it is counted rather than logged, and its end logs how many more there were after the
/// first, in one line. The decoding of a message and of an association request each keep one, so
/// that a hostile peer who repeats one fault thousands of times cannot push every earlier line out
/// of the log. Of several on one thread only the outermost counts.
class RepeatedLines {
 public:
  RepeatedLines() noexcept;
  ~RepeatedLines();
  RepeatedLines(const RepeatedLines&) = delete;
  RepeatedLines& operator=(const RepeatedLines&) = delete;

  /// Whether the line is the repeat of one logged before; it is then counted.
  bool isRepeat(const char* format, uint16_t level) noexcept;
  /// Keeps the text of the line that the last isRepeat() saw first.
  void keepFirstText(std::string_view text) noexcept;

 private:
  static constexpr size_t kMostFormats = 16;
  static constexpr size_t kKeptText = 96;

  struct Format {
    const char* format;
    uint16_t level;
    uint32_t more;
    char firstText[kKeptText];
  };

  bool isOutermost_;
  size_t count_ = 0;
  Format formats_[kMostFormats];
  Format* newest_ = nullptr;  ///< Added by the last isRepeat(), and still without its text.
};

/// While one lives on a thread, the warnings and errors that come before the log is ready are kept
/// rather than lost, and logged by logHeldLines() once it is: the start-up file, which says where
/// the log goes, is read before there is a log, and its values that are replaced or refused must
/// still be told. A bounded number is kept.
class HeldLines {
 public:
  HeldLines() noexcept;
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  /// Keeps a line, if there is room.
  void keep(const char* function, uint16_t level, std::string_view message) noexcept;
  /// Logs the kept lines in their order, and forgets them.
  void logHeldLines() noexcept;

 private:
  static constexpr size_t kMostLines = 32;
  static constexpr size_t kLongestText = 256;
  static constexpr size_t kLongestFunction = 64;

  struct Held {
    uint16_t level;
    char function[kLongestFunction];
    char text[kLongestText + 1];
  };

  size_t count_ = 0;
  Held lines_[kMostLines];
};

/// The thread's outermost RepeatedLines, or null.
RepeatedLines* repeatedLines() noexcept;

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

/// Opens the log file ahead of its first line, while the process still has a descriptor for it.
void QXI_OpenLogFileEarly() noexcept;

/// Closes the file, so that the next line starts the one that LOG_FILE names. Not under
/// ConfigTexts.
void QXI_CloseLogFile() noexcept;

/// Whether lines have gone to the present file, so that their length must not change.
bool isLogFileStarted() noexcept;

}  // namespace quexon

#include "foundation/log/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <utility>

#include "foundation/exported.h"
#include "foundation/log/log_file.h"
#include "foundation/log/memory_log.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr uint32_t kReadyMark = 0x26FE4399;
constexpr size_t kLongestWholeMessage = 256;
constexpr size_t kCutMessage = 255;
constexpr size_t kLongestLine = 356;
constexpr size_t kLongestPrefix = 10;
constexpr size_t kIndent = 15;
constexpr int32_t kFewestFileLines = 100;
constexpr int32_t kMostFileLines = 30720;

struct LevelTraits {
  const char* type;
  uint32_t recordKind;
  uint32_t lineKind;
};

/// By QX_LOG_KIND.
constexpr LevelTraits kLevels[QX_LOG_KIND_COUNT] = {
    {"E", 1, 1},  {"I", 3, 3},  {"W", 2, 2},   {"T1", 5, 4},  {"T2", 6, 4},  {"T3", 7, 4},
    {"T4", 8, 4}, {"T5", 9, 4}, {"T6", 10, 4}, {"T7", 11, 4}, {"T8", 12, 4}, {"T9", 13, 4},
};
constexpr LevelTraits kUnknownLevel = {"UNKN_TYPE", 14, 4};

struct Prefix {
  char text[kLongestPrefix + 1];
};

constinit std::atomic<uint32_t> readyFlag{0};
constinit std::atomic<bool> fileSizeUnchecked{true};
constinit std::atomic<QXLogLineFn> lineCallback{nullptr};
constinit std::atomic<QXLogRecordFn> recordCallback{nullptr};

/// Guarded by S.logSemaphore.
constinit Prefix logPrefix{};

enum class LineForm : bool { Full, Continuation };

/// One line, whole and in the parts that the enhanced callback is given.
class Line {
 public:
  Line(const char* function, uint16_t level, std::string_view message, LineForm form)
      : traits_(traitsOf(level)), function_(function ? function : "") {
    {
      const Lock lock(S.logSemaphore);
      prefix_ = logPrefix;
    }
    QXI_Snprintf(thread_, sizeof thread_, "%u", platform::QXI_GetThreadId());
    std::strftime(time_, sizeof time_, "%m-%d %H:%M:%S", &now_.calendar);
    if (form == LineForm::Continuation) {
      QXI_StrCopy(message_, message);
      QXI_Snprintf(text_, sizeof text_, "%s(%s)  %s", prefix_.text, thread_, message_);
      return;
    }
    message = message.substr(0, kLongestLine);
    *std::copy_if(message.begin(), message.end(), message_, isPrintable) = '\0';
    QXI_Snprintf(text_, sizeof text_, "%s(%s) %s.%02u QX3%s%s%s %s: %s", prefix_.text, thread_,
                 time_, now_.hundredths, function ? "(" : "", function_, function ? ")" : "",
                 traits_.type, message_);
  }

  const char* text() const { return text_; }

  void showToCallbacks() const {
    if (const QXLogRecordFn callback = recordCallback) {
      const LogRecord parts = record();
      callback(&parts);
    }
    if (const QXLogLineFn callback = lineCallback) callback(traits_.lineKind, text_);
  }

 private:
  static const LevelTraits& traitsOf(uint16_t level) {
    const QX_LOG_KIND kind = logKindOf(level);
    return kind == ERROR_MESSAGE && level != QX_LOG_ERROR ? kUnknownLevel : kLevels[kind];
  }

  LogRecord record() const {
    const std::tm& at = now_.calendar;
    return {traits_.recordKind,
            uint32_t(at.tm_hour),
            uint32_t(at.tm_min),
            uint32_t(at.tm_sec),
            now_.hundredths,
            uint32_t(at.tm_mday),
            uint32_t(at.tm_mon),
            uint32_t(at.tm_year),
            traits_.type,
            prefix_.text,
            thread_,
            time_,
            function_,
            message_};
  }

  const LevelTraits& traits_;
  const char* function_;
  const platform::LocalTime now_ = platform::QXI_GetLocalTime();
  Prefix prefix_;
  char thread_[sizeof "4294967295"];
  char time_[sizeof "12-31 23:59:59"] = {};
  char message_[kLongestLine + 1];
  char text_[kLongestLine + 1];
};

bool isReady() { return readyFlag.load(std::memory_order_acquire) == kReadyMark; }

int32_t bringIntoRange(QX_INT_KEY key, int32_t lowest, int32_t highest) {
  const int32_t value = configInt(key);
  const int32_t allowed = std::clamp(value, lowest, highest);
  if (allowed != value) storeConfigInt(key, allowed);
  return allowed;
}

/// An application's own configuration block has passed no range check. Answers the line width.
size_t checkSettings() {
  if (fileSizeUnchecked && fileSizeUnchecked.exchange(false)) {
    bringIntoRange(LOG_FILE_SIZE, kFewestFileLines, kMostFileLines);
  }
  return bringIntoRange(LOG_FILE_LINE_LENGTH, kShortestLogLine, kLongestLogLine);
}

/// Takes up to `room` characters off the rest, ending at a blank that lies at `earliestBreak` or
/// later if there is one.
std::string_view takePiece(std::string_view& rest, size_t room, size_t earliestBreak) {
  std::string_view piece = rest.substr(0, room);
  if (const size_t blank = piece.rfind(' ');
      rest.size() > room && blank != piece.npos && blank >= earliestBreak) {
    piece = piece.substr(0, blank);
  }
  rest = trimLeft(rest.substr(piece.size()));
  return piece;
}

/// Wraps the line for the screen and the file; false when the file failed.
bool writePieces(std::string_view rest, uint32_t destinations, size_t width) {
  for (size_t indent = 0; !rest.empty(); indent = kIndent) {
    const std::string_view text =
        takePiece(rest, std::max<size_t>(width - 1 - indent, 1), indent == 0 ? 2 : 1);
    char piece[kLongestLogLine + 1];
    QXI_Snprintf(piece, sizeof piece, "%*s%.*s", static_cast<int>(indent), "", QX_TEXT_PARTS(text));
    if (destinations & QX_LOG_TO_SCREEN) std::puts(piece);
    if ((destinations & QX_LOG_TO_FILE) && !writeLogFileLine(piece, width)) return false;
  }
  return true;
}

int32_t QXI_LogMessage(const char* function, uint16_t level, std::string_view message,
                       LineForm form) {
  if (!isReady()) return QX_LOG_NOT_READY;
  const size_t width = checkSettings();
  if (!isLogged(level)) return QX_LOG_DONE;

  const QX_LOG_KIND kind = logKindOf(level);
  const uint32_t destinations =
      configLogDestinations(kind) | (kind == ERROR_MESSAGE ? QX_LOG_TO_FILE : 0);
  const Line line(function, level, message, form);
  line.showToCallbacks();
  if (!writePieces(line.text(), destinations, width)) return QX_LOG_FILE_FAILED;
  if (!(destinations & QX_LOG_TO_MEMORY) || addToMemoryLog(line.text())) return QX_LOG_DONE;

  writeLogFileLine("!!!!! UNABLE TO ACQUIRE MEMORY FOR LOG !!!", width);
  writeLogFileLine(line.text(), width);
  return QX_LOG_NO_MEMORY;
}

QX_THREAD_LOCAL HeldLines* heldLines = nullptr;

QX_PRINTF(4, 0)
int32_t logFormatted(const char* caller, const char* function, uint16_t level, const char* format,
                     va_list arguments) {
  if (!format || !*format) return QX_LOG_BAD_ARGUMENT;
  if (heldLines && !isReady()) {
    if (logKindOf(level) != ERROR_MESSAGE && logKindOf(level) != WARNING_MESSAGE)
      return QX_LOG_NOT_READY;
    char held[kLongestWholeMessage + 1] = {};
    std::vsnprintf(held, sizeof held, format, arguments);
    heldLines->keep(function, level, held);
    return QX_LOG_NOT_READY;
  }
  RepeatedLines* const repeats = repeatedLines();
  if (repeats && repeats->isRepeat(format, level)) return QX_LOG_DONE;
  // A long message earns its warning even when its own level is off.
  char buffer[kLongestWholeMessage + 2] = {};
  if (isLogged(level) || isLogged(QX_LOG_WARNING)) {
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
  }
  std::string_view message = buffer;
  if (repeats) repeats->keepFirstText(message);
  if (message.size() > kLongestWholeMessage) {
    QXI_LogMessage(caller, QX_LOG_WARNING, "NEXT LOG MESSAGE WAS TRUNCATED", LineForm::Full);
    message = message.substr(0, kCutMessage);
  }
  return QXI_LogMessage(function, level, message, LineForm::Full);
}

bool isKnown(QX_LOG_KIND kind) { return static_cast<uint32_t>(kind) < QX_LOG_KIND_COUNT; }

QX_THREAD_LOCAL RepeatedLines* outermostRepeats = nullptr;

}  // namespace

HeldLines::HeldLines() noexcept {
  if (!heldLines) heldLines = this;
}

HeldLines::~HeldLines() {
  if (heldLines == this) heldLines = nullptr;
}

void HeldLines::keep(const char* function, uint16_t level, std::string_view message) noexcept {
  if (count_ == kMostLines) return;
  Held& line = lines_[count_++];
  line.level = level;
  QXI_StrCopy(line.function, function ? std::string_view(function) : std::string_view());
  QXI_StrCopy(line.text, message.substr(0, kLongestText));
}

void HeldLines::logHeldLines() noexcept {
  if (heldLines == this) heldLines = nullptr;
  for (const Held& line : std::span(lines_, count_)) {
    if (!isLogged(line.level)) continue;
    QXI_LogMessage(line.function[0] ? line.function : nullptr, line.level, line.text,
                   LineForm::Full);
  }
  count_ = 0;
}

RepeatedLines::RepeatedLines() noexcept : isOutermost_(outermostRepeats == nullptr) {
  if (isOutermost_) outermostRepeats = this;
}

RepeatedLines::~RepeatedLines() {
  if (!isOutermost_) return;
  outermostRepeats = nullptr;
  for (const Format& kept : std::span(formats_, count_)) {
    if (kept.more == 0) continue;
    QXlog(kept.level, "%u more like this in the same message: %s", kept.more, kept.firstText);
  }
}

bool RepeatedLines::isRepeat(const char* format, uint16_t level) noexcept {
  // Traces are asked for, and may show every element.
  const QX_LOG_KIND kind = logKindOf(level);
  if (kind != ERROR_MESSAGE && kind != WARNING_MESSAGE && kind != INFO_MESSAGE) return false;
  for (Format& kept : std::span(formats_, count_)) {
    if (kept.format != format) continue;
    ++kept.more;
    return true;
  }
  // Beyond the table every line is logged: each new format is new information.
  if (count_ < kMostFormats) {
    newest_ = &formats_[count_++];
    *newest_ = {format, level, 0, {}};
  }
  return false;
}

void RepeatedLines::keepFirstText(std::string_view text) noexcept {
  if (newest_) QXI_StrCopy(std::exchange(newest_, nullptr)->firstText, text);
}

RepeatedLines* repeatedLines() noexcept { return outermostRepeats; }

int32_t QXlog_Continuation(uint16_t level, std::string_view text) noexcept {
  return QXI_LogMessage(nullptr, level, text, LineForm::Continuation);
}

void resetLog() noexcept {
  QXI_CloseLogFile();
  forgetMemoryLog();
  lineCallback = nullptr;
  recordCallback = nullptr;
  fileSizeUnchecked = true;
}

void QXI_OpenLogFileEarly() noexcept {
  if (isReady()) openLogFile(checkSettings());
}

void setLogReady(bool ready) noexcept { readyFlag = ready ? kReadyMark : 0; }

QXStatus logFailure(const char* function, QXStatus status, std::string_view what) noexcept {
  QXlog_Function(function, QX_LOG_ERROR, "%.*s: %s", QX_TEXT_PARTS(what), QX_Error_Message(status));
  return status;
}

}  // namespace quexon

using namespace quexon;

int32_t QX_CDECL QXlog(uint16_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = logFormatted("QXlog", nullptr, level, format, arguments);
  va_end(arguments);
  return result;
}

int32_t QX_CDECL QXlog_Function(const char* function, uint16_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t result = logFormatted("QXlog_Function", function, level, format, arguments);
  va_end(arguments);
  return result;
}

void QX_CALL QX_Set_Log_Prefix(const char* prefix) {
  const Lock lock(S.logSemaphore);
  QXI_StrCopy(logPrefix.text, trimLeft(textOrEmpty(prefix), " \t\r\n"));
}

QXStatus QX_CALL QX_Get_Log_Destination(QX_LOG_KIND kind, uint32_t* destinations) {
  return exported([&] {
    if (!destinations) return QX_ERR_NULL_PARAMETER;
    *destinations = isKnown(kind) ? configLogDestinations(kind) : 0;
    return isKnown(kind) ? QX_OK : QX_ERR_ENUM_VALUE;
  });
}

QXStatus QX_CALL QX_Set_Log_Destination(QX_LOG_KIND kind, uint32_t destinations) {
  return exported([&] {
    if (!isKnown(kind)) return QX_ERR_ENUM_VALUE;
    if (kind == ERROR_MESSAGE) destinations |= QX_LOG_TO_FILE;
    detail::storeSlot(detail::configBlock->logDestinations[kind], destinations);
    return QX_OK;
  });
}

void QX_CALL QX_Register_MemoryLog_Function(QXLogLineFn function) {
  if (isInitialized()) lineCallback = function;
}

void QX_CALL QX_Register_Enhanced_MemoryLog_Function(QXLogRecordFn function) {
  if (isInitialized()) recordCallback = function;
}

#include "foundation/log/log_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "platform/file.h"

namespace quexon {
namespace {

/// Stands at the start of the line that is written next.
constexpr uint8_t kSentinel = 4;
constexpr std::string_view kLineEnd = "\r\n";
constexpr int32_t kMostLogFiles = 100;
constexpr size_t kCauseSize = 128;
/// The errno value for a configured path that does not fit.
constexpr int kNameTooLong = ENAMETOOLONG;

/// The log file and its backups: halvo.log has halvo.L01, the oldest, halvo.L02 and so on.
class LogPaths {
 public:
  /// False when LOG_FILE is too long.
  bool read() {
    const bool fits = QXI_StrCopy(log_, ConfigTexts()[LOG_FILE]);
    platform::useNativeSeparators(log_);
    return fits;
  }

  const char* log() const { return log_; }

  /// False when the log file is still in its place.
  bool moveLogIntoBackups() const {
    // A log that goes to a device, such as /dev/null, is written there as it is: renaming the
    // device would take it from every other program.
    if (!platform::QXI_FileExists(log()) || platform::isDevice(log())) return true;
    const int kept = std::clamp(configInt(NUM_HISTORICAL_LOG_FILES), 2, kMostLogFiles) - 1;
    int target = closeGaps(kept);
    if (target > kept) {
      platform::removeFile(backup(1).data());
      target = closeGaps(kept);
    }
    return target <= kept && platform::renameFile(log(), backup(target).data());
  }

 private:
  using BackupPath = std::array<char, kPathSize + sizeof ".L01">;

  BackupPath backup(int number) const {
    std::string_view stem = log();
    stem.remove_suffix(QXI_SplitPath(stem).extension.size());
    BackupPath path;
    QXI_Snprintf(path.data(), path.size(), "%.*s.L%2.2d", QX_TEXT_PARTS(stem), number);
    return path;
  }

  /// Renumbers the backups from 1 on, and answers the number after the last.
  int closeGaps(int kept) const {
    int next = 1;
    for (int number = 1; number <= kept; ++number) {
      const auto path = backup(number);
      if (!platform::QXI_FileExists(path.data())) continue;
      const bool moved = number != next && platform::renameFile(path.data(), backup(next).data());
      next = (moved ? next : number) + 1;
    }
    return next;
  }

  char log_[kPathSize] = {};
};

/// Guarded by S.logSemaphore.
class LogFile {
 public:
  bool isOpen() const { return file_.isOpen(); }
  void close() { file_.close(); }

  /// Before another file, or another start of the library, which may fail anew and say so.
  void end() {
    close();
    hasComplained_ = false;
  }

  void open(size_t width) {
    lineSize_ = width + kLineEnd.size();
    if (!isOpen()) start();
  }

  bool write(std::string_view text, size_t width) {
    lineSize_ = width + kLineEnd.size();
    if ((!isOpen() || full_) && !start()) return false;
    const std::optional<uint64_t> place = findPlace();
    if (!place) return false;

    std::array<uint8_t, kLongestLogLine + kLineEnd.size() + sizeof kSentinel> line;
    std::fill(copyBytes(line.data(), asBytes(text.substr(0, width))), &line[width], ' ');
    *copyBytes(&line[width], asBytes(kLineEnd)) = kSentinel;
    const bool isLast = lineIndex_ >= configInt(LOG_FILE_SIZE) - 1;
    if (!file_.writeAt(*place, {line.data(), lineSize_ + (isLast ? 0 : sizeof kSentinel)})) {
      std::fputs("Error writing to log file\n", stdout);
      return false;
    }
    ++lineIndex_;
    full_ = isLast;
    return !isLast || configBool(LOG_FILE_BACKUP) || writeSentinelAtStart();
  }

 private:
  bool start() {
    lineIndex_ = 0;
    full_ = false;
    const bool backup = configBool(LOG_FILE_BACKUP);
    if (isOpen() && !backup) return true;

    close();
    LogPaths paths;
    if (!paths.read()) return cannotOpen(paths.log(), kNameTooLong);
    if (backup && !paths.moveLogIntoBackups()) return false;
    // The log holds patient data: it is the user's alone, and a link planted in its place must not
    // choose the file that it overwrites.
    if (!file_.open(paths.log(), platform::OpenMode::CreateSecret)) {
      return cannotOpen(paths.log(), platform::lastError());
    }
    hasComplained_ = false;
    if (configBool(BLANK_FILL_LOG_FILE) && !fillWithBlankLines()) close();
    return isOpen();
  }

  /// Every line tries again, but only the first failure of a run says so.
  bool cannotOpen(const char* path, int error) {
    if (!std::exchange(hasComplained_, true)) sayCannotOpen("log file", path, error);
    return false;
  }

  /// Real zeros, not a hole: the log then has its room when the disk fills up.
  bool fillWithBlankLines() const {
    static constexpr std::array<uint8_t, 4096> kZeros{};
    const uint64_t size = uint64_t{lineSize_} * std::max(configInt(LOG_FILE_SIZE), 1);
    for (uint64_t at = 0; at < size; at += kZeros.size()) {
      const auto count = static_cast<size_t>(std::min<uint64_t>(size - at, kZeros.size()));
      if (!file_.writeAt(at, {kZeros.data(), count})) return false;
    }
    return writeSentinelAtStart();
  }

  bool writeSentinelAtStart() const { return file_.writeAt(0, {&kSentinel, sizeof kSentinel}); }

  /// The sentinel is where we left it, unless another process has written to the file.
  std::optional<uint64_t> findPlace() const {
    const uint64_t start = uint64_t{lineSize_} * lineIndex_;
    bool wrapped = false;
    for (uint64_t at = start; !wrapped || at != start;) {
      std::array<uint8_t, kLongestLogLine + kLineEnd.size()> line;
      const std::optional<size_t> count = file_.readAt(at, {line.data(), lineSize_});
      if (!count) return std::nullopt;
      if (*count == lineSize_) {
        if (line[0] == kSentinel || line[0] == 0) return at;
        at += lineSize_;
        continue;
      }
      if ((*count == 1 && line[0] == kSentinel) || (*count == 0 && at == 0)) return at;
      if (wrapped) return 0;
      wrapped = true;
      at = 0;
    }
    std::printf("writing over log at line: %d\n", lineIndex_);
    return start;
  }

  platform::File file_;
  size_t lineSize_ = 0;
  int32_t lineIndex_ = 0;
  bool full_ = false;
  bool hasComplained_ = false;
};

/// Never destroyed: other threads and exit handlers may log while the process ends.
constinit union LogFileHolder {
  constexpr LogFileHolder() : file() {}
  ~LogFileHolder() {}
  LogFile file;
} holder;

}  // namespace

void sayCannotOpen(const char* what, const char* path, int error) noexcept {
  if (platform::isLinkRefused(error)) {
    std::fprintf(stderr,
                 "Quexon cannot open the %s %s: it is a symbolic link, which is never followed\n",
                 what, path);
    return;
  }
  char cause[kCauseSize];
  std::fprintf(stderr, "Quexon cannot open the %s %s: %s\n", what, path,
               platform::describeError(error, cause));
}

bool writeLogFileLine(std::string_view text, size_t width) noexcept {
  const Lock lock(S.logSemaphore);
  return holder.file.write(text, width);
}

void openLogFile(size_t width) noexcept {
  const Lock lock(S.logSemaphore);
  holder.file.open(width);
}

void QXI_CloseLogFile() noexcept {
  const Lock lock(S.logSemaphore);
  holder.file.end();
}

bool isLogFileStarted() noexcept {
  const Lock lock(S.logSemaphore);
  return holder.file.isOpen();
}

}  // namespace quexon

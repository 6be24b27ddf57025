// Files. Paths are byte strings, used as given; other processes may use a file at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace quexon::platform {

enum class OpenMode {
  Read,           ///< an existing file, for reading
  Update,         ///< an existing file, for reading and writing
  Create,         ///< created or emptied, for reading and writing
  CreateOutput,   ///< created or emptied, for writing only; may be a device or a pipe
  CreateSecret,   ///< created or emptied, for reading and writing, and closed to other users;
                  ///< never through a link, and never a file that another user owns or links to
  CreatePrivate,  ///< a new file that only this user can open; fails when the name is taken
  UpdatePrivate,  ///< as Update, but only a regular file of this user, and never through a link
};

/// An open file without buffering. After a failure, lastError() tells why.
class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
  File& operator=(File&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~File() { close(); }

  /// Closes the file that was open before.
  [[nodiscard]] bool open(const char* path, OpenMode mode) noexcept;
  bool isOpen() const { return handle_ != kClosed; }

  /// False when written data may be lost. The file is closed either way.
  bool close() noexcept;

  /// The number of bytes read, which is short only at the end of the file.
  std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> target) const noexcept;
  [[nodiscard]] bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) const noexcept;

  /// These go on where the last of them ended. Do not mix them with readAt and writeAt.
  std::optional<size_t> read(std::span<uint8_t> target) const noexcept;
  [[nodiscard]] bool write(std::span<const uint8_t> bytes) const noexcept;

  std::optional<uint64_t> size() const noexcept;

  /// Cuts the file, or extends it with zero bytes.
  [[nodiscard]] bool resize(uint64_t size) const noexcept;

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
};

/// True for a file or a directory, whatever its access rights.
bool QXI_FileExists(const char* path) noexcept;
/// True when the path itself (not what a link there names) is a device, such as /dev/null or NUL.
bool isDevice(const char* path) noexcept;
bool removeFile(const char* path) noexcept;

/// Replaces a file that has the new name.
bool renameFile(const char* from, const char* to) noexcept;

/// The errno value of this thread's last failed file operation. Ask before any other call.
int lastError() noexcept;

/// Whether the error is that of OpenMode::CreateSecret on a symbolic link.
bool isLinkRefused(int error) noexcept;

/// Whether the error is that of OpenMode::CreatePrivate on a name that is taken.
bool isNameTaken(int error) noexcept;

/// The system's own words for an errno value; they lie in `buffer` or are constant.
const char* describeError(int error, std::span<char> buffer) noexcept;

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
inline constexpr char kPathListSeparator = ';';
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr char kPathListSeparator = ':';
inline constexpr char kLineEnd[] = "\n";
#endif

/// The length of the drive ("C:") that the path begins with; 0 where there are no drives.
size_t driveLength(std::string_view path) noexcept;

/// Configuration files may be written with backslashes; this turns them into the system's
/// separator.
void useNativeSeparators(std::span<char> path) noexcept;

/// Stores the working directory, NUL-terminated; false when it is unknown or does not fit.
bool workingDirectory(std::span<char> buffer) noexcept;

}  // namespace quexon::platform

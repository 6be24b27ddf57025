#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/retry.h"

namespace quexon::platform {
namespace {

static_assert(sizeof(off_t) == sizeof(uint64_t));

constexpr mode_t kPrivateRights = S_IRUSR | S_IWUSR;
constexpr mode_t kUsualRights = kPrivateRights | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int flagsOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::Update: return O_RDWR;
    case OpenMode::Create: return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::CreateOutput: return O_WRONLY | O_CREAT | O_TRUNC;
    // Emptied only once it is known to be ours: see takeAsSecret.
    case OpenMode::CreateSecret: return O_RDWR | O_CREAT | O_NOFOLLOW;
    case OpenMode::CreatePrivate: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::UpdatePrivate: return O_RDWR | O_NOFOLLOW;
  }
  return O_RDONLY;
}

int descriptorOf(intptr_t handle) { return static_cast<int>(handle); }

bool isOwnRegularFile(int descriptor) {
  struct stat facts {};
  return fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid();
}

/// Empties a secret file that may have been there before, and closes it to other users. Refuses,
/// with an errno value, what another user could read or choose: a file of another user, a second
/// name of a file (a hard link planted at the place), a pipe or a socket. A link itself never gets
/// here, since the file is opened without following one. A device such as /dev/null is taken as
/// it is.
int takeAsSecret(int descriptor) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) return errno;
  if (S_ISCHR(facts.st_mode)) return 0;
  if (!S_ISREG(facts.st_mode) || facts.st_uid != geteuid()) return EACCES;
  if (facts.st_nlink > 1) return EMLINK;
  if (uninterrupted([&] { return ftruncate(descriptor, 0); }) != 0) return errno;
  return fchmod(descriptor, kPrivateRights) == 0 ? 0 : errno;
}

/// Calls step(bytes done so far) until `size` bytes are done or a step does none.
template <class Step>
std::optional<size_t> transfer(size_t size, Step step) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = uninterrupted([&] { return step(done); });
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  return done;
}

}  // namespace

bool File::open(const char* path, OpenMode mode) noexcept {
  close();
  const bool ownerOnly = mode == OpenMode::CreatePrivate || mode == OpenMode::CreateSecret;
  const mode_t rights = ownerOnly ? kPrivateRights : kUsualRights;
  handle_ = uninterrupted([&] { return ::open(path, flagsOf(mode) | O_CLOEXEC, rights); });
  if (isOpen() && mode == OpenMode::UpdatePrivate && !isOwnRegularFile(descriptorOf(handle_))) {
    close();
    errno = EACCES;
  }
  if (isOpen() && mode == OpenMode::CreateSecret) {
    if (const int refusal = takeAsSecret(descriptorOf(handle_)); refusal != 0) {
      close();
      errno = refusal;
    }
  }
  return isOpen();
}

bool File::close() noexcept {
  // The descriptor is gone even when the call is interrupted, so it is never repeated.
  return !isOpen() || ::close(descriptorOf(std::exchange(handle_, kClosed))) == 0;
}

std::optional<size_t> File::readAt(uint64_t offset, std::span<uint8_t> target) const noexcept {
  return transfer(target.size(), [&](size_t done) {
    return pread(descriptorOf(handle_), &target[done], target.size() - done, offset + done);
  });
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> bytes) const noexcept {
  return bytes.size() == transfer(bytes.size(), [&](size_t done) {
           return pwrite(descriptorOf(handle_), &bytes[done], bytes.size() - done, offset + done);
         });
}

std::optional<size_t> File::read(std::span<uint8_t> target) const noexcept {
  return transfer(target.size(), [&](size_t done) {
    return ::read(descriptorOf(handle_), &target[done], target.size() - done);
  });
}

bool File::write(std::span<const uint8_t> bytes) const noexcept {
  return bytes.size() == transfer(bytes.size(), [&](size_t done) {
           return ::write(descriptorOf(handle_), &bytes[done], bytes.size() - done);
         });
}

std::optional<uint64_t> File::size() const noexcept {
  struct stat facts {};
  if (fstat(descriptorOf(handle_), &facts) != 0) return std::nullopt;
  return static_cast<uint64_t>(facts.st_size);
}

bool File::resize(uint64_t size) const noexcept {
  return uninterrupted([&] { return ftruncate(descriptorOf(handle_), size); }) == 0;
}

bool QXI_FileExists(const char* path) noexcept { return access(path, F_OK) == 0; }

bool isDevice(const char* path) noexcept {
  struct stat facts {};
  return lstat(path, &facts) == 0 && (S_ISCHR(facts.st_mode) || S_ISBLK(facts.st_mode));
}

bool removeFile(const char* path) noexcept { return unlink(path) == 0; }

bool renameFile(const char* from, const char* to) noexcept { return std::rename(from, to) == 0; }

int lastError() noexcept { return errno; }

bool isNameTaken(int error) noexcept { return error == EEXIST; }

bool isLinkRefused(int error) noexcept { return error == ELOOP; }

const char* describeError(int error, std::span<char> buffer) noexcept {
  return strerror_r(error, buffer.data(), buffer.size());
}

size_t driveLength(std::string_view) noexcept { return 0; }

void useNativeSeparators(std::span<char> path) noexcept {
  std::replace(path.begin(), path.end(), '\\', kPathSeparator);
}

bool workingDirectory(std::span<char> buffer) noexcept {
  return getcwd(buffer.data(), buffer.size()) != nullptr;
}

}  // namespace quexon::platform

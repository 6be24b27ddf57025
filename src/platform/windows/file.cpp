#include "platform/file.h"

// windows.h comes first: the other system headers need its types.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quexon::platform {
namespace {

// Other processes may read, write, rename and delete a file that we hold open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Full access for one user and no one else, not even through inherited entries.
constexpr char kUserOnly[] = "D:P(A;;FA;;;%s)";

/// One call moves at most this much, which a DWORD holds.
constexpr size_t kLargestTransfer = size_t{1} << 30;

struct ErrorRow {
  DWORD system;
  int portable;
};

/// The errno values that the library reports for the system's file errors; any other is EIO.
constexpr ErrorRow kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NEGATIVE_SEEK, EINVAL},
};

/// Keeps the system's last error as an errno value, and answers `result`.
template <class Result>
Result failed(Result result) {
  const DWORD error = GetLastError();
  const auto* row = std::ranges::find(kErrors, error, &ErrorRow::system);
  errno = row != std::end(kErrors) ? row->portable : EIO;
  return result;
}

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

struct Disposition {
  DWORD access;
  DWORD creation;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
};

Disposition dispositionOf(OpenMode mode) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  switch (mode) {
    case OpenMode::Read: return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::Update: return {kReadWrite, OPEN_EXISTING};
    case OpenMode::Create: return {kReadWrite, CREATE_ALWAYS};
    case OpenMode::CreateOutput: return {GENERIC_WRITE, CREATE_ALWAYS};
    // Emptied only once it is known to be ours: see takeAsSecret.
    case OpenMode::CreateSecret: return {kReadWrite, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT};
    case OpenMode::CreatePrivate: return {kReadWrite, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT};
    case OpenMode::UpdatePrivate: return {kReadWrite, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

struct LocalFreer {
  void operator()(void* block) const { LocalFree(block); }
};

/// The user whom the calling thread acts for; empty when it cannot be told.
std::unique_ptr<uint8_t[]> currentUser() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return nullptr;
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto user = std::make_unique_for_overwrite<uint8_t[]>(size);
  const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.get(), size, &size);
  CloseHandle(token);
  return got ? std::move(user) : nullptr;
}

/// A security descriptor that lets only the calling user in.
std::unique_ptr<void, LocalFreer> userOnlyDescriptor() {
  const auto user = currentUser();
  char* sid = nullptr;
  if (!user || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) {
    return nullptr;
  }
  const std::unique_ptr<char, LocalFreer> sidHolder(sid);
  constexpr size_t kLongestSid = 184;
  char text[sizeof kUserOnly + kLongestSid];
  std::snprintf(text, sizeof text, kUserOnly, sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor, nullptr);
  return std::unique_ptr<void, LocalFreer>(descriptor);
}

bool isOwnRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION facts{};
  constexpr DWORD kNotRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (!GetFileInformationByHandle(file, &facts) || (facts.dwFileAttributes & kNotRegular) != 0) {
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFreer> holder(descriptor);
  const auto user = currentUser();
  return user && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid);
}

/// Empties a secret file that may have been there before, and gives it a DACL for this user alone
/// when it is the user's own. Refuses, with an errno value, what a planted name could redirect: a
/// link or other reparse point (opened as itself, not followed) and a second name of a file. A
/// device such as NUL is taken as it is.
int takeAsSecret(HANDLE file, void* descriptor) {
  if (GetFileType(file) == FILE_TYPE_CHAR) return 0;
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!GetFileInformationByHandle(file, &facts)) return EACCES;
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
  if (facts.nNumberOfLinks > 1) return EMLINK;
  FILE_END_OF_FILE_INFO end{};
  if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return EIO;
  // The system's own rights keep other users from a file that is not theirs; the DACL narrows
  // those of a file that is ours.
  if (isOwnRegularFile(file)) {
    PACL acl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    SetSecurityInfo(file, SE_FILE_OBJECT,
                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, acl, nullptr);
  }
  return 0;
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

/// Calls step(bytes done so far, bytes to do in this call, out count) until `size` bytes are done
/// or a step does none.
template <class Step>
std::optional<size_t> transfer(size_t size, Step step) {
  size_t done = 0;
  while (done < size) {
    DWORD count = 0;
    const auto piece = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    if (!step(done, piece, count)) {
      // Reading at or beyond the end is an end, not a failure.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return failed(std::nullopt);
    }
    if (count == 0) break;
    done += count;
  }
  return done;
}

}  // namespace

bool File::open(const char* path, OpenMode mode) noexcept {
  close();
  const Disposition disposition = dispositionOf(mode);
  const bool ownerOnly = mode == OpenMode::CreatePrivate || mode == OpenMode::CreateSecret;
  const auto descriptor = ownerOnly ? userOnlyDescriptor() : nullptr;
  if (ownerOnly && !descriptor) return failed(false);
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
  const HANDLE file = CreateFileA(path, disposition.access, kShareAll, &security,
                                  disposition.creation, disposition.flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(false);
  handle_ = reinterpret_cast<intptr_t>(file);
  if (mode == OpenMode::UpdatePrivate && !isOwnRegularFile(file)) {
    close();
    errno = EACCES;
    return false;
  }
  if (mode == OpenMode::CreateSecret) {
    if (const int refusal = takeAsSecret(file, descriptor.get()); refusal != 0) {
      close();
      errno = refusal;
      return false;
    }
  }
  return true;
}

bool File::close() noexcept {
  return !isOpen() || CloseHandle(handleOf(std::exchange(handle_, kClosed))) || failed(false);
}

std::optional<size_t> File::readAt(uint64_t offset, std::span<uint8_t> target) const noexcept {
  return transfer(target.size(), [&](size_t done, DWORD piece, DWORD& count) {
    OVERLAPPED position = at(offset + done);
    return ReadFile(handleOf(handle_), &target[done], piece, &count, &position) != 0;
  });
}

bool File::writeAt(uint64_t offset, std::span<const uint8_t> bytes) const noexcept {
  return bytes.size() == transfer(bytes.size(), [&](size_t done, DWORD piece, DWORD& count) {
           OVERLAPPED position = at(offset + done);
           return WriteFile(handleOf(handle_), &bytes[done], piece, &count, &position) != 0;
         });
}

std::optional<size_t> File::read(std::span<uint8_t> target) const noexcept {
  return transfer(target.size(), [&](size_t done, DWORD piece, DWORD& count) {
    return ReadFile(handleOf(handle_), &target[done], piece, &count, nullptr) != 0;
  });
}

bool File::write(std::span<const uint8_t> bytes) const noexcept {
  return bytes.size() == transfer(bytes.size(), [&](size_t done, DWORD piece, DWORD& count) {
           return WriteFile(handleOf(handle_), &bytes[done], piece, &count, nullptr) != 0;
         });
}

std::optional<uint64_t> File::size() const noexcept {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(handle_), &size)) return failed(std::nullopt);
  return static_cast<uint64_t>(size.QuadPart);
}

bool File::resize(uint64_t size) const noexcept {
  // Unlike SetEndOfFile, this leaves the file pointer where it is.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end) ||
         failed(false);
}

bool QXI_FileExists(const char* path) noexcept {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool isDevice(const char* path) noexcept {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool isCharacterDevice = GetFileType(handle) == FILE_TYPE_CHAR;
  CloseHandle(handle);
  return isCharacterDevice;
}

bool removeFile(const char* path) noexcept { return DeleteFileA(path) || failed(false); }

bool renameFile(const char* from, const char* to) noexcept {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) || failed(false);
}

int lastError() noexcept { return errno; }

bool isNameTaken(int error) noexcept { return error == EEXIST; }

bool isLinkRefused(int error) noexcept { return error == ELOOP; }

const char* describeError(int error, std::span<char> buffer) noexcept {
  if (strerror_s(buffer.data(), buffer.size(), error) != 0) return "Unknown error";
  return buffer.data();
}

size_t driveLength(std::string_view path) noexcept {
  const bool isLetter = path.size() >= 2 &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return isLetter && path[1] == ':' ? 2 : 0;
}

void useNativeSeparators(std::span<char> path) noexcept {
  std::replace(path.begin(), path.end(), '/', kPathSeparator);
}

bool workingDirectory(std::span<char> buffer) noexcept {
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  return length > 0 && length < buffer.size();
}

}  // namespace quexon::platform

#include "platform/process.h"

// windows.h comes first: the other system headers need its types.
#include <windows.h>

#include <bcrypt.h>

#include <cstdlib>

namespace quexon::platform {

const char* environmentVariable(const char* name) noexcept { return std::getenv(name); }

uint32_t processId() noexcept { return GetCurrentProcessId(); }

bool fillRandom(std::span<uint8_t> target) noexcept {
  while (!target.empty()) {
    const auto count = static_cast<ULONG>(std::min<size_t>(target.size(), MAXDWORD));
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, target.data(), count, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    target = target.subspan(count);
  }
  return true;
}

// The system maps fresh pages as they are touched and offers no advice that would help here.
void adviseBulkUse(void*, size_t) noexcept {}

void prepareForWriting(std::span<uint8_t>) noexcept {}

// The heap of Windows gives back the pages of free blocks by itself.
void returnFreeMemory() noexcept {}

bool Module::load(const char* fileName) noexcept {
  unload();
  // The working directory is left out of the search, so that no file there is loaded in its place.
  handle_ = LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!handle_) return false;
  HMODULE pinned = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, fileName, &pinned);
  return true;
}

void Module::unload() noexcept {
  if (handle_) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

Module::AnyFunction Module::address(const char* name) const noexcept {
  return handle_
             ? reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(handle_), name))
             : nullptr;
}

}  // namespace quexon::platform

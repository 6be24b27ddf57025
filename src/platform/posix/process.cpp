#include "platform/process.h"

#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/retry.h"

namespace quexon::platform {

const char* environmentVariable(const char* name) noexcept { return std::getenv(name); }

uint32_t processId() noexcept { return static_cast<uint32_t>(getpid()); }

bool fillRandom(std::span<uint8_t> target) noexcept {
  while (!target.empty()) {
    const ssize_t count = uninterrupted([&] { return getrandom(target.data(), target.size(), 0); });
    if (count <= 0) return false;
    target = target.subspan(static_cast<size_t>(count));
  }
  return true;
}

void adviseBulkUse(void* block, size_t size) noexcept {
  // Filling fresh memory costs mostly page faults, and a huge page saves 511 of 512.
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t lead = -reinterpret_cast<uintptr_t>(block) % kHugePage;
  if (size < lead + kHugePage) return;
  madvise(static_cast<char*>(block) + lead, (size - lead) / kHugePage * kHugePage, MADV_HUGEPAGE);
}

void prepareForWriting([[maybe_unused]] std::span<uint8_t> bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t kLeastWorthACall = size_t{256} << 10;
  if (bytes.size() < kLeastWorthACall) return;
  const auto page = static_cast<size_t>(getpagesize());
  const size_t lead = -reinterpret_cast<uintptr_t>(bytes.data()) % page;
  madvise(bytes.data() + lead, (bytes.size() - lead) / page * page, MADV_POPULATE_WRITE);
#endif
}

bool Module::load(const char* fileName) noexcept {
  unload();
  handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  return isLoaded();
}

void Module::unload() noexcept {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

Module::AnyFunction Module::address(const char* name) const noexcept {
  return handle_ ? reinterpret_cast<AnyFunction>(dlsym(handle_, name)) : nullptr;
}

// glibc keeps what is freed in each thread's arena until it is asked to give it back.
void returnFreeMemory() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace quexon::platform

// What the process as a whole has: environment, random numbers, memory advice and modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace quexon::platform {

/// The value of the variable, or null when it does not exist. Copy what is to be kept.
const char* environmentVariable(const char* name) noexcept;

uint32_t processId() noexcept;

/// Unpredictable bytes from the operating system.
[[nodiscard]] bool fillRandom(std::span<uint8_t> target) noexcept;

/// Says that a large block of the heap is about to be written from end to end.
void adviseBulkUse(void* block, size_t size) noexcept;

/// The printf format that makes a shared library's file name of its name and major version.
#if defined(_WIN32)
inline constexpr char kVersionedModuleFormat[] = "%s%d.dll";
#else
inline constexpr char kVersionedModuleFormat[] = "lib%s.so.%d";
#endif

/// Says that all these bytes are written next, so that fresh pages can be mapped in one go.
void prepareForWriting(std::span<uint8_t> bytes) noexcept;

/// Hands the heap's free memory back to the system, where the heap keeps it otherwise: memory that
/// many small blocks took stays with the process after they are freed.
void returnFreeMemory() noexcept;

/// A shared library loaded at run time, and released with this object. Its code and data stay
/// mapped until the process ends: a library such as ICU keeps caches that only a cleanup call of
/// its own frees, which would also clear them under any other user of it in the process, and a
/// library unmapped without that call loses them. Loading it again finds it still there.
class Module {
 public:
  Module() = default;
  Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Module& operator=(Module&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Module() { unload(); }

  /// Looks for the file where the system looks for libraries.
  [[nodiscard]] bool load(const char* fileName) noexcept;
  void unload() noexcept;
  bool isLoaded() const { return handle_ != nullptr; }

  /// Points `function` at the module's export of that name; false when there is none.
  template <class Function>
  bool bind(Function*& function, const char* name) const noexcept {
    function = reinterpret_cast<Function*>(address(name));
    return function != nullptr;
  }

 private:
  using AnyFunction = void (*)();
  AnyFunction address(const char* name) const noexcept;

  void* handle_ = nullptr;
};

}  // namespace quexon::platform

// Reading the settings. Any thread may read at any time; while the library has no configuration,
// every key reads as its default and every kind of log message is off.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "foundation/lock.h"
#include "foundation/memory/containers.h"
#include "quexon/config.h"

namespace quexon {

namespace detail {
/// The block in use, never null. Only the lifecycle calls replace it.
extern constinit ConfigBlock* configBlock;

inline std::atomic<bool> largeValuesGoToFile{false};

/// The slots are plain words of the public ConfigBlock, which a set call may write at any time.
template <class Word>
Word loadSlot(Word& slot) {
  return std::atomic_ref(slot).load(std::memory_order_relaxed);
}
template <class Word>
void storeSlot(Word& slot, Word value) {
  std::atomic_ref(slot).store(value, std::memory_order_relaxed);
}
}  // namespace detail

/// An application's own block is not range-checked: whoever uses a size guards against 0 or less.
inline bool configBool(QX_BOOL_KEY key) {
  return detail::loadSlot(detail::configBlock->bools[key]) != 0;
}
inline int32_t configInt(QX_INT_KEY key) {
  return detail::loadSlot(detail::configBlock->ints[key]);
}
inline int32_t configLong(QX_LONG_KEY key) {
  return detail::loadSlot(detail::configBlock->longs[key]);
}

/// The destination bits of one kind of log message, by its code in quexon/log.h.
inline uint32_t configLogDestinations(size_t kind) {
  return detail::loadSlot(detail::configBlock->logDestinations[kind]);
}

/// Stores a number without its key's rule: for the log, which writes its corrections back.
inline void storeConfigInt(QX_INT_KEY key, int32_t value) {
  detail::storeSlot(detail::configBlock->ints[key], value);
}

/// Whether LARGE_DATA_STORE names files. Every new object asks, so this takes no lock.
inline bool largeValuesGoToFile() {
  return detail::largeValuesGoToFile.load(std::memory_order_relaxed);
}

/// False only where an application's block leaves the text null.
inline bool hasConfigString(QX_STRING_KEY key) {
  return detail::loadSlot(detail::configBlock->strings[key]) != nullptr;
}

/// A copy of a text, empty when unset. It lies on the plain heap, so the log may ask under its
/// lock.
std::string configString(QX_STRING_KEY key);

/// Holds the texts still while it lives, to compare them without a copy. Its lock is the innermost
/// of all: do not log or take a buffer meanwhile.
class ConfigTexts {
 public:
  ConfigTexts();

  /// Never null.
  const char* operator[](QX_STRING_KEY key) const {
    const char* text = detail::configBlock->strings[key];
    return text ? text : "";
  }

 private:
  Lock lock_;
};

/// The applications profile as ConfigBlock::applications describes it, without the closing null.
/// It does not change until reset or release.
std::span<const char* const> applicationsProfile();

/// Whether ACCEPT_LIST_OF_APPLICATION_TITLES names exactly this title.
bool isOnAcceptList(std::string_view title);

}  // namespace quexon

/*
 * Loads ICU at run time, binds its versioned functions and lends out converters under a lock. A
 * thread is given one shelf for good, and an IcuSession holds that shelf's lock while it lives.
 * Loading and releasing take the locks of all shelves, so the function table cannot change under a
 * session. Converters are opened on first use and kept until release.
 */
#include "message/charset/icu.h"

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "platform/process.h"
#include "quexon/unicode.h"

namespace quexon {

/// An ICU converter serves one thread at a time. Threads are spread over several shelves, each with
/// converters of its own, so that they seldom wait for each other.
struct alignas(kCacheLineSize) ConverterShelf {
  struct Slot {
    UConverter* converter = nullptr;
    // Tells a slot not yet used from one whose converter failed to open, so that a failure is
    // neither repeated nor logged again.
    bool wasTried = false;
  };

  SyncObject lock;
  std::array<Slot, std::size(kDicomCharsets)> slots;
};

namespace {

/// Both the file's name and the names of its functions carry the major version.
constexpr int kOldestVersion = 49;
constexpr int kNewestVersion = 99;
constexpr size_t kNameSize = 64;
constexpr uint32_t kShelfCount = 16;

/// Changed only under the locks of all shelves.
struct Binding {
  constexpr Binding() : module() {}
  ~Binding() {}  // Another thread may still convert while the process ends.

  // A union member is not destroyed by itself, so the module stays loaded at process exit.
  union {
    platform::Module module;
  };
  IcuFunctions functions{};
  std::atomic<bool> isLoaded{false};
};

constinit Binding binding;
constinit std::array<ConverterShelf, kShelfCount> shelves;
constinit std::atomic<uint32_t> threadsSeen{0};
QX_THREAD_LOCAL ConverterShelf* ownShelf = nullptr;

ConverterShelf& shelfOfThisThread() {
  // The seventeenth thread counts as 16 and shares shelf 0 with the first.
  if (!ownShelf) ownShelf = &shelves[threadsSeen++ % kShelfCount];
  return *ownShelf;
}

struct AllShelvesLock {
  AllShelvesLock() {
    // The fixed order keeps two such holders from each waiting for a shelf that the other has.
    for (ConverterShelf& shelf : shelves) shelf.lock.lock();
  }
  ~AllShelvesLock() {
    for (ConverterShelf& shelf : shelves) shelf.lock.unlock();
  }
};

bool bindFunctions(const platform::Module& module, const char* fileName, int version) {
  const auto bind = [&](auto& function, const char* name) {
    char symbol[kNameSize];
    // For version 74 this gives ucnv_open_74.
    QXI_Snprintf(symbol, sizeof symbol, "%s_%d", name, version);
    if (module.bind(function, symbol)) return true;
    QXlog(QX_LOG_ERROR, "Fail to map call from %s, %s", fileName, symbol);
    return false;
  };
  IcuFunctions& icu = binding.functions;
  return bind(icu.ucnv_open, "ucnv_open") && bind(icu.ucnv_close, "ucnv_close") &&
         bind(icu.ucnv_toUChars, "ucnv_toUChars") && bind(icu.ucnv_fromUChars, "ucnv_fromUChars") &&
         bind(icu.u_errorName, "u_errorName") && bind(icu.ucnv_getSubstChars, "ucnv_getSubstChars");
}

}  // namespace

bool QXI_LoadUnicodeLibrary(const char* name) {
  const AllShelvesLock lock;
  if (binding.isLoaded) return true;
  char fileName[kNameSize];
  for (int version = kNewestVersion; version >= kOldestVersion; --version) {
    QXI_Snprintf(fileName, sizeof fileName, platform::kVersionedModuleFormat, name, version);
    platform::Module module;
    // A version that lacks one function is given up and the next older one is tried, which
    // overwrites the pointers bound so far.
    if (!module.load(fileName) || !bindFunctions(module, fileName, version)) continue;
    binding.module = std::move(module);
    binding.isLoaded = true;
    return true;
  }
  QXlog(QX_LOG_ERROR, "Fail to load shared library, %s", fileName);
  return false;
}

void QXI_ReleaseUnicodeLibrary() {
  const AllShelvesLock lock;
  if (!binding.isLoaded.exchange(false)) {
    QXlog(QX_LOG_ERROR, "ICU4C library not initialized");
    return;
  }
  for (ConverterShelf& shelf : shelves) {
    // Converters are closed while the module is still loaded, since ucnv_close is code inside it.
    // Clearing wasTried lets them open again after another load.
    for (ConverterShelf::Slot& slot : shelf.slots) {
      if (slot.converter) binding.functions.ucnv_close(slot.converter);
      slot = {};
    }
  }
  binding.functions = {};
  binding.module.unload();
}

// Relaxed order is enough for the flag alone; whoever calls the functions holds a session, whose
// lock orders the table.
bool QXI_UnicodeLibraryLoaded() { return binding.isLoaded.load(std::memory_order_relaxed); }

QXStatus checkUnicodeLibrary() {
  if (QXI_UnicodeLibraryLoaded()) return QX_OK;
  QXlog(QX_LOG_ERROR, "Unicode library not initialized");
  return QX_ERR_REQUEST_NOT_MET;
}

IcuSession::IcuSession() : shelf_(shelfOfThisThread()), lock_(shelf_.lock) {}

const IcuFunctions& IcuSession::icu() const { return binding.functions; }

UConverter* IcuSession::converterOf(const DicomCharset& charset) {
  // The index comes from the address, so the argument must be the table's own row and not a copy.
  ConverterShelf::Slot& slot = shelf_.slots[&charset - kDicomCharsets];
  if (std::exchange(slot.wasTried, true)) return slot.converter;
  UErrorCode status = 0;  // Some names are ambiguous aliases, and open with a warning.
  slot.converter = icu().ucnv_open(charset.converterName, &status);
  // The pointer decides, not the status, which may hold a mere warning.
  if (!slot.converter) {
    QXlog(QX_LOG_ERROR, "u_open return NULL converter for %s", charset.converterName);
  }
  return slot.converter;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Enable_Unicode_Conversion(int enable) {
  if (!enable) {
    // Switching off succeeds even when nothing was loaded; that case is only logged.
    QXI_ReleaseUnicodeLibrary();
    return QX_OK;
  }
  if (QXI_LoadUnicodeLibrary()) return QX_OK;
  QXlog(QX_LOG_ERROR, "Can't initialize Unicode library, check dependencies path");
  return QX_ERR_REQUEST_NOT_MET;
}

// Initialization, reset and release. No other call of the library runs meanwhile.
#include "foundation/application.h"
#include "foundation/config/block.h"
#include "foundation/config/loader.h"
#include "foundation/config/paths.h"
#include "foundation/config/settings_dump.h"
#include "foundation/dictionary/table.h"
#include "foundation/exported.h"
#include "foundation/fault_guard.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/memory/memory.h"
#include "foundation/registry.h"
#include "foundation/services.h"
#include "foundation/text.h"
#include "foundation/upcalls.h"
#include "foundation/version.h"
#include "platform/process.h"
#include "quexon/library.h"

namespace quexon {
namespace {

/// What the application gave to the initialization; a reset calls them again.
struct Sources {
  ConfigFunction config = nullptr;
  DictionaryFunction dictionary = nullptr;
};

Sources sources;

/// From QXI_ResetGlobals to QXI_FreeGlobals. After an initialization that found no usable
/// configuration they stand, with the log, although the library is not initialized.
bool globalsStand = false;

/// A debugging aid: the addresses of the global locks.
void QXI_SaveSemaphores() {
  constexpr size_t kLineSize = 80;
  platform::File file;
  if (!platform::environmentVariable("SAVE_SEMAPHORES")) return;
  if (!file.open("semaphores", platform::OpenMode::CreateOutput)) return;
  for (const NamedLock& named : namedLocks()) {
    char line[kLineSize];
    const size_t length = QXI_Snprintf(line, sizeof line, "%p %s\n",
                                       static_cast<const void*>(named.lock), named.name);
    if (!file.write(asBytes(line, length))) return;
  }
}

void QXI_ResetGlobals(MemoryMode mode) {
  startMemory(mode);
  resetLog();
  globalsStand = true;
  QXI_SaveSemaphores();
}

void QXI_FreeGlobals() {
  if (!std::exchange(globalsStand, false)) return;
  setLogReady(false);
  QXI_CloseLogFile();
  destroyLibraryStates();
  stopMemory();
}

/// Whatever the answer, some block is current afterwards.
QXStatus loadConfiguration() {
  if (!sources.config) return withoutExceptions(QXI_LoadConfiguration, QX_ERR_CONFIG_PARAMETER);
  ConfigBlock* block = sources.config();
  if (!block || !isOwnVersion(block->version)) {
    useDefaultConfig();
    return block ? QX_ERR_VERSION_MISMATCH : QX_ERR_CONFIG_PARAMETER;
  }
  useApplicationConfig(*block);
  setLogReady(true);
  return QX_OK;
}

QXStatus loadDictionary() {
  if (!sources.dictionary) return QXI_LoadDictionary();
  const DictionaryRecord* record = sources.dictionary();
  if (!record) return QX_ERR_DICTIONARY_FILE;
  if (!isOwnVersion(record->version)) return QX_ERR_VERSION_MISMATCH;
  useApplicationDictionary(record->chains);
  setConfigConstant(DICTIONARY_ACCESS, "MEM");
  return QX_OK;
}

void startCapture() {
  if (configBool(NETWORK_CAPTURE)) installBuiltInCapture();
}

void stopNetwork() {
  if (configBool(NETWORK_CAPTURE)) shutDownCapture();
  TL_Shutdown();
}

void releaseEchoApplication() {
  const int32_t id = echoApplicationId();
  if (id != kNoId) withoutExceptions([&] { return releaseApplication(id); });
}

QXStatus initialize(Sources given) {
  QXI_FreeGlobals();
  QXI_ResetGlobals(platform::environmentVariable("QX3_MALLOC") ? MemoryMode::PlainHeap
                                                               : MemoryMode::Pools);
  sources = given;
  QX_RETURN_IF_ERROR(loadConfiguration());
  if (configLogDestinations(T6_MESSAGE) & ~uint32_t{QX_LOG_OFF}) QXI_DumpSettings();

  initializedFlag = kInitializedMark;
  startCapture();
  if (memoryMode() == MemoryMode::PlainHeap) {
    QXlog(QX_LOG_INFO,
          "Overriding internal tool kit memory management and using malloc() directly.");
  }
  logVersion(QX_LOG_INFO);
  if (QXI_BuildServiceTable() != QX_OK) return QX_ERR_CONFIG_PARAMETER;
  QXI_InstallFaultGuard();
  return loadDictionary();
}

QXStatus reset() {
  stopNetwork();
  releaseEchoApplication();
  suspendFaultGuard();
  QXI_FreeGlobals();

  QXI_ResetGlobals(MemoryMode::Pools);
  const QXStatus loaded = loadConfiguration();
  QX_RETURN_IF_ERROR(loaded == QX_ERR_INI_NOT_FOUND ? QX_ERR_CONFIG_PARAMETER : loaded);
  startCapture();
  if (QXI_BuildServiceTable() != QX_OK) return QX_ERR_CONFIG_PARAMETER;
  return loadDictionary();
}

QXStatus release() {
  stopNetwork();
  QXI_RemoveFaultGuard();
  releaseEchoApplication();
  QXI_FreeGlobals();
  sources = {};
  initializedFlag = 0;
  setStartupFilePath(nullptr);
  return QX_OK;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Set_HalvoINI(const char* path) {
  if (isInitialized()) return QX_ERR_ALREADY_INITIALIZED;
  try {
    setStartupFilePath(path);
    return QX_OK;
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "No memory to store halvo.ini path.");
    return QX_ERR_SYSTEM;
  }
}

QXStatus QX_CALL QX_Library_Initialization(ConfigFunction configFunction,
                                           DictionaryFunction dictionaryFunction, void*) {
  if (isInitialized()) return QX_ERR_ALREADY_INITIALIZED;
  return withoutExceptions([&] { return initialize({configFunction, dictionaryFunction}); });
}

QXStatus QX_CALL QX_Library_Reset(void) { return exported(reset); }

QXStatus QX_CALL QX_Library_Release(void) { return exported(release); }

// The calls that read and change one setting.
#include "foundation/config/block.h"
#include "foundation/config/keys.h"
#include "foundation/config/number_rules.h"
#include "foundation/config/tag_filter.h"
#include "foundation/config/text_rules.h"
#include "foundation/copy_out.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/upcalls.h"

namespace quexon {
namespace {

/// Keeps a text and the list parsed from it in step when two threads set one key.
constinit SyncObject stringSetLock;

constexpr bool inRange(int32_t key, int32_t count) { return key >= 0 && key < count; }

template <class Word, size_t kCount>
QXStatus getSlot(Word (&slots)[kCount], int32_t key, Word* value) {
  if (!value) return QX_ERR_NULL_PARAMETER;
  const bool known = inRange(key, kCount);
  *value = known ? detail::loadSlot(slots[key]) : 0;
  return known ? QX_OK : QX_ERR_ENUM_VALUE;
}

CaptureSettings captureSettings() {
  return {configLong(CAPTURE_FILE_SIZE), configString(CAPTURE_FILE), configInt(NUMBER_OF_CAP_FILES),
          configBool(REWRITE_CAPTURE_FILES)};
}

QXStatus setInt(QX_INT_KEY key, int32_t given) {
  if (key == LOG_FILE_LINE_LENGTH && isLogFileStarted()) {
    QXlog(QX_LOG_WARNING, "Log file already created, cannot set %s.", kIntKeys[key].name);
    return QX_OK;
  }
  QX_ASSIGN_OR_RETURN(const int32_t value, applySetRule(key, given));
  if (key == NUMBER_OF_CAP_FILES && value != configInt(key)) {
    CaptureSettings settings = captureSettings();
    settings.numberOfFiles = value;
    reinitializeCapture(settings);
  }
  storeConfigInt(key, value);
  return QX_OK;
}

QXStatus setLong(QX_LONG_KEY key, int32_t given) {
  if (key == CAPTURE_FILE_SIZE && given == configLong(key)) return QX_OK;
  QX_ASSIGN_OR_RETURN(const int32_t value, applySetRule(key, given));
  detail::storeSlot(currentConfig().longs[key], value);
  if (key == CAPTURE_FILE_SIZE) reinitializeCapture(captureSettings());
  return QX_OK;
}

void setBool(QX_BOOL_KEY key, bool on) {
  const bool changes = on != configBool(key);
  if (changes && key == REWRITE_CAPTURE_FILES) {
    CaptureSettings settings = captureSettings();
    settings.rewrite = on;
    reinitializeCapture(settings);
  }
  if (changes && key == NETWORK_CAPTURE) on ? installBuiltInCapture() : shutDownCapture();
  detail::storeSlot(currentConfig().bools[key], uint32_t{on});
}

QXStatus setString(QX_STRING_KEY key, const char* text) {
  if (!rowOfKey(kStringKeys, key) && !rowOfKey(kProfilePathKeys, key)) return QX_OK;
  const Lock lock(stringSetLock);
  if (key == ACCEPT_LIST_OF_APPLICATION_TITLES && !SetAETitles(text)) return QX_ERR_REQUEST_NOT_MET;
  if (key == DECODER_TAG_FILTER && !QXI_ParseTagFilter(text)) return QX_ERR_REQUEST_NOT_MET;
  QXI_SetConfigString(key, applyTextRule(key, text, TextSource::SetCall));
  return QX_OK;
}

struct FoundKey {
  int32_t number = -1;
  QX_KEY_KIND kind = QX_KEY_UNKNOWN;
  void* value = nullptr;
};

FoundKey findKeyByName(std::string_view name) {
  ConfigBlock& block = currentConfig();
  const auto named = [&](const auto& row) { return name == row.name; };
  if (const auto* row = findRow(kStringKeys, named)) {
    return {row->key, QX_KEY_STRING, const_cast<char*>(detail::loadSlot(block.strings[row->key]))};
  }
  if (const auto* row = findRow(kIntKeys, named))
    return {row->key, QX_KEY_INT, &block.ints[row->key]};
  if (const auto* row = findRow(kLongKeys, named))
    return {row->key, QX_KEY_LONG, &block.longs[row->key]};
  if (const auto* row = findRow(kBoolKeys, named))
    return {row->key, QX_KEY_BOOL, &block.bools[row->key]};
  return {};
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Int_Config_Value(QX_INT_KEY key, int32_t* value) {
  return exported([&] { return getSlot(currentConfig().ints, key, value); });
}

QXStatus QX_CALL QX_Get_Long_Config_Value(QX_LONG_KEY key, int32_t* value) {
  return exported([&] { return getSlot(currentConfig().longs, key, value); });
}

QXStatus QX_CALL QX_Get_Bool_Config_Value(QX_BOOL_KEY key, uint32_t* value) {
  return exported([&] {
    QX_RETURN_IF_ERROR(getSlot(currentConfig().bools, key, value));
    *value = *value == 1;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_String_Config_Value(QX_STRING_KEY key, int32_t size, char* buffer) {
  return exported([&] {
    if (!buffer) return QX_ERR_NULL_PARAMETER;
    if (!inRange(key, QX_STRING_KEY_COUNT)) return QX_ERR_ENUM_VALUE;
    const ConfigTexts texts;
    return copyWhole(texts[key], buffer, size);
  });
}

QXStatus QX_CALL QX_Set_Int_Config_Value(QX_INT_KEY key, int32_t value) {
  return exported(
      [&] { return inRange(key, QX_INT_KEY_COUNT) ? setInt(key, value) : QX_ERR_ENUM_VALUE; });
}

QXStatus QX_CALL QX_Set_Long_Config_Value(QX_LONG_KEY key, int32_t value) {
  return exported(
      [&] { return inRange(key, QX_LONG_KEY_COUNT) ? setLong(key, value) : QX_ERR_ENUM_VALUE; });
}

QXStatus QX_CALL QX_Set_Bool_Config_Value(QX_BOOL_KEY key, int32_t value) {
  return exported([&] {
    if (!inRange(key, QX_BOOL_KEY_COUNT)) return QX_ERR_ENUM_VALUE;
    setBool(key, value != 0);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Set_String_Config_Value(QX_STRING_KEY key, const char* value) {
  return exported([&] {
    if (!value) return QX_ERR_NULL_PARAMETER;
    return inRange(key, QX_STRING_KEY_COUNT) ? setString(key, value) : QX_ERR_ENUM_VALUE;
  });
}

int32_t QX_CDECL QXI_GetParameterCode(const char* name, QX_KEY_KIND* kind, void** value) {
  const FoundKey found = name && kind && value ? findKeyByName(name) : FoundKey{};
  if (kind) *kind = found.kind;
  if (value) *value = hasConfig() ? found.value : nullptr;
  return found.number;
}

#include "foundation/config/block.h"

#include <array>
#include <optional>

#include "foundation/config/keys.h"
#include "foundation/config/line_reader.h"
#include "foundation/config/text_list.h"
#include "foundation/config/text_rules.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/text.h"
#include "quexon/application.h"

namespace quexon {
namespace {

constexpr ConfigBlock defaultBlock() {
  ConfigBlock block{};
  for (const char*& text : block.strings) text = "";
  for (const auto& row : kStringKeys) block.strings[row.key] = row.initial;
  for (const auto& row : kProfilePathKeys) block.strings[row.key] = row.initial;
  for (const auto& row : kIntKeys) block.ints[row.key] = row.initial;
  for (const auto& row : kLongKeys) block.longs[row.key] = row.initial;
  for (const auto& row : kBoolKeys) block.bools[row.key] = row.initial;
  for (uint32_t& destinations : block.logDestinations) destinations = QX_LOG_OFF;
  return block;
}

/// Is read while the library has no configuration.
constinit ConfigBlock idleBlock = defaultBlock();

void noteLargeDataStore() {
  const std::string_view store = textOrEmpty(currentConfig().strings[LARGE_DATA_STORE]);
  detail::largeValuesGoToFile = !store.empty() && store.front() != 'M';
}

/// Owns every text that the library puts into the block, and nothing else: what an application put
/// there is never freed, whatever its flag says.
class BlockContents {
 public:
  ~BlockContents() {
    putOriginalsBack();
    detail::configBlock = &idleBlock;
  }

  ConfigBlock& ownBlock() { return ownBlock_; }

  /// The text lies in `storage`, unless that is empty.
  void replaceText(QX_STRING_KEY key, const char* text, ByteBuffer storage) {
    const Lock lock(S.charParamSemaphore);
    ConfigBlock& block = currentConfig();
    if (!originalTexts_[key]) originalTexts_[key] = {block.strings[key], block.owned[key]};
    detail::storeSlot(block.strings[key], text);
    block.owned[key] = !storage.empty();
    texts_[key].swap(storage);
    noteLargeDataStore();
  }

  void replaceTitles(TextList titles) {
    const Lock lock(S.charParamSemaphore);
    if (!originalTitles_) originalTitles_ = currentConfig().acceptedTitles;
    currentConfig().acceptedTitles = titles.data();
    std::swap(titles_, titles);
  }

 private:
  struct Slot {
    const char* text;
    uint32_t owned;
  };

  void putOriginalsBack() {
    ConfigBlock& block = currentConfig();
    for (size_t key = 0; key < originalTexts_.size(); ++key) {
      if (!originalTexts_[key]) continue;
      block.strings[key] = originalTexts_[key]->text;
      block.owned[key] = originalTexts_[key]->owned;
    }
    if (originalTitles_) block.acceptedTitles = *originalTitles_;
  }

  ConfigBlock ownBlock_ = defaultBlock();
  std::array<ByteBuffer, QX_STRING_KEY_COUNT> texts_;
  std::array<std::optional<Slot>, QX_STRING_KEY_COUNT> originalTexts_;
  TextList titles_;
  std::optional<const char* const*> originalTitles_;
};

constinit LibraryState<BlockContents> contents;

void storeCopy(QX_STRING_KEY key, std::string_view text) {
  if (text.empty()) return setConfigConstant(key, "");
  ByteBuffer copy(text.size() + 1);
  char* characters = reinterpret_cast<char*>(copy.data());
  QXI_StrCopy(characters, text, copy.size());
  contents->replaceText(key, characters, std::move(copy));
}

}  // namespace

constinit ConfigBlock* detail::configBlock = &idleBlock;

void useDefaultConfig() noexcept { useApplicationConfig(contents->ownBlock()); }

void useApplicationConfig(ConfigBlock& block) noexcept {
  contents.get();  // Its end is what takes the block out of use.
  detail::configBlock = &block;
  noteLargeDataStore();
}

bool hasConfig() { return detail::configBlock != &idleBlock; }

ConfigTexts::ConfigTexts() : lock_(S.charParamSemaphore) {}

std::string configString(QX_STRING_KEY key) {
  const ConfigTexts texts;
  return texts[key];
}

void setConfigConstant(QX_STRING_KEY key, const char* text) {
  contents->replaceText(key, text, {});
}

void QXI_SetConfigString(QX_STRING_KEY key, std::string_view text) {
  text = emptyIfNone(text);
  const bool movesLog = key == LOG_FILE && text != configString(LOG_FILE);
  storeCopy(key, text);
  if (movesLog) QXI_CloseLogFile();
}

bool SetAETitles(std::string_view text) {
  const String cleaned = QXI_CleanConfigLine(text);
  bool valid = text.empty() || !trim(cleaned).empty();
  TextList titles;
  for (const std::string_view piece : QXI_SplitList(emptyIfNone(trim(cleaned)), ",;/\\")) {
    const std::string_view title = trim(piece);
    if (title.size() >= QX_AE_TITLE_SIZE) {
      QXlog(QX_LOG_ERROR, "SetAETitles error - invalid length for [%.*s] title",
            QX_TEXT_PARTS(title));
      valid = false;
    }
    if (!title.empty()) titles.add(title);
  }
  contents->replaceTitles(valid ? std::move(titles) : TextList());
  return valid;
}

bool isOnAcceptList(std::string_view title) {
  const Lock lock(S.charParamSemaphore);
  const auto titles = untilNull(currentConfig().acceptedTitles);
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

std::span<const char* const> applicationsProfile() {
  return untilNull(currentConfig().applications);
}

}  // namespace quexon

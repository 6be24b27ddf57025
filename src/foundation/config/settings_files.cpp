// The two files that set keys: the start-up file and the system profile.
#include <charconv>

#include "foundation/config/block.h"
#include "foundation/config/keys.h"
#include "foundation/config/line_reader.h"
#include "foundation/config/loader.h"
#include "foundation/config/number_rules.h"
#include "foundation/config/paths.h"
#include "foundation/config/tag_filter.h"
#include "foundation/config/text_rules.h"
#include "foundation/log/log.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr size_t kValueLimit = 260;

// A spelling and what it stands for: 0 or 1 for a bool, a destination bit for a log.
struct Word {
  const char* text;
  uint32_t meaning;
};

constexpr Word kBoolWords[] = {{"TRUE", 1},  {"ON", 1},  {"YES", 1}, {"1", 1},
                               {"FALSE", 0}, {"OFF", 0}, {"NO", 0},  {"0", 0}};
constexpr Word kDestinationWords[] = {{"FILE", QX_LOG_TO_FILE},
                                      {"MEMORY", QX_LOG_TO_MEMORY},
                                      {"SCREEN", QX_LOG_TO_SCREEN},
                                      {"OFF", QX_LOG_OFF}};

// The profile's string keys whose values are expanded as paths. A path key missing here would be
// stored with its %NAME% unreplaced by this reader.
constexpr QX_STRING_KEY kPathKeys[] = {CAPTURE_FILE, DICTIONARY_FILE, MSG_INFO_FILE,
                                       PEGASUS_OPCODE_PATH, TEMP_FILE_DIRECTORY};

template <size_t kCount>
const Word* findWord(const Word (&words)[kCount], std::string_view text) {
  return findRow(words, [&](const Word& word) { return equalsIgnoringCase(text, word.text); });
}

/// The place of a name in a table, or the table's size.
template <size_t kCount>
size_t placeOf(const char* const (&names)[kCount], std::string_view text) {
  const auto* name =
      findRow(names, [&](const char* each) { return equalsIgnoringCase(text, each); });
  // The found name lies inside the array, so the distance from its start is its index.
  return name ? name - names : kCount;
}

// An unknown section gives the value one past the last name. It matches no table row, so the keys
// below it count as unknown.
Section sectionOf(const ConfigLine& line) {
  return static_cast<Section>(placeOf(kSectionNames, line.section));
}

/// The row of the line's key, in any section when none is given.
template <class Row, size_t kCount>
const Row* findKey(const Row (&rows)[kCount], const ConfigLine& line,
                   std::optional<Section> section = {}) {
  return findRow(rows, [&](const Row& row) {
    // Without a section the row is compared with itself, which holds for every row and leaves the
    // key's name to decide.
    return row.section == section.value_or(row.section) && equalsIgnoringCase(line.key, row.name);
  });
}

// The number must fill the whole text and fit the type. "12x", " 12", "+12" and an empty text give
// none, and so does "-1" for an unsigned type.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// These store a value and answer true, or answer false and leave the key as it was.

bool QXI_ParseIntValue(QX_INT_KEY key, const char* written) {
  const std::string_view text = written;
  // A lone "-" counts as 0.
  const std::optional<int32_t> value = text == "-" ? 0 : wholeNumber<int32_t>(text);
  // Zero must be written with a single character: "0" passes, "00" and "-0" are refused. An empty
  // text is refused too.
  if (!value || (*value == 0 && text.size() > 1)) return false;
  // A value outside the key's range is not refused; applyFileRule settles what is stored and gives
  // its own warnings.
  currentConfig().ints[key] = applyFileRule(key, *value, written);
  return true;
}

bool QXI_ParseLongValue(QX_LONG_KEY key, const char* written) {
  // An empty value means 0 here, unlike for int keys. Reading it unsigned refuses a minus sign and
  // lets 3000000000 through to applyFileRule, whose 64-bit parameter holds it unchanged.
  const std::optional<uint32_t> value = *written ? wholeNumber<uint32_t>(written) : 0U;
  if (value) currentConfig().longs[key] = applyFileRule(key, *value, written);
  return value.has_value();
}

// Accepts the listed words in upper or lower case; another number such as "2" is refused.
bool QXI_ParseBoolValue(QX_BOOL_KEY key, const char* written) {
  const Word* word = findWord(kBoolWords, written);
  if (word) currentConfig().bools[key] = word->meaning;
  return word != nullptr;
}

bool parsePathValue(const StringKeyRow& row, const ConfigLine& line) {
  if (!*line.value) {
    QXlog(QX_LOG_WARNING, "%s parameter value missing.", row.name);
    QXlog(QX_LOG_WARNING, "|  Defaulting to %s.", row.initial);
    setConfigConstant(row.key, row.initial);
    // True although the value was missing: the default is in place and has been logged, so the
    // caller must not warn again.
    return true;
  }
  const std::optional<String> path = QXI_ExpandPath(line.value);
  if (!path) {
    QXlog(QX_LOG_ERROR, "Invalid value for %s = %s.", line.key, line.value);
    // The key keeps its value, and the caller adds its own warning to this error.
    return false;
  }
  QXI_SetConfigString(row.key, *path);
  return true;
}

bool parseStringValue(const StringKeyRow& row, const ConfigLine& line) {
  // Path keys come first because they are expanded and skip the text rules below.
  if (findRow(kPathKeys, [&](QX_STRING_KEY key) { return key == row.key; }))
    return parsePathValue(row, line);
  if (row.key == DECODER_TAG_FILTER) return QXI_ParseTagFilter(line.value);
  // The titles are tried before the text is stored, so a refused list leaves the string key
  // unchanged.
  if (row.key == ACCEPT_LIST_OF_APPLICATION_TITLES && !SetAETitles(line.value)) return false;
  QXI_SetConfigString(row.key, applyTextRule(row.key, line.value, TextSource::Profile));
  return true;
}

void QXI_ParseLogDestination(size_t kind, std::string_view text) {
  constexpr size_t kLongestList = 79;
  uint32_t destinations = 0;
  // Text beyond 79 characters is cut off before splitting, so a word that straddles the limit is
  // judged by its first part. "FILE, SCREEN" sets both bits.
  for (const std::string_view token : QXI_SplitList(text.substr(0, kLongestList), " ,")) {
    if (const Word* word = findWord(kDestinationWords, token)) destinations |= word->meaning;
  }
  // If no word was known, the destinations stay as they were. Unknown words beside a known one are
  // passed over without a warning.
  if (destinations != 0) currentConfig().logDestinations[kind] = destinations;
}

void warnOfRefusal(const ConfigLine& line) {
  QXlog(QX_LOG_WARNING, "Invalid: \"%s = %s\" - Using Default", line.key, line.value);
}

/// The log is not ready before the whole file is read: the loader holds the warnings till then.
QXStatus takeStartupLine(const ConfigLine& line) {
  if (line.isHeader || sectionOf(line) != Section::Startup) return QX_OK;
  const StringKeyRow* pathRow = findKey(kProfilePathKeys, line);
  // String keys must belong to the start-up section here, whereas the int and bool lookups below
  // accept a key of any section.
  if (!pathRow) pathRow = findKey(kStringKeys, line, Section::Startup);
  if (pathRow) {
    const std::optional<String> path = QXI_ExpandPath(line.value);
    if (!path) {
      QXlog(QX_LOG_ERROR, "Invalid value for %s = %s", line.key, line.value);
      // A path that cannot be expanded stops the reading with an error, while a refused number or
      // bool just logs a warning and keeps its value.
      return QX_ERR_CONFIG_PARAMETER;
    }
    QXI_SetConfigString(pathRow->key, *path);
  } else if (const auto* intRow = findKey(kIntKeys, line)) {
    if (!QXI_ParseIntValue(intRow->key, line.value)) warnOfRefusal(line);
  } else if (const auto* boolRow = findKey(kBoolKeys, line)) {
    // The kinds of log are tried last, after the key tables. A key that matches nothing at all is
    // skipped without a warning.
    if (!QXI_ParseBoolValue(boolRow->key, line.value)) warnOfRefusal(line);
  } else if (const size_t kind = placeOf(kLogKindNames, line.key); kind < QX_LOG_KIND_COUNT) {
    QXI_ParseLogDestination(kind, line.value);
  }
  return QX_OK;
}

/// False when the key is known and its value refused.
bool parseProfileValue(const ConfigLine& line) {
  // Unlike in the start-up file, a key counts just in its own section: a known name under another
  // header is reported as invalid.
  const Section section = sectionOf(line);
  if (const auto* row = findKey(kStringKeys, line, section)) return parseStringValue(*row, line);
  if (const auto* row = findKey(kIntKeys, line, section))
    return QXI_ParseIntValue(row->key, line.value);
  if (const auto* row = findKey(kLongKeys, line, section))
    return QXI_ParseLongValue(row->key, line.value);
  if (const auto* row = findKey(kBoolKeys, line, section))
    return QXI_ParseBoolValue(row->key, line.value);
  QXlog(QX_LOG_WARNING, "Ignoring invalid option %s in [%s] section of quexon.pro file", line.key,
        line.section);
  // True, since the warning above has covered the line; false would add a second one about using
  // the default.
  return true;
}

}  // namespace

QXStatus QXI_ReadStartupFile(const platform::File& file) {
  return readConfigLines(file, kValueLimit,
                         [](const ConfigLine& line) { return takeStartupLine(line); });
}

QXStatus QXI_ReadSystemProfile(const platform::File& file) {
  return readConfigLines(file, kValueLimit, [](const ConfigLine& line) {
    // A refused value is logged and reading goes on, so a bad line does not make the load fail.
    if (!line.isHeader && !parseProfileValue(line)) warnOfRefusal(line);
    return QX_OK;
  });
}

}  // namespace quexon

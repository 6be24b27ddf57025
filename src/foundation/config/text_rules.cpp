#include "foundation/config/text_rules.h"

#include <initializer_list>

#include "foundation/config/keys.h"
#include "foundation/log/log.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr size_t kLongestUid = 64;
constexpr size_t kLongestVersionName = 16;

const char* oneOf(std::string_view text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text == word) return word;
  }
  return nullptr;
}

const char* oneOfInAnyCase(std::string_view text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (equalsIgnoringCase(text, word)) return word;
  }
  return nullptr;
}

const char* oneOfByInitial(std::string_view text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (equalsIgnoringCase(text.substr(0, 1), {word, 1})) return word;
  }
  return nullptr;
}

const char* colorFormat(std::string_view text) { return oneOf(text, {"YBR_FULL", "YBR_FULL_422"}); }
const char* place(std::string_view text) { return oneOfByInitial(text, {"MEM", "FILE"}); }
const char* severity(std::string_view text) { return oneOfByInitial(text, {"INFO", "WARN"}); }
const char* unknownVr(std::string_view text) { return oneOf(text, {"OB", "UN"}); }
const char* ipType(std::string_view text) { return oneOf(text, {"AVAILABLE", "IPV4", "IPV6"}); }
const char* ipTypeInAnyCase(std::string_view text) {
  return oneOfInAnyCase(text, {"AVAILABLE", "IPV4", "IPV6"});
}

/// A key that holds one of a few words, and its default in place of any other text.
struct WordRule {
  QX_STRING_KEY key;
  const char* (*wordFor)(std::string_view text);
  const char* complaint = nullptr;  ///< Takes the key's name and the text.
  const char* remedy = nullptr;
};

constexpr const char* kInvalid = "Invalid %s value: %s.";
constexpr const char* kInvalidNoStop = "Invalid %s value: %s";

constexpr WordRule kSetCallWords[] = {
    {COMPRESSION_RGB_TRANSFORM_FORMAT, colorFormat, kInvalid,
     "Defaulting to color transform format of YBR_FULL_422."},
    {DICTIONARY_ACCESS, place, kInvalidNoStop,
     "Defaulting to reading Data Dictionary from MEMory."},
    {IP_TYPE, ipType, "Invalid %s value: %s, must be AVAILABLE, IPV4, or IPV6",
     "Defaulting to value of AVAILABLE"},
    {LARGE_DATA_STORE, place, kInvalidNoStop, "Defaulting to storing large data in MEMory"},
    {NULL_TYPE3_VALIDATION, severity},
    {UNKNOWN_VR_CODE, unknownVr, "Invalid %s value: %s, must be UN or OB.",
     "Defaulting to value of UN."},
};

constexpr WordRule kProfileWords[] = {
    {COMPRESSION_RGB_TRANSFORM_FORMAT, colorFormat, kInvalid,
     "|  Defaulting to color transform format of YBR_FULL_422."},
    {DICTIONARY_ACCESS, place, kInvalid, "|  Defaulting to reading Data Dictionary from MEMory."},
    {IP_TYPE, ipTypeInAnyCase, kInvalid, "|  Defaulting to value of AVAILABLE."},
    {LARGE_DATA_STORE, place, kInvalid, "|  Defaulting to storing large data in MEMory."},
    {NULL_TYPE3_VALIDATION, severity},
    {UNKNOWN_VR_CODE, unknownVr, "Invalid %s value: %s, must be OB or UN.",
     "|  Defaulting to value of UN."},
};

const char* chooseWord(const WordRule& rule, const char* text) {
  if (const char* word = rule.wordFor(text)) return word;
  const StringKeyRow& row = *rowOfKey(kStringKeys, rule.key);
  if (rule.complaint) {
    QXlog(QX_LOG_WARNING, rule.complaint, row.name, text);
    QXlog(QX_LOG_WARNING, "%s", rule.remedy);
  }
  return row.initial;
}

std::string_view truncated(QX_STRING_KEY key, std::string_view text, size_t longest) {
  if (text.size() > longest) {
    QXlog(QX_LOG_WARNING, "%s too long. Truncated to %.*s.", rowOfKey(kStringKeys, key)->name,
          static_cast<int>(longest), text.data());
  }
  return text.substr(0, longest);
}

std::string_view defaultIfEmpty(QX_STRING_KEY key, std::string_view text) {
  if (!text.empty()) return text;
  const StringKeyRow& row = *rowOfKey(kStringKeys, key);
  QXlog(QX_LOG_WARNING, "<none> invalid for %s.", row.name);
  QXlog(QX_LOG_WARNING, "|  Defaulting %s to %s.", row.name, row.initial);
  return row.initial;
}

}  // namespace

std::string_view applyTextRule(QX_STRING_KEY key, const char* text, TextSource source) {
  const bool inProfile = source == TextSource::Profile;
  if (const WordRule* rule = rowOfKey(inProfile ? kProfileWords : kSetCallWords, key)) {
    return chooseWord(*rule, text);
  }
  if (key == IMPLEMENTATION_VERSION) return truncated(key, text, kLongestVersionName);
  if (inProfile && key == IMPLEMENTATION_CLASS_UID) return truncated(key, text, kLongestUid);
  if (inProfile && key == IMPLICIT_LITTLE_ENDIAN_SYNTAX) return defaultIfEmpty(key, text);
  return text;
}

std::string_view emptyIfNone(std::string_view text) {
  return oneOfInAnyCase(text, {"<none>", "none", "na", "n/a"}) ? "" : text;
}

}  // namespace quexon

// The keyword of an attribute, made from its name by rule.
#include <algorithm>

#include "foundation/copy_out.h"
#include "foundation/dictionary/dictionary.h"
#include "foundation/exported.h"
#include "foundation/text.h"

namespace quexon {
namespace {

/// The keywords of these attributes keep the small letter after a blank.
constexpr Tag kUncapitalizedTags[] = {{0x0022, 0x1642}, {0x0024, 0x0068}, {0x4010, 0x1029}};

/// These keep their case at the end of a name.
constexpr std::string_view kUnits[] = {"uAs", "uA", "uS", "mGy", "mAs", "mA", "ms", "ppm"};

template <class Values, class Value>
bool isAmong(const Values& values, const Value& value) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

String withLetterFirst(std::string_view name) {
  if (name.starts_with('3')) return String("Three").append(name.substr(1));
  if (name.starts_with('2')) return String("Two").append(name.substr(1));
  if (name.starts_with("k-")) return String("K").append(name.substr(1));
  return String(name);
}

/// Whether a hyphen stands inside one word, as in "De-identification".
bool joinsOneWord(std::string_view before, std::string_view after) {
  constexpr size_t kEarliestSubHyphen = 4;
  constexpr size_t kEarliestCutHyphen = 13;
  if (before.ends_with("Sub")) {
    return before.size() >= kEarliestSubHyphen && after.starts_with("operations");
  }
  if (before.ends_with("Cut")) return before.size() >= kEarliestCutHyphen;
  if (before.ends_with('A') || before.ends_with('B')) return after.starts_with("scan");
  return before.ends_with("de") || before.ends_with("De") || before.ends_with("pre") ||
         before.ends_with("Pre");
}

String keywordOf(std::string_view name, bool blanksCapitalize) {
  String keyword;
  bool capitalize = false;
  for (size_t at = 0; at < name.size(); ++at) {
    const std::string_view rest = name.substr(at);
    const char c = rest.front();
    if (c == ' ') {
      capitalize |= blanksCapitalize;
    } else if (c == '-') {
      capitalize |= !joinsOneWord(name.substr(0, at), rest.substr(1));
    } else if (rest.starts_with("'s")) {
      ++at;
    } else if (rest.starts_with("s'")) {
      keyword += c;
      ++at;
    } else if (c != '/' && c != '(' && c != ')') {
      keyword += capitalize && !isAmong(kUnits, rest) ? toUpper(c) : c;
      capitalize = false;
    }
  }
  return keyword;
}

}  // namespace

Result<String> QXI_MakeTagKeyword(Tag tag) {
  QX_ASSIGN_OR_RETURN(const DictionaryInfo info, QXI_Get_Dictionary_Info(tag));
  if (isPrivate(tag)) return QX_ERR_TAG;
  return keywordOf(withLetterFirst(info.name()), !isAmong(kUncapitalizedTags, tag));
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Tag_Keyword(uint32_t tag, char* keyword, int32_t size) {
  return exported([&] {
    if (!keyword) return QX_ERR_NULL_PARAMETER;
    if (size <= 0) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    QX_ASSIGN_OR_RETURN(const String made, QXI_MakeTagKeyword(tag));
    return copyWhole(made, keyword, size);
  });
}

#include "foundation/config/tag_filter.h"

#include <charconv>

#include "foundation/config/line_reader.h"
#include "foundation/config/text_rules.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/text.h"

namespace quexon {
namespace {

using Kind = TagFilterEntry::Kind;

constexpr size_t kLongestFilter = 1023;
constexpr size_t kLongestName = 64;
constexpr size_t kLongestNumber = 19;
constexpr size_t kNowhere = std::string_view::npos;

struct EntryForm {
  std::string_view prefix;
  Kind single;
  Kind range;
};

/// The first whose prefix fits is the form of an entry.
constexpr EntryForm kEntryForms[] = {
    {"G", Kind::Group, Kind::GroupRange},
    {"DUPG", Kind::DuplicateGroup, Kind::DuplicateGroupRange},
    {"DUP", Kind::DuplicateTag, Kind::DuplicateTagRange},
    {"", Kind::Tag, Kind::TagRange},
};

/// Guarded by S.charParamSemaphore.
constinit LibraryState<std::shared_ptr<const TagFilter>> filterInForce;

/// The hexadecimal number after a prefix; 0 when there is none.
uint32_t numberAfter(std::string_view prefix, std::string_view text) {
  constexpr int kHexadecimal = 16;
  text = text.substr(std::min(prefix.size(), text.size()), kLongestNumber);
  if (startsWithIgnoringCase(text, "0x")) text.remove_prefix(2);
  uint32_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number, kHexadecimal);
  return number;
}

std::optional<TagFilterEntry> parseEntry(std::string_view text) {
  if (text == "PRIVATE") return TagFilterEntry{Kind::Private};
  const EntryForm* form = kEntryForms;
  while (!text.starts_with(form->prefix)) ++form;
  const size_t dash = text.find('-');
  if (dash == kNowhere) return TagFilterEntry{form->single, numberAfter(form->prefix, text)};
  if (dash > kLongestNumber) return std::nullopt;
  return TagFilterEntry{form->range, numberAfter(form->prefix, text.substr(0, dash)),
                        numberAfter(form->prefix, text.substr(dash + 1))};
}

bool QXI_ParseTagFilterList(std::string_view entries, TagFilter& filter) {
  for (const std::string_view text : QXI_SplitList(entries, ", \t")) {
    const std::optional<TagFilterEntry> entry = parseEntry(text);
    if (!entry) return false;
    filter.push_back(*entry);
  }
  return true;
}

/// Takes every "name[entries]" off the front of the text, and leaves the plain entries. The names
/// are for the reader of the profile: every entry applies.
bool parseNamedGroups(std::string_view& text, TagFilter& filter) {
  for (size_t open = text.find('['); open != kNowhere; open = text.find('[')) {
    const size_t close = text.find(']');
    if (close == kNowhere || close < open || open > kLongestName) return false;
    if (!QXI_ParseTagFilterList(text.substr(open + 1, close - open - 1), filter)) return false;
    text.remove_prefix(close + 1);
    const size_t comma = text.find(',');
    const size_t nextOpen = text.find('[');
    if (nextOpen < comma) return false;
    if (comma == kNowhere) text = {};
    if (nextOpen != kNowhere) text.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

std::shared_ptr<const TagFilter> decoderTagFilter() {
  const auto* filter = filterInForce.ifBuilt();
  if (!filter) return nullptr;
  const Lock lock(S.charParamSemaphore);
  return *filter;
}

bool QXI_ParseTagFilter(const char* text) {
  std::string_view rest = emptyIfNone(text).substr(0, kLongestFilter);
  TagFilter entries;
  if (!parseNamedGroups(rest, entries)) {
    QXlog(QX_LOG_ERROR, "Invalid format for param: DECODER_TAG_FILTER = %s", text);
    return false;
  }
  if (!QXI_ParseTagFilterList(rest, entries)) return false;

  std::shared_ptr<const TagFilter> filter;
  if (!entries.empty()) filter = makeShared<TagFilter>(std::move(entries));
  auto& inForce = *filterInForce;
  const Lock lock(S.charParamSemaphore);
  inForce.swap(filter);
  return true;
}

}  // namespace quexon

#include "foundation/dictionary/dictionary.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "foundation/copy_out.h"
#include "foundation/dictionary/table.h"
#include "foundation/exported.h"
#include "foundation/library_state.h"

namespace quexon {
namespace {

constexpr uint32_t kBlockBits = 0x0000FF00;
constexpr uint16_t kFirstBlock = 0x1000;

/// An open-addressed table of entries, never more than half full.
class Index {
 public:
  void reserve(size_t entries) { slots_.assign(std::bit_ceil(2 * entries + 1), nullptr); }

  /// The slot of the entry with this hash that fits, or the vacant one where it belongs.
  template <class Fits>
  const DictionaryEntry*& slot(uint32_t hash, Fits fits) {
    constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash * kGoldenRatio >> 40) & mask;
    while (slots_[at] && !fits(*slots_[at])) at = (at + 1) & mask;
    return slots_[at];
  }

 private:
  Vector<const DictionaryEntry*> slots_;
};

class Dictionary {
 public:
  Dictionary(Vector<DictionaryEntry> entries, ByteBuffer texts)
      : entries_(std::move(entries)), texts_(std::move(texts)) {
    byTag_.reserve(entries_.size());
    byCreator_.reserve(std::count_if(entries_.begin(), entries_.end(),
                                     [](const auto& entry) { return entry.creator; }));
    for (const DictionaryEntry& entry : entries_) {
      standardSlot(entry.tag) = &entry;
      if (entry.creator) privateSlot(entry.tag, entry.creator) = &entry;
    }
  }

  const DictionaryEntry*& standardSlot(uint32_t tag) {
    return byTag_.slot(tag, [&](const DictionaryEntry& entry) { return entry.tag == tag; });
  }

  const DictionaryEntry*& privateSlot(uint32_t tag, std::string_view creator) {
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(creator)) ^ tag;
    return byCreator_.slot(hash, [&](const DictionaryEntry& entry) {
      return entry.tag == tag && entry.creator == creator;
    });
  }

 private:
  Vector<DictionaryEntry> entries_;
  ByteBuffer texts_;
  Index byTag_;
  Index byCreator_;
};

constinit LibraryState<std::optional<Dictionary>> installed;

/// Null also while the configuration has no DICTIONARY_FILE, wherever the entries came from.
Dictionary* dictionary() {
  std::optional<Dictionary>* state = installed.ifBuilt();
  const bool configured = hasConfigString(DICTIONARY_FILE);
  return configured && state && *state ? &**state : nullptr;
}

/// Curves (50xx) and overlays (60xx) are listed under the first of their groups (PS3.5 7.6).
uint32_t listedTag(Tag tag) {
  constexpr uint32_t kGroupFamilyBits = 0xFF000000;
  constexpr uint32_t kRepeatBits = 0x00FF0000;
  constexpr uint32_t kCurves = 0x50000000;
  constexpr uint32_t kOverlays = 0x60000000;
  const uint32_t family = tag.value & kGroupFamilyBits;
  return family == kCurves || family == kOverlays ? tag.value & ~kRepeatBits : tag.value;
}

constexpr DictionaryEntry kPrivateGroupLength{0, Vr::UL, 1, 1, nullptr, nullptr};

/// Kept out of line, so that the lookup of a standard tag needs no stack frame.
[[gnu::noinline]] const DictionaryEntry* findPrivateEntry(Dictionary& table, Tag tag,
                                                          std::string_view creator) {
  if (tag.isGroupLength()) return &kPrivateGroupLength;
  return table.privateSlot(tag.value & ~kBlockBits, trimRight(creator));
}

inline const DictionaryEntry* findEntry(Dictionary& table, Tag tag, std::string_view creator) {
  return isPrivate(tag) ? findPrivateEntry(table, tag, creator)
                        : table.standardSlot(listedTag(tag));
}

/// These attributes had another VR before the standard made them UR, and old peers may need it.
struct FormerVr {
  Tag tag;
  QX_BOOL_KEY key;
  Vr vr;
};

constexpr FormerVr kFormerVrs[] = {
    {0x00081190, ATT_00081190_USE_UT_VR, Vr::UT},
    {0x00287FE0, ATT_00287FE0_USE_UT_VR, Vr::UT},
    {0x0040E010, ATT_0040E010_USE_UT_VR, Vr::UT},
    {0x0074100A, ATT_0074100A_USE_ST_VR, Vr::ST},
};

static_assert(std::ranges::is_sorted(kFormerVrs, {}, &FormerVr::tag));

inline Vr vrInForce(const DictionaryEntry& entry) {
  // Most lookups are of tags outside the rows' span, which one comparison tells.
  if (const Tag tag{entry.tag}; tag < kFormerVrs[0].tag || tag > std::rbegin(kFormerVrs)->tag) {
    return entry.vr;
  }
  const FormerVr* former = std::find_if(std::begin(kFormerVrs), std::end(kFormerVrs),
                                        [&](const FormerVr& row) { return row.tag == entry.tag; });
  return former != std::end(kFormerVrs) && configBool(former->key) ? former->vr : entry.vr;
}

/// Where the caller of an export wants VR and multiplicity.
struct Details {
  QX_VR_CODE* vr;
  uint16_t* vmLow;
  uint16_t* vmHigh;
};

QXStatus giveName(Tag tag, const char* creator, char* name, int32_t size) {
  if (!creator || !name) return QX_ERR_NULL_PARAMETER;
  if (size < 0) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  QX_ASSIGN_OR_RETURN(const DictionaryInfo info, QXI_Get_Dictionary_Info(tag, creator));
  return copyCut(info.name(), name, size);
}

QXStatus giveAll(Tag tag, const char* creator, char* name, int32_t size, Details out) {
  if (!creator || !name || !out.vr || !out.vmLow || !out.vmHigh) return QX_ERR_NULL_PARAMETER;
  if (size < 1) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  QX_ASSIGN_OR_RETURN(const DictionaryInfo info, QXI_Get_Dictionary_Info(tag, creator));
  *out.vr = toCode(info.vr);
  *out.vmLow = info.vmLow;
  *out.vmHigh = info.vmHigh;
  return copyCut(info.name(), name, size);
}

Tag inFirstBlock(uint16_t group, uint8_t element) {
  return {group, static_cast<uint16_t>(kFirstBlock | element)};
}

}  // namespace

void installDictionary(Vector<DictionaryEntry> entries, ByteBuffer texts) {
  installed->emplace(std::move(entries), std::move(texts));
}

void useApplicationDictionary(const DictEntry* const* chains) {
  if (!chains) return;
  Vector<DictionaryEntry> entries;
  for (uint32_t chain = 0; chain < QX_DICTIONARY_CHAINS; ++chain) {
    for (const DictEntry* entry = chains[chain]; entry; entry = entry->next) {
      if (entry->tag % QX_DICTIONARY_CHAINS != chain) continue;
      entries.push_back({entry->tag, vrFromCode(entry->vr).value_or(Vr::UN), entry->vmLow,
                         entry->vmHigh, entry->name ? entry->name : "", entry->creator});
    }
  }
  std::reverse(entries.begin(), entries.end());  // In a chain, the earlier entry counts.
  installDictionary(std::move(entries), {});
}

Result<DictionaryInfo> QXI_Get_Dictionary_Info(Tag tag, std::string_view creator) {
  Dictionary* table = dictionary();
  if (!table) return QX_ERR_INI_PARAMETER_MISSING;
  const DictionaryEntry* entry = findEntry(*table, tag, creator);
  if (!entry) return QX_ERR_TAG;
  DictionaryInfo info{vrInForce(*entry), entry->vmLow, entry->vmHigh, entry->name};
  if (entry == &kPrivateGroupLength) {
    QXI_Snprintf(info.madeName.data(), info.madeName.size(), "Group %04X Length",
                 unsigned{tag.group()});
  }
  return info;
}

std::optional<Vr> dictionaryVr(Tag tag, std::string_view creator) {
  Dictionary* table = dictionary();
  const DictionaryEntry* entry = table ? findEntry(*table, tag, creator) : nullptr;
  return entry ? std::optional(vrInForce(*entry)) : std::nullopt;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Tag_Info(uint32_t tag, char* name, int32_t size) {
  return exported([&] { return giveName(tag, "", name, size); });
}

QXStatus QX_CALL QX_Get_Tags_Dict_Info(uint32_t tag, char* name, int32_t size, QX_VR_CODE* vr,
                                       uint16_t* vmLow, uint16_t* vmHigh) {
  return exported([&] {
    return tag == 0 ? QX_ERR_NULL_PARAMETER : giveAll(tag, "", name, size, {vr, vmLow, vmHigh});
  });
}

QXStatus QX_CALL QX_Get_pTag_Info(const char* creator, uint16_t group, uint8_t element, char* name,
                                  int32_t size) {
  return exported([&] { return giveName(inFirstBlock(group, element), creator, name, size); });
}

QXStatus QX_CALL QX_Get_pTags_Dict_Info(const char* creator, uint16_t group, uint8_t element,
                                        char* name, int32_t size, QX_VR_CODE* vr, uint16_t* vmLow,
                                        uint16_t* vmHigh) {
  return exported([&] {
    return giveAll(inFirstBlock(group, element), creator, name, size, {vr, vmLow, vmHigh});
  });
}

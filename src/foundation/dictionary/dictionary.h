// Looking attributes up in the data dictionary. Lookups take no lock and log nothing.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "foundation/config/config.h"
#include "foundation/result.h"
#include "foundation/tag.h"
#include "foundation/vr.h"
#include "quexon/dictionary.h"

namespace quexon {

/// Odd groups are private, but for the five that PS3.5 7.8.1 forbids, which count only while
/// ALLOW_INVALID_PRIVATE_ATTRIBUTES is on.
inline bool isPrivateGroup(uint16_t group) {
  constexpr uint16_t kFirstPrivateGroup = 0x0009;
  if (group % 2 == 0) return false;
  return (group >= kFirstPrivateGroup && group != kLastTag.group()) ||
         configBool(ALLOW_INVALID_PRIVATE_ATTRIBUTES);
}
inline bool isPrivate(Tag tag) { return isPrivateGroup(tag.group()); }

/// What the dictionary says of one attribute.
struct DictionaryInfo {
  Vr vr = Vr::UN;
  uint16_t vmLow = 0;
  uint16_t vmHigh = 0;  ///< QX_VM_UNLIMITED for "n".

  /// Never null; good while this record lives.
  const char* name() const { return storedName ? storedName : madeName.data(); }

  const char* storedName = nullptr;
  std::array<char, sizeof "Group 0009 Length"> madeName{};
};

/// The entry of a standard tag (repeating groups included), or of a private tag in any block under
/// its creator, whose trailing blanks do not count. Every private group has a group length.
/// QX_ERR_TAG when there is no entry; QX_ERR_INI_PARAMETER_MISSING when there is no dictionary.
Result<DictionaryInfo> QXI_Get_Dictionary_Info(Tag tag, std::string_view creator = {});

/// The VR alone, by the same rules, for the decoder's inner loop.
std::optional<Vr> dictionaryVr(Tag tag, std::string_view creator = {});

/// The keyword of a standard attribute, made from its name. Fails as QXI_Get_Dictionary_Info does;
/// a private tag has none (QX_ERR_TAG).
Result<String> QXI_MakeTagKeyword(Tag tag);

}  // namespace quexon

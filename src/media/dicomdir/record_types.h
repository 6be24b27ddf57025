// The types of directory record (PS3.3 F.4): which may stand below which, and how they sort.
#pragma once

#include <array>
#include <string_view>

#include "foundation/tag.h"
#include "quexon/dicomdir_handler.h"

namespace quexon {

/// The parent of the root entity, for a directory in memory and for the handler.
inline constexpr char kRootInMemory[] = "ROOT";
inline constexpr char kRootOfHandler[] = "";

/// The rule of a directory in memory, and that of the handler. QX_ERR_LOWER_RECORD_TYPE when the
/// parent does not allow the child; QX_ERR_RECORD_TYPE when the parent's type is unknown.
QXStatus DirCheckRecordType(std::string_view parentType, std::string_view childItemName);
QXStatus CheckChildRecordType(std::string_view parentType, std::string_view childType);

/// Null for a class that is no storage service.
const char* RecordTypeForSopClass(std::string_view uid);

QX_RECORD_TYPE RecordTypeCode(std::string_view type);

/// The item name of a record of a type that QX_RECORD_TYPE codes ("DIR_REC_SR_DOCUMENT"), as a
/// text that lasts for an item to borrow; null for any other name.
const char* lastingRecordItemName(std::string_view itemName);

/// A row of one table, so that addresses order the types.
struct SortOrder {
  std::string_view type;
  std::array<Tag, 3> keys;  ///< Tag 0 ends them early.
};
const SortOrder& sortOrderOf(std::string_view type);

}  // namespace quexon

// The attributes that link the records of a DICOMDIR (PS3.3 F.3). They hold byte offsets in a file
// and item IDs in memory.
#pragma once

#include <span>

#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "quexon/tags.h"

namespace quexon {

inline constexpr Tag kRecordSequence{QX_ATT_DIRECTORY_RECORD_SEQUENCE};
inline constexpr Tag kRecordType{QX_ATT_DIRECTORY_RECORD_TYPE};
inline constexpr Tag kFirstRootRecord{
    QX_ATT_OFFSET_OF_THE_FIRST_DIRECTORY_RECORD_OF_THE_ROOT_DIRECTORY_ENTITY};
inline constexpr Tag kLastRootRecord{
    QX_ATT_OFFSET_OF_THE_LAST_DIRECTORY_RECORD_OF_THE_ROOT_DIRECTORY_ENTITY};
inline constexpr Tag kNextRecord{QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD};
inline constexpr Tag kLowerRecord{QX_ATT_OFFSET_OF_REFERENCED_LOWER_LEVEL_DIRECTORY_ENTITY};
inline constexpr Tag kMrdrRecord{QX_ATT_MRDR_DIRECTORY_RECORD_OFFSET};

constexpr bool isRecordLink(Tag tag) {
  return tag == kFirstRootRecord || tag == kLastRootRecord || tag == kNextRecord ||
         tag == kLowerRecord || tag == kMrdrRecord;
}

struct RecordPosition {
  uint64_t offset;  ///< Of the item's tag.
  MsgObj* record;
};

/// Turns the links of a directory and of its records, which are in file order, into item IDs.
/// QX_ERR_RECORD_OFFSET.
QXStatus QXI_DirOffsetsToItemIDs(MsgObj& directory, std::span<const RecordPosition> records);

/// Names a record after its type, as "DIR_REC_SR_DOCUMENT". Without a type it keeps its name.
void QXI_DirRecordItemName(MsgObj& record);

}  // namespace quexon

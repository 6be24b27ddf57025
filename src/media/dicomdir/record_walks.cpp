// The calls that walk and count the records of a DICOMDIR in memory.
#include "media/dicomdir/entities.h"
#include "message/object/objects.h"
#include "quexon/dicomdir.h"

namespace quexon {
namespace {

// Replaces the partial sum when the walk below a record fails.
constexpr uint32_t kNoCount = 0xFFFFFFFF;

/// Where the caller wants a record.
struct RecordOutput {
  int32_t* itemId;
  // Receives a pointer into the record's own name, which the caller must not free and which lasts
  // no longer than that name.
  const char** itemName;
  int* isLast;

  // Must hold before the other functions here run, since giveNone() and moveTo() write through all
  // three pointers untested.
  bool isComplete() const { return itemId && itemName && isLast; }

  // The end of a walk is a success, so a caller has to look for kNoRecord in the ID and not for an
  // error status.
  QXStatus giveNone() const {
    *itemId = kNoRecord;
    *itemName = nullptr;
    *isLast = 1;
    return QX_OK;
  }
};

// The record is looked up first, so a link that leads nowhere changes neither the cursor nor the
// caller's outputs. The last-record flag comes from the entity's lastRecord, not from the next
// link, so the two have to agree.
QXStatus moveTo(Directory directory, EntityObj& entity, int32_t id, RecordOutput output) {
  const MsgObj* record = findRecord(directory, id);
  if (!record) return QX_ERR_ITEM_ID;
  entity.cursor = *output.itemId = id;
  *output.itemName = record->name.c_str();
  *output.isLast = id == entity.lastRecord;
  return QX_OK;
}

// QX_ERR_DICOMDIR_ITEM says that the record a step starts from is missing; moveTo() gives
// QX_ERR_ITEM_ID for a missing target.
Result<int32_t> linkOfRecord(Directory directory, int32_t id, Tag link) {
  MsgObj* record = findRecord(directory, id);
  if (!record) return QX_ERR_DICOMDIR_ITEM;
  return readLink(*record, link);
}

// The root entity has no parent record, so its first link stands in the directory object; other
// entities are found through the lower link of their parent. Reaching a record rewinds the cursor
// that nextRecord() goes on from.
QXStatus QXI_EntityFirstRecord(Directory directory, EntityObj& entity, RecordOutput output) {
  const bool isRoot = entity.parentRecord == kNoRecord;
  QX_ASSIGN_OR_RETURN(const int32_t first,
                      isRoot ? readLink(directory.object, kFirstRootRecord)
                             : linkOfRecord(directory, entity.parentRecord, kLowerRecord));
  // A reading that stopped before the records has left a byte offset in the link.
  if (isRoot && (first == kNoRecord || entity.recordCount == 0)) return output.giveNone();
  return moveTo(directory, entity, first, output);
}

// With no cursor set, a lower entity starts at its first record, while the root reports none. At
// the end of a chain the cursor stays put: with records A and B and the cursor on B, a repeated
// call reports none again.
QXStatus nextRecord(Directory directory, EntityObj& entity, RecordOutput output) {
  if (entity.cursor == kNoRecord) {
    return entity.parentRecord == kNoRecord ? output.giveNone()
                                            : QXI_EntityFirstRecord(directory, entity, output);
  }
  QX_ASSIGN_OR_RETURN(const int32_t next, linkOfRecord(directory, entity.cursor, kNextRecord));
  return next == kNoRecord ? output.giveNone() : moveTo(directory, entity, next, output);
}

QXStatus lowerEntity(Directory directory, int32_t recordId, int32_t& entityId,
                     RecordOutput output) {
  QX_ASSIGN_OR_RETURN(MsgObj & record, objectOf(recordId, QX_ERR_ITEM_ID));
  QX_ASSIGN_OR_RETURN(const int32_t lower, lowerRecordOf(record));
  // A record with nothing below is no error: the entity ID becomes 0 and the outputs report no
  // record.
  if (lower == kNoRecord) {
    entityId = 0;
    return output.giveNone();
  }
  EntityObj* entity = entityOfRecord(directory, lower);
  if (!entity) return QX_ERR_ITEM_ID;
  entityId = entity->id;
  return QXI_EntityFirstRecord(directory, *entity, output);
}

/// Adds the records of a chain and of all below it. Links in a circle exceed `most` or the depth.
QXStatus DirCountRecords(Directory directory, int32_t first, int depth, size_t most,
                         uint32_t& count) {
  if (depth > kMaxNestingDepth) return QX_ERR_SYSTEM;
  for (int32_t id = first; id != kNoRecord;) {
    MsgObj* record = findRecord(directory, id);
    // The count is shared by all levels of the recursion, so the limit holds for the whole walk.
    // In a directory of 3 records, with the count begun at 1 for the starting record, two more
    // pass and a further one makes 4 and ends the walk.
    if (!record || ++count > most) return QX_ERR_SYSTEM;
    QX_ASSIGN_OR_RETURN(const int32_t lower, lowerRecordOf(*record));
    if (lower != kNoRecord && DirCountRecords(directory, lower, depth + 1, most, count) != QX_OK) {
      return QX_ERR_SYSTEM;
    }
    QX_ASSIGN_OR_RETURN(id, readLink(*record, kNextRecord));
  }
  return QX_OK;
}

// Counts the record and everything below it but not its siblings: a leaf gives 1, a record above
// two leaves gives 3.
QXStatus countWithAllBelow(Directory directory, int32_t recordId, uint32_t& count) {
  count = 1;
  QX_ASSIGN_OR_RETURN(MsgObj & record, objectOf(recordId, QX_ERR_SYSTEM));
  QX_ASSIGN_OR_RETURN(const int32_t lower, lowerRecordOf(record));
  const QXStatus status = DirCountRecords(directory, lower, 1, recordItemCount(directory), count);
  if (status != QX_OK) count = kNoCount;
  return status;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// The root entity's ID is stored before the walk, so the caller gets it for an empty directory
// too.
QXStatus QX_CALL QX_Dir_Root_Entity(int32_t dirID, int32_t* entityID, int32_t* itemID,
                                    const char** itemName, int* isLast) {
  const RecordOutput output{itemID, itemName, isLast};
  return withDirectory(dirID, entityID && output.isComplete(), [&](Directory directory) {
    *entityID = directory.block.root->id;
    return QXI_EntityFirstRecord(directory, *directory.block.root, output);
  });
}

QXStatus QX_CALL QX_Dir_Next_Entity(int32_t dirID, int32_t recordID, int32_t* entityID,
                                    int32_t* itemID, const char** itemName, int* isLast) {
  const RecordOutput output{itemID, itemName, isLast};
  return withDirectory(dirID, entityID && output.isComplete(), [&](Directory directory) {
    return lowerEntity(directory, recordID, *entityID, output);
  });
}

QXStatus QX_CALL QX_Dir_First_Record(int32_t dirID, int32_t entityID, int32_t* itemID,
                                     const char** itemName, int* isLast) {
  const RecordOutput output{itemID, itemName, isLast};
  return withDirectory(dirID, output.isComplete(), [&](Directory directory) {
    QX_ASSIGN_OR_RETURN(EntityObj & entity, QXI_EntityFind(directory.block, entityID));
    return QXI_EntityFirstRecord(directory, entity, output);
  });
}

QXStatus QX_CALL QX_Dir_Next_Record(int32_t dirID, int32_t entityID, int32_t* itemID,
                                    const char** itemName, int* isLast) {
  const RecordOutput output{itemID, itemName, isLast};
  return withDirectory(dirID, output.isComplete(), [&](Directory directory) {
    QX_ASSIGN_OR_RETURN(EntityObj & entity, QXI_EntityFind(directory.block, entityID));
    return nextRecord(directory, entity, output);
  });
}

QXStatus QX_CALL QX_Dir_Root_Count(int32_t dirID, uint32_t* count) {
  return withDirectory(dirID, count != nullptr, [&](Directory directory) {
    *count = directory.block.recordCount;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Dir_Entity_Count(int32_t dirID, int32_t entityID, uint32_t* count) {
  return withDirectory(dirID, count != nullptr, [&](Directory directory) {
    QX_ASSIGN_OR_RETURN(const EntityObj& entity, QXI_EntityFind(directory.block, entityID));
    *count = entity.recordCount;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Dir_Item_Count(int32_t dirID, int32_t recordID, uint32_t* count) {
  return withDirectory(dirID, count != nullptr, [&](Directory directory) {
    return countWithAllBelow(directory, recordID, *count);
  });
}

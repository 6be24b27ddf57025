// The index of a DICOMDIR in memory. An entity is one chain of sibling records (PS3.3 F.2.1).
#pragma once

#include <memory>

#include "foundation/function_ref.h"
#include "foundation/result.h"
#include "media/dicomdir/directory_info.h"
#include "media/stream/record_links.h"

namespace quexon {

/// What a link holds when it leads nowhere.
inline constexpr int32_t kNoRecord = 0;

/// Records are named by their item IDs, and name their entity by MsgObj::entityId.
struct EntityObj : PooledRecord<Pool::EntityObj> {
  int32_t id = 0;
  int32_t parentRecord = kNoRecord;  ///< None for the root.
  int32_t cursor = kNoRecord;        ///< The record that the walking calls gave last.
  int32_t lastRecord = kNoRecord;
  uint32_t recordCount = 0;
};

/// Guarded by the lock of its object.
struct DirBlock : DirectoryInfo {
  DirBlock() : DirectoryInfo(Kind::DirBlock) {}
  QXStatus releaseRecords(MsgObj& directory) override;

  EntityObj* root = nullptr;  ///< Never null once the block hangs on an object.
  uint32_t recordCount = 0;   ///< Of all entities.
  HashMap<int32_t, std::unique_ptr<EntityObj>> entities;
  int32_t idsBeyondCounter = 0;  ///< Given when those of the counter were in use.
};

struct Directory {
  MsgObj& object;
  DirBlock& block;
};

/// QX_ERR_DICOMDIR_ID unless it is a DICOMDIR with an index.
Result<Directory> directoryOf(MsgObj* object);

/// The door of the record calls: the checks in their order, then the body under the directory's
/// lock.
QXStatus withDirectory(int32_t dirId, bool hasAllPointers,
                       FunctionRef<QXStatus(Directory)> body) noexcept;

/// A new, empty entity with the next free ID.
EntityObj& QXI_EntityNew(DirBlock& block);

/// QX_ERR_ENTITY_ID.
Result<EntityObj&> QXI_EntityFind(const DirBlock& block, int32_t entityId);

void QXI_EntityDelete(DirBlock& block, EntityObj& entity);

/// Takes all records out of the directory, which keeps only its empty root.
void clearDirectory(Directory directory);

/// Indexes a cleared directory that has then been read. QX_ERR_DICOMDIR_ITEM for a link that cannot
/// be read; QX_ERR_SYSTEM for links that form no tree of this directory's records.
QXStatus QXI_EntityBuildTree(Directory directory);

/// The item of that ID if this directory holds it, else null. Follow links only through this: those
/// of a damaged directory may be any number.
MsgObj* findRecord(Directory directory, int32_t itemId);

/// Null when the ID names no record, or one that is in no entity.
EntityObj* entityOfRecord(Directory directory, int32_t id);

/// Takes items out of (0004,1220) and frees them. Without items it holds a NULL value.
void removeRecordsIf(Directory directory, FunctionRef<bool(const MsgObj&)> shouldRemove);

/// The number of items in (0004,1220), which bounds every walk along the links.
size_t recordItemCount(Directory directory);

/// The value of a link; QX_ERR_DICOMDIR_ITEM when it cannot be read.
Result<int32_t> readLink(MsgObj& holder, Tag link);

/// The same, where a link that cannot be read leads nowhere.
int32_t linkOrNone(MsgObj& holder, Tag link);

/// The first record below a record, or kNoRecord, also when the attribute is absent.
Result<int32_t> lowerRecordOf(MsgObj& record);

}  // namespace quexon

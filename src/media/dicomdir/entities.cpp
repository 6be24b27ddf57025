/*
 * Keeps the in-memory index of a DICOMDIR, in which each chain of sibling records is an entity,
 * and builds it from the links stored in the records. Clearing empties the record sequence and
 * leaves one root; after the file has been read, QXI_EntityBuildTree follows the links and stamps
 * each record it reaches with its entity's ID. Later lookups go from an item ID to the record and
 * from that stamp to the entity. The index is guarded by the directory object's lock, while the ID
 * counter is shared by all directories and has its own.
 */
#include "media/dicomdir/entities.h"

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"

namespace quexon {
namespace {

constexpr int32_t kFirstEntityId = 100;
constexpr int32_t kLastCountedEntityId = 31000;

/// One counter serves all directories. Guarded by S.entityObjSemaphore.
struct EntityCounter {
  // One below the first ID, because nextCountedId steps before it answers.
  int32_t lastId = kFirstEntityId - 1;
};
constinit LibraryState<EntityCounter> counter;

int32_t nextCountedId() {
  Lock lock(S.entityObjSemaphore);
  int32_t& id = counter->lastId;
  // After 31000 the count starts again at 100, so an ID may still be in use; freeId checks that
  // for its own directory.
  id = id < kLastCountedEntityId ? id + 1 : kFirstEntityId;
  return id;
}

// Stepping from the candidate to a free ID would pass every entity of a large directory each time.
int32_t freeId(DirBlock& block) {
  int32_t id = nextCountedId();
  while (id <= kLastCountedEntityId && block.entities.contains(id)) {
    // The counted range holds 30901 IDs. With that many entities or more, the search leaves the
    // range at once instead of trying each ID.
    const bool allCountedAreTaken = block.entities.size() > kLastCountedEntityId - kFirstEntityId;
    id = allCountedAreTaken ? kLastCountedEntityId + 1 : id + 1;
  }
  // Past the range the IDs are 31001, 31002 and so on, counted per directory.
  if (id <= kLastCountedEntityId) return id;
  // An emptied directory keeps its root, whose ID may be one of these.
  do id = kLastCountedEntityId + ++block.idsBeyondCounter;
  while (block.entities.contains(id));
  return id;
}

/// Calls `visit` with each record of the directory, in the order of its sequence.
template <class Visit>
void forEachRecord(MsgObj& directory, Visit visit) {
  const TagObj* sequence = QXI_FindTag(directory, kRecordSequence);
  if (!sequence) return;
  for (const ValueView value : sequence->values.views()) {
    if (MsgObj* record = value.item()) visit(*record);
  }
}

/// The statuses do not matter: the definition of a service that is no directory lacks these.
void setEmptyLinks(MsgObj& directory) {
  // No entity has ID 0, as IDs start at 100, so 0 marks a record that belongs to none.
  forEachRecord(directory, [](MsgObj& record) { record.entityId = 0; });
  if (TagObj* sequence = QXI_FindTag(directory, kRecordSequence)) {
    QXI_FreeTagValues(directory, *sequence, {.freeItems = true});
  }
  setValue(directory, kFirstRootRecord, kNoRecord);
  setValue(directory, kLastRootRecord, kNoRecord);
  QXI_SetValueToNull(Which::First, directory, kRecordSequence);
}

/// Leaves the root as the only entity, and without records.
void keepOnlyRoot(DirBlock& block) {
  // The root is told by its address, so block.root must already point at the entity that is to
  // stay.
  std::erase_if(block.entities,
                [&](const auto& entry) { return entry.second.get() != block.root; });
  EntityObj& root = *block.root;
  root.cursor = root.lastRecord = kNoRecord;
  block.recordCount = root.recordCount = 0;
  block.idsBeyondCounter = 0;
}

// Turns the links into entities. The records are looked up once, at construction, so the sequence
// must be complete by then and stay unchanged during the build.
class TreeBuilder {
 public:
  explicit TreeBuilder(Directory directory) : block_(directory.block) {
    forEachRecord(directory.object, [&](MsgObj& record) { records_.emplace(record.id, &record); });
  }

  bool hasRecords() const { return !records_.empty(); }

  // Walks one chain and recurses into each record's lower chain before going on. If the root chain
  // is 5, 6 and record 5 leads down to 7, 8, the root gets 5 and 6, a second entity with
  // parentRecord 5 gets 7 and 8, and the block counts 4 records. An error ends the build and
  // leaves what was made so far.
  QXStatus QXI_EntityBuildChain(EntityObj& entity, int32_t first, int depth) {
    if (depth > kMaxNestingDepth) return QX_ERR_SYSTEM;
    entity.cursor = first;
    // The walk must end even on looping links: a record can be claimed once, and a second visit is
    // an error.
    for (int32_t id = first; id != kNoRecord;) {
      QX_ASSIGN_OR_RETURN(MsgObj & record, claim(id, entity));
      QX_ASSIGN_OR_RETURN(const int32_t lower, lowerRecordOf(record));
      if (lower != kNoRecord) {
        // The map holds pointers to entities, so this reference and the callers' stay valid while
        // deeper calls add more.
        EntityObj& below = QXI_EntityNew(block_);
        below.parentRecord = id;
        QX_RETURN_IF_ERROR(QXI_EntityBuildChain(below, lower, depth + 1));
      }
      QX_ASSIGN_OR_RETURN(id, readLink(record, kNextRecord));
    }
    return QX_OK;
  }

 private:
  Result<MsgObj&> claim(int32_t id, EntityObj& entity) {
    const auto found = records_.find(id);
    // A link to an item outside this directory's sequence ends here.
    if (found == records_.end()) return QX_ERR_SYSTEM;
    MsgObj& record = *found->second;
    if (record.entityId != 0) {
      QXlog(QX_LOG_ERROR, "Circular reference in DICOMDIR! item %d already referenced", id);
      return QX_ERR_SYSTEM;
    }
    record.entityId = entity.id;
    // Overwritten at every step, so the end of the chain remains.
    entity.lastRecord = id;
    ++entity.recordCount;
    ++block_.recordCount;
    return record;
  }

  DirBlock& block_;
  HashMap<int32_t, MsgObj*> records_;
};

}  // namespace

QXStatus DirBlock::releaseRecords(MsgObj& directory) {
  setEmptyLinks(directory);
  // The new root must be set before keepOnlyRoot, which then drops the old one with the rest.
  // clearDirectory, in contrast, keeps the root it finds.
  root = &QXI_EntityNew(*this);
  keepOnlyRoot(*this);
  return QX_OK;
}

QXStatus QXI_InitDirectoryInfo(MsgObj& object) {
  auto block = std::make_unique<DirBlock>();
  // The root is made before the block is attached, so an attached block has one from the start.
  block->root = &QXI_EntityNew(*block);
  setEmptyLinks(object);
  object.dirInfo = std::move(block);
  return QX_OK;
}

Result<Directory> directoryOf(MsgObj* object) {
  // The cast below is unchecked and relies on this test of the kind.
  if (!object || object->kind != ObjectKind::Dicomdir ||
      !object->hasDirInfo(DirInfo::Kind::DirBlock)) {
    return QX_ERR_DICOMDIR_ID;
  }
  return Directory{*object, static_cast<DirBlock&>(*object->dirInfo)};
}

QXStatus withDirectory(int32_t dirId, bool hasAllPointers,
                       FunctionRef<QXStatus(Directory)> body) noexcept {
  return exported([&] {
    // A null pointer is reported ahead of a wrong directory ID when a call has both.
    if (!hasAllPointers) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const Directory directory, directoryOf(findObject(dirId)));
    Lock lock(directory.object.lock);
    return body(directory);
  });
}

EntityObj& QXI_EntityNew(DirBlock& block) {
  auto entity = std::make_unique<EntityObj>();
  const int32_t id = entity->id = freeId(block);
  return *block.entities.emplace(id, std::move(entity)).first->second;
}

Result<EntityObj&> QXI_EntityFind(const DirBlock& block, int32_t entityId) {
  const auto found = block.entities.find(entityId);
  if (found == block.entities.end()) return QX_ERR_ENTITY_ID;
  return *found->second;
}

void QXI_EntityDelete(DirBlock& block, EntityObj& entity) {
  // The ID is copied because erase destroys the entity that holds it. Counts and the records'
  // entityId are left alone.
  const int32_t id = entity.id;
  block.entities.erase(id);
}

void clearDirectory(Directory directory) {
  keepOnlyRoot(directory.block);
  setEmptyLinks(directory.object);
}

QXStatus QXI_EntityBuildTree(Directory directory) {
  QX_ASSIGN_OR_RETURN(const int32_t first, readLink(directory.object, kFirstRootRecord));
  TreeBuilder builder(directory);
  // An empty directory is no error and keeps the root it has.
  if (first == kNoRecord || !builder.hasRecords()) return QX_OK;
  directory.block.root = &QXI_EntityNew(directory.block);
  return builder.QXI_EntityBuildChain(*directory.block.root, first, 1);
}

MsgObj* findRecord(Directory directory, int32_t itemId) {
  MsgObj* item = findObject(itemId);
  // The ID may name an object of another directory, hence the comparison of the parent.
  return item && item->isItem() && item->parentId == directory.object.id ? item : nullptr;
}

EntityObj* entityOfRecord(Directory directory, int32_t id) {
  const MsgObj* record = findRecord(directory, id);
  if (!record) return nullptr;
  // A record in no entity carries 0, which is never found, so the answer is null.
  const Result<EntityObj&> entity = QXI_EntityFind(directory.block, record->entityId);
  return entity ? &*entity : nullptr;
}

void removeRecordsIf(Directory directory, FunctionRef<bool(const MsgObj&)> shouldRemove) {
  TagObj* sequence = QXI_FindTag(directory.object, kRecordSequence);
  if (!sequence || sequence->vr != Vr::SQ) return;
  // Only the sequence changes; links, cursors and counts that mention the removed records are left
  // to the caller.
  removeItemsIf(*sequence, shouldRemove, true);
  if (sequence->length == 0) QXI_SetValueToNull(Which::First, directory.object, *sequence);
}

size_t recordItemCount(Directory directory) {
  const TagObj* sequence = QXI_FindTag(directory.object, kRecordSequence);
  return sequence ? sequence->values.size() : 0;
}

Result<int32_t> readLink(MsgObj& holder, Tag link) {
  const Result<uint32_t> value = readNumber<uint32_t>(holder, link);
  if (!value) return QX_ERR_DICOMDIR_ITEM;
  // Values above 0x7FFFFFFF turn negative, 0xFFFFFFFF into -1; no range is checked here, so the
  // lookup of the record has to refuse them.
  return static_cast<int32_t>(*value);
}

int32_t linkOrNone(MsgObj& holder, Tag link) {
  const Result<int32_t> record = readLink(holder, link);
  return record ? *record : kNoRecord;
}

Result<int32_t> lowerRecordOf(MsgObj& record) {
  // An absent attribute means no lower records, while one that is present but unreadable is an
  // error.
  if (!QXI_FindTag(record, kLowerRecord)) return kNoRecord;
  return readLink(record, kLowerRecord);
}

}  // namespace quexon

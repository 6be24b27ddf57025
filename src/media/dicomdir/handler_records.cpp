// The calls of the DICOMDIR handler that walk, add, release and delete records.
#include <algorithm>

#include "foundation/exported.h"
#include "media/dicomdir/record_tree.h"
#include "media/dicomdir/record_types.h"
#include "media/stream/record_links.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/dicomdir_handler.h"

namespace quexon {
namespace {

constexpr uint16_t kRecordInUse = 0xFFFF;
constexpr std::string_view kPrivateRecord = "PRIVATE";
constexpr Tag kPrivateRecordUid{QX_ATT_PRIVATE_RECORD_UID};

enum class Takes : bool { Record, RecordOrRoot };

/// The door of the calls: runs body(tree, node) under the tree's lock. The node and its tree live
/// until the end, whatever the body frees.
template <class Body>
QXStatus withNode(int32_t id, Takes takes, bool hasAllPointers, Body body) {
  return exported([&] {
    if (!hasAllPointers) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const MsgObj& object, objectOf(id, QX_ERR_RECORD_ID));
    std::shared_ptr<RecordTree> tree;
    RecordPtr node;
    if (object.hasDirInfo(DirInfo::Kind::HandlerRecord)) {
      const auto& link = static_cast<const RecordOfItem&>(*object.dirInfo);
      tree = link.tree;
      node = link.record;
    } else if (takes == Takes::RecordOrRoot && object.hasDirInfo(DirInfo::Kind::HandlerDirectory)) {
      tree = static_cast<const DdhDirectory&>(*object.dirInfo).tree;
      node = tree->root;
    } else {
      return QX_ERR_RECORD_ID;
    }
    Lock lock(tree->lock);
    // Another thread may have released the record while this one waited for the lock.
    if (node != tree->root && node->itemId != id) return QX_ERR_RECORD_ID;
    return body(*tree, *node);
  });
}

/// The same for a call that gives a record: its ID, or 0 for none.
template <class Find>
QXStatus giveRecord(int32_t id, Takes takes, int32_t* foundId, Find find) {
  if (foundId) *foundId = 0;
  return withNode(id, takes, foundId, [&](RecordTree& tree, DdhRecord& node) {
    QX_ASSIGN_OR_RETURN(const auto& found, find(tree, node));
    if (found) *foundId = found->itemId;
    return QX_OK;
  });
}

/// QX_END_OF_LIST when the callback has stopped the walk.
QXStatus TraverseRecords(RecordTree& tree, DdhRecord& parent, void* userInfo, RecordVisitFn visit) {
  const uint32_t timesCleared = parent.timesCleared;
  const auto levelStands = [&] { return parent.timesCleared == timesCleared; };
  for (uint32_t ordinal = 0; levelStands();) {
    QX_ASSIGN_OR_RETURN(const RecordPtr record, tree.childAfter(parent, ordinal));
    if (!record) break;
    ordinal = record->ordinal;
    const QX_TRAVERSAL next = visit(record->itemId, userInfo);
    if (next == QX_TRAVERSE_LEAVE_LEVEL) break;
    if (next == QX_TRAVERSE_STOP) return QX_END_OF_LIST;
    if (next != QX_TRAVERSE_DESCEND && next != QX_TRAVERSE_SKIP_LOWER)
      return QX_ERR_CALLBACK_FAILED;
    if (next == QX_TRAVERSE_DESCEND && levelStands() && !record->isDeleted) {
      QX_RETURN_IF_ERROR(TraverseRecords(tree, *record, userInfo, visit));
    }
  }
  return QX_OK;
}

/// A type of a new record that is to be looked up.
bool isSopClassUid(const char* typeOrUid) {
  const std::string_view text = typeOrUid ? typeOrUid : "";
  return text.starts_with("1.") && text != "1.";
}

/// The type of a new record below a parent, from a type name, a SOP Class UID or the depth.
Result<std::string_view> typeBelow(RecordTree& tree, DdhRecord& parent, const char* typeOrUid) {
  constexpr const char* kTypeByDepth[] = {"PATIENT", "STUDY", "SERIES", "IMAGE", "PRIVATE"};
  if (!typeOrUid) return kTypeByDepth[std::min<size_t>(parent.depth, std::size(kTypeByDepth) - 1)];

  const char* type = isSopClassUid(typeOrUid) ? RecordTypeForSopClass(typeOrUid) : typeOrUid;
  if (!type) return QX_ERR_LOWER_RECORD_TYPE;
  String parentType = kRootOfHandler;
  if (parent.parent) {
    QX_ASSIGN_OR_RETURN(MsgObj & item, tree.LoadRecordItem(parent));
    QX_ASSIGN_OR_RETURN(parentType, readText(item, kRecordType));
  }
  QX_RETURN_IF_ERROR(CheckChildRecordType(parentType, type));
  return type;
}

Result<RecordPtr> AddRecord(RecordTree& tree, DdhRecord& parent, const char* typeOrUid) {
  QX_ASSIGN_OR_RETURN(const std::string_view type, typeBelow(tree, parent, typeOrUid));
  if (parent.depth >= kMaxNestingDepth) return QX_ERR_RECORD_OFFSET;
  OwnedObject item = QXI_CreateMsgObject(ObjectKind::Item);
  if (setValue(*item, kNextRecord, kNoOffset) != QX_OK ||
      setValue(*item, QX_ATT_RECORD_IN_USE_FLAG, kRecordInUse) != QX_OK ||
      setValue(*item, kLowerRecord, kNoOffset) != QX_OK) {
    return QX_ERR_SYSTEM;
  }
  if (setValue(*item, kRecordType, type) != QX_OK) return QX_ERR_RECORD_TYPE;
  // A PRIVATE record names what it holds (PS3.3 F.5): for a class that has no record type of its
  // own, that is its SOP Class UID.
  if (type == kPrivateRecord && isSopClassUid(typeOrUid) &&
      setValue(*item, kPrivateRecordUid, std::string_view(typeOrUid)) != QX_OK) {
    return QX_ERR_SYSTEM;
  }
  QX_RETURN_IF_ERROR(tree.readAllChildren(parent));
  tree.addChild(parent, std::move(item));
  return parent.children.back();
}

Result<DdhRecord*> parentRecordOf(RecordTree& tree, DdhRecord& record) {
  if (record.parent == tree.root.get()) return nullptr;
  QX_RETURN_IF_ERROR(tree.LoadRecordItem(*record.parent).status());
  return record.parent;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_DDH_Get_First_Lower_Record(int32_t parentID, int32_t* recordID) {
  return giveRecord(parentID, Takes::RecordOrRoot, recordID,
                    [](RecordTree& tree, DdhRecord& parent) { return tree.childAfter(parent, 0); });
}

QXStatus QX_CALL QX_DDH_Get_Next_Record(int32_t recordID, int32_t* nextID) {
  return giveRecord(recordID, Takes::Record, nextID, [](RecordTree& tree, DdhRecord& record) {
    return tree.childAfter(*record.parent, record.ordinal);
  });
}

QXStatus QX_CALL QX_DDH_Get_Parent_Record(int32_t recordID, int32_t* parentID) {
  return giveRecord(recordID, Takes::Record, parentID, parentRecordOf);
}

QXStatus QX_CALL QX_DDH_Add_Record(int32_t parentID, const char* type, int32_t* recordID) {
  return giveRecord(
      parentID, Takes::RecordOrRoot, recordID,
      [&](RecordTree& tree, DdhRecord& parent) { return AddRecord(tree, parent, type); });
}

QXStatus QX_CALL QX_DDH_Traverse_Records(int32_t parentID, void* userInfo, RecordVisitFn function) {
  return withNode(parentID, Takes::RecordOrRoot, function,
                  [&](RecordTree& tree, DdhRecord& parent) {
                    const QXStatus status = TraverseRecords(tree, parent, userInfo, function);
                    return status == QX_END_OF_LIST ? QX_OK : status;
                  });
}

QXStatus QX_CALL QX_DDH_Get_Record_Type(int32_t recordID, QX_RECORD_TYPE* type) {
  if (type) *type = QX_RECORD_UNKNOWN;
  return withNode(recordID, Takes::Record, type, [&](RecordTree& tree, DdhRecord& record) {
    QX_ASSIGN_OR_RETURN(MsgObj & item, tree.LoadRecordItem(record));
    if (const Result<String> text = readText(item, kRecordType)) *type = RecordTypeCode(*text);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_DDH_Release_Record(int32_t recordID) {
  return withNode(recordID, Takes::Record, true, [](RecordTree& tree, DdhRecord& record) {
    if (record.offset != kNoOffset) tree.release(record);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_DDH_Delete_Record(int32_t recordID) {
  return withNode(recordID, Takes::Record, true, [](RecordTree& tree, DdhRecord& record) {
    tree.remove(record);
    return QX_OK;
  });
}

// What the DICOMDIR handler knows of a directory file: the records that have been reached so far.
#pragma once

#include <memory>

#include "media/dicomdir/directory_file.h"
#include "media/dicomdir/directory_info.h"
#include "media/stream/decoder.h"
#include "message/object/objects.h"

namespace quexon {

struct DdhRecord;

/// Shared, because a traversal's callback may drop the very nodes that the walk stands on.
using RecordPtr = std::shared_ptr<DdhRecord>;

/// The file offset that stands for no record.
inline constexpr uint32_t kNoOffset = 0;

/// A record, or the root above the top-level records.
struct DdhRecord {
  DdhRecord* parent = nullptr;  ///< Null for the root, and once the node has been dropped.
  uint32_t ordinal = 0;         ///< Rises along the parent's children.
  int depth = 0;
  int32_t itemId = 0;  ///< 0 while the item is not loaded.

  // As they are in the file; a new record has none.
  uint32_t offset = kNoOffset;
  uint32_t nextOffset = kNoOffset;
  uint32_t lowerOffset = kNoOffset;

  Vector<RecordPtr> children;        ///< The start of the chain below; deleted records included.
  uint32_t unreadChild = kNoOffset;  ///< Where that chain goes on.
  uint32_t lastOrdinal = 0;
  uint32_t timesCleared = 0;  ///< Tells a walk that the children are no longer those it knew.

  bool isDeleted = false;
  bool hasChangesBelow = false;
};

/// The fixed places of the file.
struct DirectoryLayout {
  QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN;
  uint64_t sequenceLengthAt = 0;
  uint32_t sequenceLength = 0;
  uint32_t lastRootRecord = kNoOffset;  ///< The first is the root's lowerOffset.
  std::optional<uint64_t> appendOffset;

  uint64_t firstItemAt() const { return sequenceLengthAt + sizeof sequenceLength; }
};

/// Everything here is guarded by `lock`.
class RecordTree : public std::enable_shared_from_this<RecordTree> {
 public:
  SyncObject lock;
  QXfileop file;
  DirectoryLayout layout;
  const RecordPtr root = makeShared<DdhRecord>();

  /// The first child after the one of that ordinal (0: the first of all) that is not deleted, with
  /// its item loaded; or null.
  Result<RecordPtr> childAfter(DdhRecord& parent, uint32_t ordinal);

  /// Reads what is unread of the chain below a node.
  QXStatus readAllChildren(DdhRecord& parent);

  /// Makes the item the last child of a parent whose chain has been read.
  void addChild(DdhRecord& parent, OwnedObject item);

  /// The record's item, which is read again if it has been released.
  Result<MsgObj&> LoadRecordItem(DdhRecord& record);

  /// Frees the item and drops the nodes below, with their unwritten changes.
  void release(DdhRecord& record);
  void remove(DdhRecord& record);

  /// Forgets all records, as if the file had none.
  void ReleaseDirectoryRecords();

  // For the update.

  /// The length of the item that begins at an offset; QX_END_OF_LIST at the sequence delimiter, and
  /// QX_END_OF_DATA at the end of the file.
  Result<uint32_t> itemLengthAt(uint64_t offset) const;

  /// Decodes a range of the record at an offset into an item; gives the offset where that ended.
  Result<uint64_t> DecodeRecord(uint64_t offset, uint32_t length, MsgObj& item,
                                TagRange range = {}) const;

  /// The offset of the last record that has been seen.
  uint32_t highestOffset() const { return highestOffset_; }

  /// A new record is in the file now.
  void noteWritten(const DdhRecord& record) noexcept;

 private:
  /// One offset has one parent and at most one node, so damaged links cannot lead in a circle.
  struct Claim {
    uint32_t parentOffset;
    bool hasNode;
  };

  Result<OwnedObject> readItem(uint32_t offset) const;
  Result<uint32_t> readOffset(MsgObj& item, Tag link, uint32_t recordOffset);
  QXStatus DecodeRecordNode(DdhRecord& parent);
  void adopt(DdhRecord& parent, const RecordPtr& record, OwnedObject item);
  void attachItem(const RecordPtr& record, OwnedObject item);
  void FreeRecordChildren(DdhRecord& parent);

  HashMap<uint32_t, Claim> claims_;
  uint32_t highestOffset_ = kNoOffset;
  bool hasWarned_ = false;
};

/// The directory information of the file object. Freeing it frees the items of all records.
struct DdhDirectory : DirectoryInfo {
  DdhDirectory() : DirectoryInfo(Kind::HandlerDirectory) {}
  ~DdhDirectory() override;
  QXStatus releaseRecords(MsgObj& directory) override;

  const std::shared_ptr<RecordTree> tree = makeShared<RecordTree>();
};

/// The directory information of a record's item.
struct RecordOfItem : DirInfo {
  RecordOfItem(std::shared_ptr<RecordTree> ownTree, RecordPtr ownRecord)
      : DirInfo(Kind::HandlerRecord), tree(std::move(ownTree)), record(std::move(ownRecord)) {}

  const std::shared_ptr<RecordTree> tree;
  const RecordPtr record;
};

/// Writes the pending changes of the directory whose file object this is.
QXStatus UpdateDirectory(RecordTree& tree, MsgObj& directory);

}  // namespace quexon

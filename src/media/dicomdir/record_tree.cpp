/*
 * Builds a tree of the records in a directory file while it is being walked, reading a record only
 * when it is needed. childAfter serves the nodes it knows and otherwise has DecodeRecordNode read
 * one record at the parent's unreadChild, take the offsets from its links and adopt it. Nodes know
 * their items by id, so an item can be freed and later read again from the node's offset. The
 * tree's methods take no lock themselves; their caller must hold it, as DdhDirectory does when it
 * releases the records.
 */
#include "media/dicomdir/record_tree.h"

#include <algorithm>
#include <cinttypes>

#include "foundation/byte_reader.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/scope_exit.h"
#include "media/stream/record_links.h"
#include "message/value/get_values.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr char kReader[] = "DecodeRecord";

QXStatus refuseItem(uint64_t offset, QXStatus status) {
  if (status == QX_END_OF_LIST || status == QX_ERR_RECORD_OFFSET) {
    QXlog_Function(kReader, QX_LOG_ERROR,
                   "DICOMDIR record item tag (FFFE,E000) not found at offset %" PRIu64, offset);
    return QX_ERR_RECORD_OFFSET;
  }
  QXlog_Function(kReader, QX_LOG_ERROR, "Failed to read DICOMDIR record at offset %" PRIu64,
                 offset);
  return QX_ERR_UNEXPECTED_END;
}

void freeItemOf(DdhRecord& record) {
  // Undoes attachItem. The id is cleared first, so the node counts as not loaded even if the
  // object has already gone. Resetting the information drops the item's shares in the node and the
  // tree, so others must still hold both.
  MsgObj* item = findObject(std::exchange(record.itemId, 0));
  if (!item || !item->hasDirInfo(DirInfo::Kind::HandlerRecord)) return;
  item->dirInfo.reset();
  --item->extraReferences;
  QXI_FreeItemObject(*item);
}

void noteChangeBelow(DdhRecord& parent) {
  for (DdhRecord* node = &parent; node; node = node->parent) node->hasChangesBelow = true;
}

auto firstAfter(Vector<RecordPtr>& children, uint32_t ordinal) {
  // A binary search, which relies on adopt giving each new child a higher ordinal than the one
  // before.
  return std::partition_point(children.begin(), children.end(),
                              [&](const RecordPtr& child) { return child->ordinal <= ordinal; });
}

}  // namespace

Result<uint32_t> RecordTree::itemLengthAt(uint64_t offset) const {
  const std::optional<ByteBuffer> bytes = file.read(offset, kShortHeaderSize);
  // An empty read means the end of the file, whereas a failed or short one leaves the header
  // incomplete and is refused below.
  if (bytes && bytes->empty()) return QX_END_OF_DATA;
  ByteReader header(bytes ? bytes->bytes() : Bytes{}, ByteOrder::Little);
  // Braces guarantee evaluation from left to right, so the group is read before the element.
  const Tag tag{header.u16(), header.u16()};
  const uint32_t length = header.u32();
  if (!header.ok()) return refuseItem(offset, QX_ERR_UNEXPECTED_END);
  if (tag == kSequenceDelimiter) return QX_END_OF_LIST;
  if (tag != kItemTag) return refuseItem(offset, QX_ERR_RECORD_OFFSET);
  if (length != 0) return length;
  QXlog_Function(kReader, QX_LOG_ERROR, "DICOMDIR record item length is zero at offset %" PRIu64,
                 offset);
  return QX_ERR_UNEXPECTED_END;
}

Result<uint64_t> RecordTree::DecodeRecord(uint64_t offset, uint32_t length, MsgObj& item,
                                          TagRange range) const {
  const uint64_t start = offset + kShortHeaderSize;
  const DecodeOptions options{.syntax = layout.syntax, .range = range, .itemLength = length};
  DecodeOutcome outcome;
  // An undefined length gives no end to read up to, so the decoder works directly on the file;
  // otherwise the whole item is fetched first.
  if (length == kUndefinedLength) {
    FileSource source = file.from(start);
    outcome = QXI_DecodeStream(item, options, source);
  } else {
    const std::optional<ByteBuffer> bytes = file.read(start, length);
    if (!bytes) return QX_ERR_CALLBACK_FAILED;
    outcome = QXI_DecodeStream(item, options, bytes->bytes());
  }
  QX_RETURN_IF_ERROR(outcome.status);
  // An item at 1000 with an 8-byte header and 200 decoded bytes gives 1208.
  return start + outcome.offset;
}

Result<OwnedObject> RecordTree::readItem(uint32_t offset) const {
  const Result<uint32_t> length = itemLengthAt(offset);
  // itemLengthAt returns these two without logging. A link must lead to an item, however, so here
  // they become errors.
  if (length.status() == QX_END_OF_LIST || length.status() == QX_END_OF_DATA) {
    return refuseItem(offset, length.status());
  }
  QX_RETURN_IF_ERROR(length.status());
  OwnedObject item = QXI_CreateMsgObject(ObjectKind::Item);
  QX_RETURN_IF_ERROR(DecodeRecord(offset, *length, *item).status());
  return item;
}

Result<uint32_t> RecordTree::readOffset(MsgObj& item, Tag link, uint32_t recordOffset) {
  const Result<uint32_t> offset = readNumber<uint32_t>(item, link);
  const QXStatus status = offset.status();
  if (status == QX_OK) return offset;
  const bool isNext = link == kNextRecord;
  // A link that is absent, empty or null means that no record follows, with a single warning for
  // the whole tree; any other failure is an error.
  if (status != QX_ERR_TAG && status != QX_ERR_NO_VALUE && status != QX_VALUE_IS_NULL) {
    QXlog_Function(kReader, QX_LOG_ERROR,
                   isNext ? "Failed to retrieve next reocrd offset value at %u, %s "
                          : "Failed to retrieve Lower Level Record offset at %u, %s",
                   recordOffset, QX_Error_Message(status));
    return QX_ERR_RECORD_OFFSET;
  }
  if (!std::exchange(hasWarned_, true)) {
    QXlog_Function(
        kReader, QX_LOG_WARNING,
        isNext
            ? "Failed to retrieve Offset of Next Directory Record value from record at %u"
            : "Failed to retrieve Offset of Lower Level Directory Record value from record at %u ",
        recordOffset);
  }
  return kNoOffset;
}

/// Reads the next unread record below a parent.
QXStatus RecordTree::DecodeRecordNode(DdhRecord& parent) {
  const uint32_t offset = parent.unreadChild;
  Claim& claim = claims_.try_emplace(offset, Claim{parent.offset, false}).first->second;
  // A record at 400 whose next link is again 400 finds that its claim already has a node, and is
  // refused. After a failed read the claim has none, so the same parent may try again.
  if (claim.hasNode || claim.parentOffset != parent.offset || parent.depth >= kMaxNestingDepth) {
    QXlog_Function(kReader, QX_LOG_ERROR, "DICOMDIR record at offset %u is linked wrongly", offset);
    return QX_ERR_RECORD_OFFSET;
  }
  QX_ASSIGN_OR_RETURN(OwnedObject item, readItem(offset));
  const RecordPtr record = makeShared<DdhRecord>();
  record->offset = offset;
  QX_ASSIGN_OR_RETURN(record->nextOffset, readOffset(*item, kNextRecord, offset));
  QX_ASSIGN_OR_RETURN(record->lowerOffset, readOffset(*item, kLowerRecord, offset));
  record->unreadChild = record->lowerOffset;
  adopt(parent, record, std::move(item));
  // Moves on only once the record is adopted, so a failed read leaves the chain where it was.
  parent.unreadChild = record->nextOffset;
  claim.hasNode = true;
  highestOffset_ = std::max(highestOffset_, offset);
  return QX_OK;
}

void RecordTree::adopt(DdhRecord& parent, const RecordPtr& record, OwnedObject item) {
  parent.children.push_back(record);
  // attachItem can throw; the child is then taken out again, and no ordinal has been used up.
  ScopeExit disown([&] { parent.children.pop_back(); });
  attachItem(record, std::move(item));
  disown.dismiss();
  record->parent = &parent;
  record->depth = parent.depth + 1;
  record->ordinal = ++parent.lastOrdinal;
}

void RecordTree::attachItem(const RecordPtr& record, OwnedObject item) {
  item->dirInfo = std::make_unique<RecordOfItem>(shared_from_this(), record);
  ++item->extraReferences;
  record->itemId = item.release()->id;
}

Result<MsgObj&> RecordTree::LoadRecordItem(DdhRecord& record) {
  if (MsgObj* item = findObject(record.itemId)) return *item;
  // A new record has no place in the file yet, so once its item is freed it cannot be read again.
  Result<OwnedObject> item =
      record.offset == kNoOffset ? QX_ERR_RECORD_OFFSET : readItem(record.offset);
  if (!item) {
    QXlog(QX_LOG_ERROR, "Failed to load DICOMDIR record at offset %u, %s", record.offset,
          QX_Error_Message(item.status()));
    return item.status();
  }
  // attachItem needs the shared pointer to this node: the first child beyond the ordinal before
  // its own is the node itself.
  attachItem(*firstAfter(record.parent->children, record.ordinal - 1), *std::move(item));
  return *findObject(record.itemId);
}

Result<RecordPtr> RecordTree::childAfter(DdhRecord& parent, uint32_t ordinal) {
  const auto found = std::find_if(firstAfter(parent.children, ordinal), parent.children.end(),
                                  [](const RecordPtr& child) { return !child->isDeleted; });
  if (found != parent.children.end()) {
    QX_RETURN_IF_ERROR(LoadRecordItem(**found).status());
    return *found;
  }
  if (parent.unreadChild == kNoOffset) return nullptr;
  QX_RETURN_IF_ERROR(DecodeRecordNode(parent));
  return parent.children.back();
}

QXStatus RecordTree::readAllChildren(DdhRecord& parent) {
  while (parent.unreadChild != kNoOffset) QX_RETURN_IF_ERROR(DecodeRecordNode(parent));
  return QX_OK;
}

void RecordTree::addChild(DdhRecord& parent, OwnedObject item) {
  // Records still unread in the file would later be placed behind this one, hence the need to read
  // the chain first.
  adopt(parent, makeShared<DdhRecord>(), std::move(item));
  noteChangeBelow(parent);
}

void RecordTree::noteWritten(const DdhRecord& record) noexcept {
  highestOffset_ = std::max(highestOffset_, record.offset);
  // Without the claim, a damaged link to this record is noticed one round later.
  withoutExceptions([&] {
    claims_[record.offset] = {record.parent->offset, true};
    return QX_OK;
  });
}

void RecordTree::FreeRecordChildren(DdhRecord& parent) {
  // The list is moved out and lives through the loop, so the nodes outlast the shares that their
  // items give up.
  for (const RecordPtr& child : std::exchange(parent.children, {})) {
    release(*child);
    child->parent = nullptr;
    if (const auto claim = claims_.find(child->offset); claim != claims_.end()) {
      // The offset may now be decoded again, but still only below the same parent.
      claim->second.hasNode = false;
    }
  }
  // The chain starts again from the file, while ordinals go on counting: children 1 to 3 come back
  // as 4 to 6.
  parent.unreadChild = parent.lowerOffset;
  parent.hasChangesBelow = false;
  ++parent.timesCleared;
}

void RecordTree::release(DdhRecord& record) {
  FreeRecordChildren(record);
  freeItemOf(record);
}

void RecordTree::remove(DdhRecord& record) {
  // The node stays in its parent's list, where childAfter skips it. Releasing it clears only its
  // own mark of changes, not those of its ancestors.
  record.isDeleted = true;
  noteChangeBelow(*record.parent);
  release(record);
}

void RecordTree::ReleaseDirectoryRecords() {
  FreeRecordChildren(*root);
  // Must come second, because FreeRecordChildren sets this back to the first record in the file.
  root->unreadChild = kNoOffset;
}

DdhDirectory::~DdhDirectory() {
  // The lock is given up at the end of the body, before the member tree is destroyed and may take
  // the lock object with it.
  Lock lock(tree->lock);
  tree->ReleaseDirectoryRecords();
}

QXStatus DdhDirectory::releaseRecords(MsgObj&) {
  Lock lock(tree->lock);
  tree->ReleaseDirectoryRecords();
  return QX_OK;
}

}  // namespace quexon

// Writing the handler's changes into the directory file. All is planned before a byte is written,
// and the tree changes only once all is written, so that a failed update can simply be repeated.
#include <algorithm>
#include <limits>

#include "foundation/byte_reader.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "media/dicomdir/record_tree.h"
#include "media/file/file_object.h"
#include "media/stream/encoder.h"
#include "media/stream/record_links.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/library.h"

namespace quexon {
namespace {

// Writes changes by appending: records already in the file stay where they are and get only their
// links patched, new ones go to the end of the sequence, and what followed that end is written
// again behind them. Deleted records are merely unlinked, so their bytes remain. UpdateDirectory
// finds the end, then has an Update plan the offsets and the list of changes, passes that list to
// the file, and calls commit. The caller must hold the tree's lock throughout, since the plan
// keeps raw pointers to records.
constexpr Tag kDirectoryGroupLength{kRecordSequence.group(), 0};
constexpr QXStatus kCannotUpdate = QX_ERR_NOT_A_DICOM_FILE;

/// Follows the items of a sequence of undefined length, from the last root record if there is one.
Result<uint64_t> findDelimiter(const RecordTree& tree, MsgObj& directory) {
  // Items follow each other without gaps, so a walk from any of them reaches the end, and the last
  // root record merely makes it shorter. The first root record and then the start of the sequence
  // serve if it is not known.
  Result<uint32_t> start = readNumber<uint32_t>(directory, kLastRootRecord);
  if (!start) {
    QXlog(QX_LOG_WARNING,
          "Failed to retrieve Offset of Last Directory Record of The Root Entity value");
    start = readNumber<uint32_t>(directory, kFirstRootRecord);
  }
  uint64_t offset = start && *start != kNoOffset ? *start : tree.layout.firstItemAt();
  while (true) {
    const Result<uint32_t> length = tree.itemLengthAt(offset);
    if (length.status() == QX_END_OF_DATA) {
      QXlog(QX_LOG_WARNING, "No Sequence Delimiter Element found in DICOMDIR");
    }
    // Both cases give the place for new items: where the delimiter stands, or the end of the data
    // if there is none.
    if (length.status() == QX_END_OF_DATA || length.status() == QX_END_OF_LIST) return offset;
    QX_RETURN_IF_ERROR(length.status());
    // The end of such an item is found only by decoding it. That stops at the item's own
    // delimiter, whose 8 bytes are then skipped.
    if (*length == kUndefinedLength) {
      const OwnedObject scratch = QXI_CreateMsgObject(ObjectKind::Item);
      QX_ASSIGN_OR_RETURN(offset, tree.DecodeRecord(offset, *length, *scratch));
      offset += kShortHeaderSize;
    } else {
      // An item at 500 with a length of 120 is followed by the next at 628.
      offset += kShortHeaderSize + uint64_t{*length};
    }
  }
}

Result<uint64_t> FindAppendOffset(const RecordTree& tree, MsgObj& directory) {
  const DirectoryLayout& layout = tree.layout;
  // Once found, the end is remembered, and commit moves it on, so later updates need no search.
  if (layout.appendOffset) return *layout.appendOffset;
  uint64_t offset = layout.firstItemAt() + layout.sequenceLength;
  if (layout.sequenceLength == kUndefinedLength) {
    QX_ASSIGN_OR_RETURN(offset, findDelimiter(tree, directory));
  }
  // An end equal to the file size is fine, as the sequence may be the last thing in the file. With
  // the first item at 412 and a length of 1000 the end is 1412, which a file of 1400 bytes cannot
  // hold.
  if (offset > tree.file.size() || offset < layout.firstItemAt()) return QX_ERR_RECORD_OFFSET;
  return offset;
}

// Gives the four bytes of a number as they stand in the file: 410, or 0x19A, becomes 9A 01 00 00.
ByteBuffer littleEndian(uint32_t number) {
  ByteBuffer bytes;
  bytes.appendNumber(number, ByteOrder::Little);
  return bytes;
}

// Writes the 8 bytes of tag and length without a VR, the form that items and delimiters have in
// explicit and implicit syntax alike.
void appendHeader(ByteBuffer& bytes, Tag tag, uint32_t length) {
  storeTag(bytes.extend(kTagSize).data(), tag, ByteOrder::Little);
  bytes.appendNumber(length, ByteOrder::Little);
}

// Serves a single update: plan, then the writing of changes(), then commit. The tree must not
// change in between, because links_ and changedParents_ point into it.
class Update {
 public:
  Update(RecordTree& tree, MsgObj& directory, uint64_t oldEnd)
      : tree_(tree), layout_(tree.layout), directory_(directory), oldEnd_(oldEnd), end_(oldEnd) {}

  QXStatus plan() {
    DdhRecord& root = *tree_.root;
    QX_ASSIGN_OR_RETURN(const Chain chain, planChain(root));
    chain_ = chain;
    // Has to come before the patches, as the order in changes_ puts the new records ahead of the
    // links to them. If only links changed, nothing is appended.
    if (!newRecords_.empty()) QX_RETURN_IF_ERROR(planAppending());
    for (const Links& links : links_) QX_RETURN_IF_ERROR(planPatches(links));
    // The root has no item in the file; its links are the first and last offsets in the header,
    // compared here with what the file holds.
    if (chain.first != root.lowerOffset) {
      QX_RETURN_IF_ERROR(UpdateRootOffsets(kFirstRootRecord, chain.first));
    }
    return chain.last == layout_.lastRootRecord ? QX_OK
                                                : UpdateRootOffsets(kLastRootRecord, chain.last);
  }

  /// New records first, then the lengths that include them, then the links that lead to them.
  std::span<const FileChange> changes() const { return changes_; }

  /// Brings the tree to the state of the written file.
  void commit() noexcept {
    for (const Links& links : links_) {
      links.record->offset = links.offset;
      links.record->nextOffset = links.next;
      links.record->lowerOffset = links.lower;
    }
    // Comes after the loop above, so that noteWritten sees the new offsets.
    for (const size_t index : newRecords_) tree_.noteWritten(*links_[index].record);
    for (DdhRecord* parent : changedParents_) {
      // Only now can deleted children go. planChain skips them, so neither links_ nor
      // changedParents_ points to one that is freed here.
      std::erase_if(parent->children, [](const RecordPtr& child) { return child->isDeleted; });
      parent->hasChangesBelow = false;
    }
    tree_.root->lowerOffset = chain_.first;
    layout_.lastRootRecord = chain_.last;
    layout_.appendOffset = end_;
    // An undefined length is a marker and not a number, so it must stay as it is.
    if (layout_.sequenceLength != kUndefinedLength) layout_.sequenceLength += growth();
    // These attributes were set once before, when the update was planned.
    for (const auto& [tag, value] : headerValues_) setValue(directory_, tag, value);
  }

 private:
  /// The offsets that a record is to have.
  struct Links {
    // Not owned: the tree keeps the record alive until commit.
    DdhRecord* record;
    uint32_t offset;
    uint32_t next;
    uint32_t lower;
  };

  struct Chain {
    uint32_t first = kNoOffset;
    uint32_t last = kNoOffset;
  };

  // The cast loses nothing, since place refuses an end that does not fit in 32 bits.
  uint32_t growth() const { return static_cast<uint32_t>(end_ - oldEnd_); }

  // Used for measuring in place and for encoding in WriteRecord. With different options the
  // lengths would disagree and the planned offsets would be wrong.
  EncodeOptions encoding() const {
    return {.syntax = layout_.syntax,
            .mode = ExportMode::Media,
            .undefinedLengthSequences = layout_.sequenceLength == kUndefinedLength};
  }

  /// Chains the children that stay, and gives each new one a place after all that is below it.
  Result<Chain> planChain(DdhRecord& parent) {
    changedParents_.push_back(&parent);
    // If no loaded child stays, the parent leads straight to the first child not yet loaded.
    Chain chain{parent.unreadChild};
    // An index and not a pointer, because links_ grows in this loop and in the recursion and may
    // move its elements.
    std::optional<size_t> previous;
    // With A at 500, B deleted, a new C and the end at 2000, A's next becomes 2000, and the chain
    // runs from 500 to 2000.
    for (const RecordPtr& child : parent.children) {
      if (child->isDeleted) continue;
      // The next link starts as the first unread sibling and keeps that value for the last child
      // that stays. A later one overwrites it.
      Links links{child.get(), child->offset, parent.unreadChild, child->lowerOffset};
      // The lower level is planned first, since a new record must know the offset of its first
      // child when it is written.
      if (child->hasChangesBelow) {
        QX_ASSIGN_OR_RETURN(const Chain below, planChain(*child));
        links.lower = below.first;
      }
      if (links.offset == kNoOffset) {
        QX_ASSIGN_OR_RETURN(links.offset, place(*child));
        // This is the index that links will get when it is pushed below. It is right only after
        // the recursion, which adds entries of its own.
        newRecords_.push_back(links_.size());
      }
      (previous ? links_[*previous].next : chain.first) = chain.last = links.offset;
      previous = links_.size();
      links_.push_back(links);
    }
    return chain;
  }

  // Changes the live item even while planning. That does no harm to a repeated update, which sets
  // both links anew.
  static Result<MsgObj&> itemWithLinks(const DdhRecord& record, uint32_t next, uint32_t lower) {
    MsgObj* item = findObject(record.itemId);
    if (!item) QXlog(QX_LOG_ERROR, "Trying to write a record without content");
    if (!item || setValue(*item, kNextRecord, next) != QX_OK ||
        setValue(*item, kLowerRecord, lower) != QX_OK) {
      return QX_ERR_SYSTEM;
    }
    return *item;
  }

  Result<uint32_t> place(const DdhRecord& record) {
    // The links are not known yet, but they are 32-bit numbers, so the length is the same whatever
    // they hold.
    QX_ASSIGN_OR_RETURN(MsgObj & item, itemWithLinks(record, kNoOffset, kNoOffset));
    QX_ASSIGN_OR_RETURN(const uint32_t length, encodedLength(item, encoding()));
    // Takes the old end as the offset and moves the end past header and content: with the end at
    // 2000 and a length of 150, the record gets 2000 and the end becomes 2158.
    const uint64_t offset = std::exchange(end_, end_ + kShortHeaderSize + length);
    // The extra 8 bytes leave room for a sequence delimiter within the 32-bit range.
    if (end_ + kShortHeaderSize > std::numeric_limits<uint32_t>::max()) return kCannotUpdate;
    return static_cast<uint32_t>(offset);
  }

  QXStatus WriteRecord(const Links& links, ByteBuffer& bytes) const {
    QX_ASSIGN_OR_RETURN(MsgObj & item, itemWithLinks(*links.record, links.next, links.lower));
    // The bytes so far must end exactly where this record was planned, or links to it would miss.
    if (oldEnd_ + bytes.size() != links.offset) return QX_ERR_SYSTEM;
    // The length is written as 0 and filled in once the item is encoded, in the four bytes just
    // before its content.
    appendHeader(bytes, kItemTag, 0);
    const size_t start = bytes.size();
    QX_RETURN_IF_ERROR(encodeToMemory(item, encoding(), bytes));
    store(bytes.data() + start - sizeof(uint32_t), static_cast<uint32_t>(bytes.size() - start));
    return QX_OK;
  }

  /// The new records, and after them once more all that followed the old ones.
  QXStatus planAppending() {
    ByteBuffer bytes;
    for (const size_t index : newRecords_) QX_RETURN_IF_ERROR(WriteRecord(links_[index], bytes));
    if (bytes.size() != growth()) return QX_ERR_SYSTEM;
    // Asking for the size of the whole file is more than can be left, so this reads through to the
    // end.
    const std::optional<ByteBuffer> rest = tree_.file.read(oldEnd_, tree_.file.size());
    if (!rest) return QX_ERR_CALLBACK_FAILED;
    const bool isDefined = layout_.sequenceLength != kUndefinedLength;
    // With no bytes behind the old end there is no delimiter either, so the sequence gets one.
    if (!isDefined && rest->empty()) appendHeader(bytes, kSequenceDelimiter, 0);
    bytes.append(rest->bytes());
    changes_.push_back({oldEnd_, std::move(bytes), "fwrite error"});

    // A defined length must cover the new records or readers would stop before them: 1000 with a
    // growth of 158 becomes 1158.
    if (isDefined) {
      changes_.push_back({layout_.sequenceLengthAt, littleEndian(layout_.sequenceLength + growth()),
                          "Failed to write record sequence length"});
    }
    // The group length counts the sequence too, so it grows by the same amount. It is optional,
    // and without it there is nothing to adjust.
    const Result<uint32_t> groupLength = readNumber<uint32_t>(directory_, kDirectoryGroupLength);
    if (!groupLength || *groupLength == kUndefinedLength) return QX_OK;
    return UpdateRootOffsets(kDirectoryGroupLength, *groupLength + growth());
  }

  QXStatus planPatches(const Links& links) {
    const DdhRecord& record = *links.record;
    // A new record is written with its final links, so only those already in the file need
    // patches.
    if (record.offset == kNoOffset) return QX_OK;
    if (links.next != record.nextOffset) {
      QX_RETURN_IF_ERROR(UpdateRecordOffset(record, kNextRecord, links.next));
    }
    return links.lower == record.lowerOffset
               ? QX_OK
               : UpdateRecordOffset(record, kLowerRecord, links.lower);
  }

  /// The length of the value of the element at an offset, if that has the tag.
  Result<std::optional<uint32_t>> GetElementLength(uint64_t offset, Tag tag,
                                                   const char* owner) const {
    // Gives an error if the header cannot be read, an empty optional if another tag stands there,
    // and otherwise the length.
    const std::optional<ByteBuffer> bytes = tree_.file.read(offset, kShortHeaderSize);
    if (!bytes || bytes->size() < kShortHeaderSize) {
      QXlog(QX_LOG_ERROR, "Failed to read offset tag 0x%X from %s", tag.value, owner);
      return QX_ERR_CALLBACK_FAILED;
    }
    ByteReader header(bytes->bytes(), ByteOrder::Little);
    // Not std::nullopt, which would leave the Result itself without a value.
    if (Tag{header.u16(), header.u16()} != tag) return std::optional<uint32_t>();
    // Implicit syntax has a 32-bit length right after the tag. Explicit syntax has a VR and then a
    // 16-bit length, the short form that number elements use.
    if (!syntaxTraits(layout_.syntax).explicitVr) return header.u32();
    header.skip(kVrSize);
    return header.u16();
  }

  void AddOffsetPatch(uint64_t element, uint32_t value) {
    // The value follows the 8-byte header, so an element at 600 is patched at 608. Callers first
    // make sure that the value has four bytes.
    const auto position = static_cast<uint32_t>(element + kShortHeaderSize);
    changes_.push_back({position, littleEndian(value),
                        formatText("Failed to update record offset at %u in %s", position,
                                   tree_.file.path().c_str())});
  }

  Result<uint64_t> locate(const DdhRecord& record, Tag tag) const {
    QX_ASSIGN_OR_RETURN(const uint32_t length, tree_.itemLengthAt(record.offset));
    // Decodes into a scratch item up to the tag just below the wanted one, which gives the offset
    // where that should begin and leaves the live item alone.
    const OwnedObject scratch = QXI_CreateMsgObject(ObjectKind::Item);
    return tree_.DecodeRecord(record.offset, length, *scratch, {tag, tag.value - 1});
  }

  QXStatus UpdateRecordOffset(const DdhRecord& record, Tag tag, uint32_t value) {
    MsgObj* item = findObject(record.itemId);
    // A record whose item is not loaded has nothing to set in memory, and only the file is
    // patched.
    if (const QXStatus status = item ? setValue(*item, tag, value) : QX_OK; status != QX_OK) {
      QXlog(QX_LOG_ERROR,
            "Failed to update record offset tag in directory record item object (0x%X), %s",
            tag.value, QX_Error_Message(status));
      return QX_ERR_SYSTEM;
    }
    const Result<uint64_t> element = locate(record, tag);
    // System and reading failures keep their status; others mean that the record's structure does
    // not allow the patch.
    if (element.status() == QX_ERR_SYSTEM || element.status() == QX_ERR_CALLBACK_FAILED) {
      return element.status();
    }
    if (!element) return kCannotUpdate;
    QX_ASSIGN_OR_RETURN(const auto length, GetElementLength(*element, tag, "DICOMDIR record"));
    // An empty optional equals no number, so a missing element falls through to the errors below.
    if (length == sizeof value) {
      AddOffsetPatch(*element, value);
      return QX_OK;
    }
    if (!length) {
      QXlog(QX_LOG_ERROR, "Tag 0x%X is missing from direcotry record at offset %u", tag.value,
            value);
    } else if (*length == 0) {
      QXlog(QX_LOG_ERROR, "Tag 0x%X has no value in directory record at offset %u", tag.value,
            value);
    } else {
      QXlog(QX_LOG_ERROR, "Tag 0x%X has invalid length %u in directory record at offset %u",
            tag.value, *length, value);
    }
    return kCannotUpdate;
  }

  /// For a number in the file's header. Only the offset of the first record must be there.
  QXStatus UpdateRootOffsets(Tag tag, uint32_t value) {
    const Result<uint32_t> before = readNumber<uint32_t>(directory_, tag);
    // Stores the present number again, or 0 if there is none, to find out now whether the
    // attribute can be set. The new value waits in headerValues_, so a failed update leaves the
    // old one.
    if (const QXStatus status = setValue(directory_, tag, before ? *before : 0); status != QX_OK) {
      QXlog(QX_LOG_ERROR,
            "Failed to update record offset tag in directory message object (0x%X), %s", tag.value,
            QX_Error_Message(status));
      return QX_ERR_SYSTEM;
    }
    headerValues_.emplace_back(tag, value);

    const OwnedObject scratch = createEmptyFile(kDicomdirService);
    FileSource source = tree_.file.from(0);
    // Decodes the header again from the start of the file, up to just below the tag, to learn
    // where its element stands.
    const DecodeOutcome header = QXI_DecodeStream(
        *scratch,
        {.syntax = EXPLICIT_LITTLE_ENDIAN, .range = {.last = tag.value - 1}, .isFile = true},
        source);
    if (header.status != QX_OK) return kCannotUpdate;
    QX_ASSIGN_OR_RETURN(const auto length, GetElementLength(header.offset, tag, "DICOMDIR"));
    if (length == sizeof value) {
      AddOffsetPatch(header.offset, value);
      return QX_OK;
    }
    if (length.value_or(0) != 0) {
      QXlog(QX_LOG_ERROR, "Record Offset value (0x%X) in DICOMDIR has invalid length %u", tag.value,
            *length);
      return kCannotUpdate;
    }
    // Without a value to patch, the other numbers are left out of the file, though commit still
    // sets them in the directory object.
    if (tag != kFirstRootRecord) return QX_OK;
    QXlog(QX_LOG_ERROR,
          length ? "Tag 0x%X has no value, can not update DICOMDIR"
                 : "Offset tag 0x%X missing from DICOMDIR",
          tag.value);
    return kCannotUpdate;
  }

  RecordTree& tree_;
  DirectoryLayout& layout_;
  MsgObj& directory_;
  const uint64_t oldEnd_;
  uint64_t end_;

  Chain chain_;
  // Lower records come before their parents, as planChain adds a record only after the level below
  // it.
  Vector<Links> links_;
  Vector<size_t> newRecords_;  ///< Into links_, in file order.
  Vector<DdhRecord*> changedParents_;
  Vector<std::pair<Tag, uint32_t>> headerValues_;
  Vector<FileChange> changes_;
};

}  // namespace

QXStatus UpdateDirectory(RecordTree& tree, MsgObj& directory) {
  // Changes are made through loaded records, so without any at the root there is nothing to write.
  if (tree.root->children.empty()) return QX_OK;
  const Result<uint64_t> end = FindAppendOffset(tree, directory);
  if (!end) {
    QXlog(QX_LOG_ERROR, "Failed to get append offset for DICOMDIR (%s)",
          QX_Error_Message(end.status()));
    return QX_ERR_RECORD_OFFSET;
  }
  tree.layout.appendOffset = *end;
  QX_ASSIGN_OR_RETURN(platform::File writer, tree.file.beginUpdate());
  // The last root record is taken from the loaded children, so the root's must be complete before
  // planning.
  QX_RETURN_IF_ERROR(tree.readAllChildren(*tree.root));
  // Appending would move a record that lies behind what claims to be the end of the sequence.
  if (tree.highestOffset() >= *end) return QX_ERR_RECORD_OFFSET;

  Update update(tree, directory, *end);
  QX_RETURN_IF_ERROR(update.plan());
  QX_RETURN_IF_ERROR(tree.file.update(writer, update.changes()));
  // Reached only when the file has taken the changes; after an earlier return the tree still
  // describes the old file.
  update.commit();
  return QX_OK;
}

}  // namespace quexon

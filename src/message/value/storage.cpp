/*
 * Puts blocks of bytes into one of three places, as attribute.storage says: nodes in memory, a
 * temporary file or the application's callback, and keeps the attribute's length, valueCount and
 * cursor in step. A block that is not empty passes beginBlock, which on a first block releases the
 * old values and may switch to file storage; it then goes into memory nodes or through putOutside.
 * Reading, patching and counting number the memory nodes first and the file's blocks after them.
 * Items leave a sequence through dropItem, after the counters have been brought up to date.
 */
#include "message/value/storage.h"

#include <algorithm>

#include "foundation/config/config.h"
#include "foundation/dictionary/dictionary.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/callbacks.h"
#include "quexon/library.h"
#include "quexon/values.h"

namespace quexon {
namespace {

// Bounds the array in swapInPlace that collects one split element, so no VR that gets there may
// have a greater width.
constexpr size_t kWidestElement = 8;

// A refusal is logged and goes no further: QXI_FreeTagValues returns nothing, and the release goes
// on whatever the callback answers.
void sendFreeData(MsgObj& object, TagObj& attribute) {
  CallbackArguments arguments{.isFirst = 0, .isLast = 0};
  const QXStatus status = QXI_CallValueCallback(object, attribute, FREE_DATA, arguments);
  if (status == QX_OK) return;
  QXlog(QX_LOG_WARNING,
        "Unexpected return status when calling registered callback with FREE_DATA: %s",
        QX_Error_Message(status));
}

/// Drops the values of an attribute that no callback holds, and keeps its kind of storage.
void startOver(MsgObj& object, TagObj& attribute) {
  if (!attribute.hasValue()) return;
  // QXI_FreeTagValues sets an attribute with a file back to Memory, so the storage is saved before
  // and restored after. A value kept in a file is therefore replaced in a file, even by a small
  // one.
  const Storage storage = attribute.storage;
  QXI_FreeTagValues(object, attribute);
  attribute.storage = storage;
}

// Makes the record on first use. The file on disk follows when FileObj::append gets bytes, so a
// record of empty blocks alone has none.
FileObj& fileOf(TagObj& attribute) {
  Attached<FileObj>& file = attribute.needExtras().file;
  return file ? *file : file.emplace();
}

/// A value that could not be written whole is no value: the attribute is left empty.
QXStatus QXI_PutToFile(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  FileObj& file = fileOf(attribute);
  // Bulk data is cut up: with a setting of 4096, 10000 bytes become blocks of 4096, 4096 and 1808.
  // The setting is raised to at least 1, since append would never finish with 0. Anything else
  // stays one block, because each block counts as a value.
  const size_t mostPerBlock = isBulk(attribute.vr)
                                  ? static_cast<size_t>(std::max(configInt(OBOW_BUFFER_SIZE), 1))
                                  : block.size();
  QXStatus status = withoutExceptions([&] {
    return block.empty() ? QX_OK : file.append(object, attribute.tag, block, mostPerBlock);
  });
  // Closing can reveal that bytes were lost, so it comes before the length and count are raised.
  if (status == QX_OK && place.isLast) status = file.close();
  if (status != QX_OK) {
    QXI_FreeTagValues(object, attribute);
    return status;
  }
  attribute.length += block.size();
  // An offset-table item stays in memory ahead of the file, so both are counted: one node and
  // three blocks make 4.
  attribute.valueCount = static_cast<uint32_t>(attribute.values.size() + file.blockCount());
  return QX_OK;
}

// Keeps the totals alone, as the bytes go to the callback. The value counts as one however many
// blocks it comes in; an undefined length restarts at 0, so blocks of 100 and 50 bytes then give
// 150.
QXStatus putToCallback(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  if (!block.empty()) {
    attribute.valueCount = 1;
    if (attribute.length == kUndefinedLength) attribute.length = 0;
    attribute.length += block.size();
    if (configBool(CALCULATE_DEFINED_LENGTH_FOR_CB)) {
      attribute.needExtras().encodedLength += static_cast<uint32_t>(block.size());
    }
  }
  return handBlockToCallback(object, attribute, TAKE_DATA, block, place);
}

QXStatus putOutside(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  return attribute.storage == Storage::File ? QXI_PutToFile(object, attribute, block, place)
                                            : putToCallback(object, attribute, block, place);
}

// Swaps in a work buffer, since the given bytes are read-only. Pieces hold whole elements, so that
// none is split between two: with `most` 8 and width 4, a block of 10 bytes goes out as 8 and 2.
QXStatus putOutsideSwapped(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  const size_t width = traits(attribute.vr).width;
  const size_t most = workBufferSizeFor(width);
  ByteBuffer piece;
  for (Bytes rest = block; !rest.empty(); rest = rest.subspan(piece.size())) {
    piece.clear();
    piece.append(rest.first(std::min(most, rest.size())));
    swapElements(piece.mutableBytes(), width);
    // In that example the 8 bytes alone can be first and the 2 bytes alone last. Passing `place`
    // on unchanged would close the file after each piece and tell a callback of several
    // beginnings.
    const BlockPlace piecePlace{place.isFirst && rest.size() == block.size(),
                                place.isLast && rest.size() == piece.size()};
    QX_RETURN_IF_ERROR(putOutside(object, attribute, piece.bytes(), piecePlace));
  }
  return QX_OK;
}

QXStatus deleteFromFile(TagObj& attribute) {
  const uint32_t number = attribute.cursor.number;
  FileObj* file = attribute.file().get();
  if (number == 0 || !file || number > file->blockCount()) return QX_END_OF_VALUES;
  attribute.length -= file->blockSize(number - 1);
  // Removes the entry but not the bytes, so the offsets of the other blocks still hold.
  file->erase(number - 1);
  --attribute.valueCount;
  // After value 3 is deleted the cursor stands at 2, and the old value 4 is now number 3.
  --attribute.cursor.number;
  return QX_OK;
}

QXStatus deleteFromMemory(TagObj& attribute, bool freeItem) {
  if (attribute.values.empty()) return QX_OK;
  ValueCursor& cursor = attribute.cursor;
  // A cursor at 0 or at 1 means the first value.
  const size_t index = std::max(cursor.number, 1U) - 1;
  if (index > 0 && (cursor.pastEnd || index >= attribute.values.size())) return QX_END_OF_VALUES;

  const ValueView value = attribute.values.view(index);
  // Fetched now, because erase removes the node that the view looks into.
  MsgObj* item = value.item();
  // The length of a sequence counts items, not bytes.
  attribute.length -= attribute.vr == Vr::SQ ? 1 : value.size();
  --attribute.valueCount;
  attribute.values.erase(index);
  // Deleting number 3 leaves the cursor at 2, and deleting the first leaves it at 1; pastEnd is
  // set once nothing remains.
  cursor = {std::max(static_cast<uint32_t>(index), 1U), attribute.values.empty()};
  if (item) dropItem(*item, freeItem);
  return QX_OK;
}

/// An element may lie across any number of blocks.
void swapInPlace(ValueList& blocks, size_t width) {
  // Holds pointers rather than copies, so that an element lying in several blocks is swapped where
  // it stands.
  std::array<uint8_t*, kWidestElement> split{};
  size_t gathered = 0;
  const auto gather = [&](MutableBytes bytes) {
    for (uint8_t& byte : bytes) split[gathered++] = &byte;
    if (gathered < width) return;
    for (size_t at = 0; at < width / 2; ++at) std::swap(*split[at], *split[width - 1 - at]);
    gathered = 0;
  };
  for (ValueObj& block : blocks.nodes()) {
    MutableBytes bytes = block.mutableBytes();
    // With width 4 and blocks of 6 and 2 bytes, the first block has no head, swaps 4 bytes and
    // leaves 2 in `split`; the head of the second is the 2 bytes that complete the element. The
    // modulo makes the head 0 when nothing is pending.
    const size_t head = std::min((width - gathered) % width, bytes.size());
    gather(bytes.first(head));
    bytes = bytes.subspan(head);
    swapElements(bytes, width);
    gather(bytes.last(bytes.size() % width));
  }
}

/// What comes before a block that is not empty is stored: a first one replaces what is there.
QXStatus beginBlock(MsgObj& object, TagObj& attribute, size_t size, BlockPlace place) {
  // Tested before the old values are released, so a refused block changes nothing. It also keeps
  // the later casts to uint32_t within range.
  if (size >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  if (place.isFirst && attribute.storage != Storage::Callback) {
    startOver(object, attribute);
    // Decides by the size of the first block alone; later blocks follow it to the same place.
    chooseStorage(object, attribute, size);
  }
  return QX_OK;
}

}  // namespace

size_t workBufferSizeFor(size_t width) {
  const auto size = static_cast<size_t>(std::max(configInt(WORK_BUFFER_SIZE), 0));
  // With width 4, a setting of 10 gives 8, and one of 3 or below 0 gives 4. The width is a divisor
  // and must not be 0.
  return std::max(size - size % width, width);
}

void QXI_FreeTagValues(MsgObj& object, TagObj& attribute, ReleaseOptions options) noexcept {
  if (attribute.storage == Storage::Callback) {
    // FREE_DATA has to go out before detachCallback, while the callback is still bound.
    if (configBool(USE_FREE_DATA_CALLBACK)) sendFreeData(object, attribute);
    if (!options.keepCallback) detachCallback(attribute);
  } else {
    if (attribute.extras) attribute.extras->file.reset();
    attribute.storage = Storage::Memory;
  }
  attribute.cursor = {};
  attribute.valueCount = 0;
  attribute.length = 0;
  attribute.isEncapsulated = false;
  if (attribute.extras) {
    attribute.extras->encodedLength = 0;
    // A callback that is bound again without a stream holds its value from the first byte.
    attribute.extras->streamOffset = 0;
    attribute.extras->pixelState.reset();
  }

  // Freeing an item may call the application, which must not meet half a sequence.
  ValueList released;
  released.takeFrom(attribute.values);
  for (const ValueView value : released.views()) {
    if (MsgObj* item = value.item()) dropItem(*item, options.freeItems);
  }
}

QXStatus QXI_StoreValueBlock(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place,
                             ByteOrder order) {
  if (block.empty()) {
    // Answered before beginBlock, so an empty block releases no old values, not even as a first
    // one.
    const bool hasListener = attribute.storage == Storage::Callback || attribute.file();
    return place.isLast && hasListener ? putOutside(object, attribute, block, place) : QX_OK;
  }
  QX_RETURN_IF_ERROR(beginBlock(object, attribute, block.size(), place));
  const size_t width = order == ByteOrder::Big ? traits(attribute.vr).width : 0;
  if (attribute.storage != Storage::Memory) {
    return width > 1 ? putOutsideSwapped(object, attribute, block, place)
                     : putOutside(object, attribute, block, place);
  }
  const MutableBytes room = QXI_AllocValueSpace(attribute, static_cast<uint32_t>(block.size()));
  copyBytes(room.data(), block);
  // Covers the new bytes alone, so numbers from earlier calls in the same node are not turned a
  // second time.
  if (width > 1) swapElements(room, width);
  return QX_OK;
}

QXStatus storeOwnedBlock(MsgObj& object, TagObj& attribute, ByteBuffer&& block, BlockPlace place) {
  // Numbers must join those already in the first node, which the copying path sees to.
  if (block.empty() || !isBulk(attribute.vr)) {
    return QXI_StoreValueBlock(object, attribute, block.bytes(), place);
  }
  QX_RETURN_IF_ERROR(beginBlock(object, attribute, block.size(), place));
  if (attribute.storage != Storage::Memory) {
    return putOutside(object, attribute, block.bytes(), place);
  }
  // The size is taken from what adopt returns, because `block` has been given away.
  attribute.length += attribute.values.adopt(std::move(block)).size();
  ++attribute.valueCount;
  return QX_OK;
}

QXStatus QXI_StoreReceivedBlock(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  if (block.size() >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  const auto length = static_cast<uint32_t>(block.size());
  if (attribute.storage == Storage::Callback) {
    // The callback is asked first: if it refuses, both lengths stay as they were. They are then
    // assigned, not added to as in putToCallback, since the item replaces the value.
    QX_RETURN_IF_ERROR(handBlockToCallback(object, attribute, TAKE_RECEIVED_DATA, block, place));
    attribute.length = length;
    if (configBool(CALCULATE_DEFINED_LENGTH_FOR_CB)) attribute.needExtras().encodedLength = length;
    return QX_OK;
  }
  startOver(object, attribute);
  copyBytes(QXI_AllocValueSpace(attribute, length).data(), block);
  return QX_OK;
}

void appendEmptyValue(TagObj& attribute) {
  if (attribute.storage == Storage::File) {
    fileOf(attribute).appendEmptyBlock();
  } else {
    attribute.values.append(0, isMultiValuedText(attribute.vr));
  }
  // The length stays as it is: a length of 0 with a count above 0 is what tells NULL from no
  // value.
  ++attribute.valueCount;
}

void appendItem(MsgObj& object, TagObj& sequence, MsgObj& item) {
  // A NULL sequence has length 0 but still holds an empty node, which would be counted beside the
  // new item.
  if (sequence.length == 0) startOver(object, sequence);
  sequence.values.appendItem(item);
  ++sequence.valueCount;
  ++sequence.length;
  object.needsValidationPreparation = true;
  item.parentId = object.id;
  if (isPrivate(sequence.tag)) item.privateSequenceTag = sequence.tag;
  holdItem(item);
}

void removeItemsIf(TagObj& sequence, FunctionRef<bool(const MsgObj&)> shouldRemove,
                   bool freeItems) {
  sequence.values.eraseIf([&](const ValueView value) {
    MsgObj* item = value.item();
    if (!item || !shouldRemove(*item)) return false;
    // Undoes what appendItem added. The cursor may have stood on a removed item, so it starts
    // again.
    --sequence.valueCount;
    --sequence.length;
    sequence.cursor = {};
    dropItem(*item, freeItems);
    return true;
  });
}

QXStatus QXI_DeleteValue(MsgObj& object, TagObj& attribute, bool freeItem) {
  if (isNumeric(attribute.vr) || (isBulk(attribute.vr) && attribute.vr != Vr::UN)) {
    return QX_ERR_VR_INCOMPATIBLE;
  }
  if (attribute.length == 0) {
    // Without any length the count decides: no value gives QX_ERR_NO_VALUE and a single one
    // QX_VALUE_IS_NULL, while with three empty text values deletion goes on.
    if (attribute.valueCount < std::max(attribute.cursor.number, 1U)) return QX_ERR_NO_VALUE;
    if (attribute.valueCount == 1) return QX_VALUE_IS_NULL;
  }
  if (attribute.storage == Storage::Callback) return QX_OK;
  if (attribute.vr == Vr::UN) {
    QXI_FreeTagValues(object, attribute);
    return QX_OK;
  }
  return attribute.storage == Storage::File ? deleteFromFile(attribute)
                                            : deleteFromMemory(attribute, freeItem);
}

QXStatus patchBlock(TagObj& attribute, size_t index, size_t offset, Bytes bytes) {
  // With one node in memory, index 3 is block 2 of the file. The bytes must fit into the block
  // from `offset` on.
  if (index >= attribute.values.size()) {
    return attribute.file()->patch(index - attribute.values.size(), offset, bytes);
  }
  copyBytes(attribute.values.node(index).mutableBytes().subspan(offset, bytes.size()).data(),
            bytes);
  return QX_OK;
}

void swapTagHalves(MutableBytes values) {
  constexpr int kHalf = 16;
  for (size_t at = 0; at + sizeof(uint32_t) <= values.size(); at += sizeof(uint32_t)) {
    // The tag (0010,0020) is loaded as 0x00200010 and becomes 0x00100020. Rotating by half the
    // width undoes itself, so one function serves both directions.
    store(&values[at], std::rotl(load<uint32_t>(&values[at]), kHalf));
  }
}

Result<Bytes> BlockReader::readFromFile(size_t index) {
  if (index >= count()) return QX_END_OF_VALUES;
  // Made for the first block that lies in the file, then kept, so that later reads profit from its
  // open file and its window.
  if (!fileReader_) fileReader_ = std::make_unique<TemporaryFileReader>();
  return fileReader_->read(object_, attribute_, index - attribute_.values.size());
}

Result<ByteBuffer> BlockReader::readAll() {
  // A length without blocks means that the bytes are held elsewhere, as with a callback.
  if (count() == 0 && attribute_.length != 0) return QX_ERR_NO_VALUE;
  ByteBuffer all;
  all.reserve(attribute_.length);
  for (size_t index = 0; index < count(); ++index) {
    QX_ASSIGN_OR_RETURN(const Bytes block, read(index));
    all.append(block);
  }
  return all;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Byte_Swap_OBOW(int32_t msgID, uint32_t tag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
    TagObj& attribute = found.attribute;
    if (!isBulk(attribute.vr) || attribute.vr == Vr::UN) return QX_ERR_VR_INCOMPATIBLE;
    // Single bytes have no order, so OB succeeds unchanged wherever it is stored.
    if (attribute.vr == Vr::OB) return QX_OK;
    if (attribute.storage == Storage::Callback) return QX_ERR_CALLBACK_IS_REGISTERED;
    if (attribute.storage == Storage::File) return QX_ERR_TEMPORARY_FILE;
    if (attribute.length == 0) return attribute.valueCount ? QX_VALUE_IS_NULL : QX_ERR_NO_VALUE;
    // Nothing records that the bytes were turned: a second call turns them back.
    swapInPlace(attribute.values, traits(attribute.vr).width);
    return QX_OK;
  });
}

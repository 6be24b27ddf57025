// Storing, reading and releasing the blocks of an attribute: in memory, in a temporary file or
// through the application's callback. Nothing here converts or checks a value.
#pragma once

#include <algorithm>

#include "foundation/config/config.h"
#include "foundation/function_ref.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/value/temporary_file.h"

namespace quexon {

/// Where a block stands in its value.
struct BlockPlace {
  bool isFirst = false;
  bool isLast = false;
};
inline constexpr BlockPlace kWholeValue{true, true};

struct ReleaseOptions {
  bool keepCallback = false;  ///< A bound callback stays bound.
  bool freeItems = false;     ///< Items that nothing else refers to are freed.
};

/// Releases all values and what goes with them: nodes, temporary file, pixel state and the offset
/// of a callback's value in its stream, and with FREE_DATA those of a callback.
void QXI_FreeTagValues(MsgObj& object, TagObj& attribute, ReleaseOptions options = {}) noexcept;

/// Whether a value that begins with this many bytes belongs in a temporary file.
inline bool goesToFile(const MsgObj& object, const TagObj& attribute, uint64_t length) {
  return object.largeValuesGoToFile &&
         static_cast<int64_t>(length) >=
             (object.isItem() ? configInt(LARGE_DATA_SIZE) : object.extras->largeValueSize) &&
         attribute.storage != Storage::Callback && attribute.vr != Vr::SQ &&
         !isNumeric(attribute.vr);
}

/// Moves an attribute without values to file storage if goesToFile says so.
inline void chooseStorage(const MsgObj& object, TagObj& attribute, uint64_t length) {
  if (goesToFile(object, attribute, length)) attribute.storage = Storage::File;
}

/// Appends a block of `length` bytes in memory, or that many bytes to the numbers that are there,
/// and returns them to be written. The storage must be Memory, and the VR not SQ unless length is
/// 0.
inline MutableBytes QXI_AllocValueSpace(TagObj& attribute, uint32_t length) {
  const bool numeric = isNumeric(attribute.vr) && length != 0;
  const MutableBytes room = numeric && !attribute.values.empty()
                                ? attribute.values.node(0).extend(length)
                                : attribute.values.append(length, isMultiValuedText(attribute.vr));
  attribute.length += length;
  // A number shorter than its VR's width still counts, so that it is written out again.
  attribute.valueCount =
      numeric ? std::max(static_cast<uint32_t>(attribute.length) / traits(attribute.vr).width, 1U)
              : attribute.valueCount + 1;
  return room;
}

/// Appends blocks of bulk data of these sizes in memory, one after another in one allocation, and
/// returns all their bytes to be written. The storage must be Memory, and the VR one of bulk data.
inline MutableBytes QXI_AllocAdjacentBlocks(TagObj& attribute, std::span<const uint32_t> sizes) {
  const MutableBytes room = attribute.values.appendAdjacent(sizes);
  attribute.length += room.size();
  attribute.valueCount += static_cast<uint32_t>(sizes.size());
  return room;
}

/// Stores a text value, numbers or a block of bulk data wherever the attribute's storage says; a
/// first block replaces what is there and may choose file storage. `order` is that of the bytes
/// given: a part of an element at their end is kept as it is. (An AT must be a Tag::value: see
/// swapTagHalves.) An empty block stores nothing, but tells a callback or a file that it is last.
QXStatus QXI_StoreValueBlock(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place,
                             ByteOrder order = ByteOrder::Little);

/// Stores a block of bulk data in host byte order that the caller gives away. Kept in memory, the
/// block is the buffer's own allocation rather than a copy of it, so that a decoded frame is never
/// held twice.
QXStatus storeOwnedBlock(MsgObj& object, TagObj& attribute, ByteBuffer&& block, BlockPlace place);

/// Replaces the value by the offset-table item that encapsulated data begins with, keeping the
/// storage. Unless a callback takes it (TAKE_RECEIVED_DATA), it is the attribute's first node
/// whatever the storage, so that it can grow in place.
QXStatus QXI_StoreReceivedBlock(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place);

/// Appends a NULL value.
void appendEmptyValue(TagObj& attribute);

/// Appends an item to a sequence, which from now on refers to it and is its parent. The caller
/// knows that the item does not contain the object.
void appendItem(MsgObj& object, TagObj& sequence, MsgObj& item);

/// Takes items out of a sequence in one pass, and resets its cursor.
void removeItemsIf(TagObj& sequence, FunctionRef<bool(const MsgObj&)> shouldRemove, bool freeItems);

/// Removes the text value or item under the attribute's cursor.
QXStatus QXI_DeleteValue(MsgObj& object, TagObj& attribute, bool freeItem);

/// Overwrites bytes within a stored block.
QXStatus patchBlock(TagObj& attribute, size_t index, size_t offset, Bytes bytes);

/// WORK_BUFFER_SIZE, brought to a whole number of elements, and at least one.
size_t workBufferSizeFor(size_t width);

/// Turns the values of a little-endian AT element (group, element) into Tag::value, and back.
void swapTagHalves(MutableBytes values);

/// Reads the blocks of an attribute that is stored in memory or in a file, in any order. A file is
/// open only while a reader lives.
class BlockReader {
 public:
  BlockReader(const MsgObj& object, const TagObj& attribute)
      : object_(object), attribute_(attribute) {}

  size_t count() const {
    return attribute_.values.size() + (attribute_.file() ? attribute_.file()->blockCount() : 0);
  }

  size_t size(size_t index) const {
    const size_t inMemory = attribute_.values.size();
    return index < inMemory ? attribute_.values.view(index).size()
                            : attribute_.file()->blockSize(index - inMemory);
  }

  /// Valid until the next read or change. QX_END_OF_VALUES, QX_ERR_TEMPORARY_FILE.
  Result<Bytes> read(size_t index) {
    if (index < attribute_.values.size()) return attribute_.values.view(index).bytes();
    return readFromFile(index);
  }

  /// All blocks, one after another.
  Result<ByteBuffer> readAll();

 private:
  Result<Bytes> readFromFile(size_t index);

  const MsgObj& object_;
  const TagObj& attribute_;
  std::unique_ptr<TemporaryFileReader> fileReader_;
};

}  // namespace quexon

// The record of one attribute.
#pragma once

#include <memory>

#include "foundation/memory/pool.h"
#include "foundation/tag.h"
#include "foundation/vr.h"
#include "message/object/attachment.h"
#include "message/object/value_list.h"
#include "quexon/dictionary.h"

namespace quexon {

struct CBObj;
struct FileObj;
struct PixelState;
struct ValTagObj;

inline constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

enum class Storage : char { Memory = 'M', File = 'F', Callback = 'C' };

/// Value multiplicity; QX_VM_UNLIMITED is the "n" of "1-n".
struct Vm {
  uint16_t low = 1;
  uint16_t high = QX_VM_UNLIMITED;
};

/// The position of a reader among the values of an attribute.
struct ValueCursor {
  uint32_t number = 0;   ///< From 1; 0 before the first read.
  bool pastEnd = false;  ///< The reader ran off the values in memory, and stays off them.
};

/// Values are stored by VR class:
///  - text: one block per value, without separators or padding;
///  - numeric: all elements in one block, in host order; an AT is its Tag::value;
///  - bulk: the bytes in blocks as they came, in host order; encapsulated data with its items;
///  - sequence: one node per item.
/// An empty block is a NULL value. storage.h changes values and keeps the counts true.
struct TagObj : PooledRecord<Pool::TagObj> {
  TagObj(Tag attributeTag, Vr attributeVr, Vm multiplicity)
      : tag(attributeTag), vr(attributeVr), vm(multiplicity) {}

  bool hasValue() const { return valueCount != 0 || length != 0; }

  /// What few attributes need: values outside memory and the frame readers' state. It is made by
  /// the first that sets any of it, and stays until the attribute goes.
  struct Extras : BufferRecord {
    /// With Storage::File, the blocks that follow those in memory.
    Attached<FileObj> file;
    Attached<CBObj> callback;
    /// Bytes passed to the callback (CALCULATE_DEFINED_LENGTH_FOR_CB).
    uint32_t encodedLength = 0;
    /// Where a callback's value began in the stream that it was read from; it goes with the values.
    /// A callback is told it in 32 bits, and asked for bytes only where they fit.
    uint64_t streamOffset = 0;
    /// What the frame readers and setters keep between calls; it goes with the values.
    Attached<PixelState> pixelState;
  };
  Extras& needExtras() { return *(extras ? extras : extras = std::make_unique<Extras>()); }

  // Each reads as nothing, or 0, while there is no record.
  const Attached<FileObj>& file() const {
    return extras ? extras->file : kNothingAttached<FileObj>;
  }
  const Attached<CBObj>& callback() const {
    return extras ? extras->callback : kNothingAttached<CBObj>;
  }
  const Attached<PixelState>& pixelState() const {
    return extras ? extras->pixelState : kNothingAttached<PixelState>;
  }
  uint64_t streamOffset() const { return extras ? extras->streamOffset : 0; }

  Tag tag;
  Vr vr;
  Storage storage = Storage::Memory;
  bool convertedFromUn = false;  ///< A sequence that was read from a UN of undefined length.
  bool isEncapsulated = false;   ///< Pixel data read with undefined length; goes with the values.
  Vm vm;
  uint32_t valueCount = 0;  ///< Values, elements or items; for bulk data, blocks.
  uint64_t length = 0;      ///< Bytes of all values, or items; may be kUndefinedLength.
  ValueCursor cursor;       ///< Of the first and next reads.
  const ValTagObj* definition = nullptr;
  TagObj* next = nullptr;
  TagObj* previous = nullptr;
  std::unique_ptr<Extras> extras;
  /// With Storage::File, at most a first block, which the blocks of the file follow.
  ValueList values;
};

// Every attribute of every item has this record, so that growth should be a choice. The fields
// before the values take 64 bytes, or 48 where pointers have 4; the whole is rounded up to the
// record's alignment.
static_assert(sizeof(TagObj) <
              (sizeof(void*) == 8 ? 64 : 48) + sizeof(ValueList) + alignof(TagObj));

}  // namespace quexon

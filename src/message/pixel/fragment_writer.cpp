/*
 * Builds an encapsulated value out of compressed frames: an offset table item, then fragments
 * under item headers, then a delimiter. The exported functions ask the application for blocks, run
 * them through the object's compressor and pass the output to a FragmentWriter, one for a frame.
 * The writer evens out the pieces, deals with the offset table when the frame's first bytes
 * arrive, and appends headers and data. The table and the running offset live in the attribute's
 * pixel state, which carries them from one frame's writer to the next. The first frame comes
 * before further ones, and closing comes last.
 */
#include "message/pixel/fragment_writer.h"

#include <array>

#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/scope_exit.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/pixel/codec_run.h"
#include "message/value/callbacks.h"
#include "message/value/set_values.h"
#include "quexon/pixel_data.h"

namespace quexon {
namespace {

// An item header is a 32-bit tag followed by a 32-bit length, so the length starts at byte 4.
constexpr size_t kLengthOffset = sizeof(uint32_t);

/// The block of the first fragment's header follows that of the offset table.
constexpr size_t kFirstFragmentBlock = 1;

using ItemHeader = std::array<uint8_t, kEncapHeaderSize>;

ItemHeader itemHeader(uint32_t tag, size_t length) {
  ItemHeader header;
  store(header.data(), tag);
  store(&header[kLengthOffset], static_cast<uint32_t>(length));
  return header;
}

/// Appends a block. Only a callback is told that it is a first one.
QXStatus appendBlock(MsgObj& object, TagObj& attribute, Bytes block, BlockPlace place) {
  // The value is about to grow, so bookmarks and tables that a reader has kept for it are
  // discarded.
  if (attribute.pixelState()) attribute.pixelState()->reader = {};
  place.isFirst &= attribute.storage == Storage::Callback;
  return QXI_StoreValueBlock(object, attribute, block, place);
}

// The length in the header counts the entries alone: a table of three entries gives a length of
// 12.
ByteBuffer tableItem(const Vector<uint32_t>& table) {
  const Bytes entries = asBytes(table.data(), table.size() * sizeof table[0]);
  ByteBuffer item(itemHeader(ENCAP_ITEM_IDENTIFIER, entries.size()));
  item.append(entries);
  return item;
}

/// Adds the last entry of the table to the stored item. A callback gets the whole item again.
QXStatus growStoredTable(MsgObj& object, TagObj& attribute, const Vector<uint32_t>& table,
                         bool isLast) {
  constexpr uint32_t kEntrySize = sizeof table[0];
  if (attribute.storage == Storage::Callback) {
    QX_RETURN_IF_ERROR(handBlockToCallback(object, attribute, TAKE_RECEIVED_DATA,
                                           tableItem(table).bytes(), {true, isLast}));
    if (configBool(CALCULATE_DEFINED_LENGTH_FOR_CB)) {
      attribute.needExtras().encodedLength += kEntrySize;
    }
  } else {
    // The table is block 0 of a stored value. It grows in place by one entry, and the length in
    // its header is rewritten to match, from 8 to 12 when a third entry comes.
    ValueObj& item = attribute.values.node(0);
    store(item.extend(kEntrySize).data(), table.back());
    store(&item.mutableBytes()[kLengthOffset], static_cast<uint32_t>(table.size() * kEntrySize));
  }
  attribute.length += kEntrySize;
  return QX_OK;
}

}  // namespace

// Fragments must have even lengths, so an odd last byte is held back and put before the next
// piece. Pieces of 3 and 5 bytes are stored as 2 and 6; if the 3 bytes were the whole frame, a
// zero would make them 4. An even piece with no byte held back is passed on without a copy.
QXStatus FragmentWriter::add(Bytes piece, bool isLast) {
  ByteBuffer evened;
  if (oddByte_ || piece.size() % 2 != 0) {
    if (oddByte_) evened.appendByte(*std::exchange(oddByte_, std::nullopt));
    evened.append(piece);
    if (isLast && evened.size() % 2 != 0) evened.appendByte(0);
    piece = evened.bytes().first(evened.size() - evened.size() % 2);
    if (piece.size() < evened.size()) oddByte_ = evened.bytes().back();
  }
  if (!piece.empty()) QX_RETURN_IF_ERROR(storePiece(piece, isLast));
  // A frame that gave no bytes at all stores nothing, not even a table entry, and still succeeds.
  return isLast && hasStored_ ? finishFrame(!piece.empty()) : QX_OK;
}

QXStatus FragmentWriter::storePiece(Bytes piece, bool isLast) {
  const bool isStart = !hasStored_;
  const bool beginsFragment = isStart || layout_ == Layout::FragmentPerPiece;
  // With one fragment per piece the total restarts at each piece; with a single fragment it adds
  // up over the frame. It is checked before anything is stored, so a first piece that is too long
  // leaves the value as it was.
  total_ = (beginsFragment ? 0 : total_) + piece.size();
  if (total_ >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  if (isStart) QX_RETURN_IF_ERROR(beginFrame(isLast));
  // Set before the header is stored, so that a failure from here on counts as a frame partly
  // written.
  hasStored_ = true;
  if (beginsFragment) {
    // With a single fragment this is the length of the first piece, which finishFrame replaces or
    // reports once the total is known.
    const ItemHeader header = itemHeader(ENCAP_ITEM_IDENTIFIER, piece.size());
    QX_RETURN_IF_ERROR(appendBlock(object_, attribute_, header, {isStart, false}));
  }
  QX_RETURN_IF_ERROR(appendBlock(object_, attribute_, piece, {false, isLast}));
  // Keeps the distance from the first fragment's header to the end of the data, which is the next
  // frame's table entry. Fragments of 100 and 50 bytes bring it to 108 + 58 = 166.
  pixelStateOf(attribute_).writer.runningOffset +=
      piece.size() + (beginsFragment ? kEncapHeaderSize : 0);
  return QX_OK;
}

QXStatus FragmentWriter::beginFrame(bool isLast) {
  if (configBool(CREATE_OFFSET_TABLE)) return QXI_UpdateOffsetTable(isLast);
  // A further frame of a value that was never begun would be taken for the table.
  return frame_ == Which::First || !attribute_.hasValue() ? QXI_StoreEmptyOffsetTable() : QX_OK;
}

// The first frame stores a table with the entry 0 and restarts the writer state; a further frame
// adds the running offset as its entry. Without a table from a first frame there is nothing to
// extend, and the call fails.
QXStatus FragmentWriter::QXI_UpdateOffsetTable(bool isLast) {
  if (frame_ == Which::First) {
    Vector<uint32_t> table{0};
    QX_RETURN_IF_ERROR(
        QXI_StoreReceivedBlock(object_, attribute_, tableItem(table).bytes(), {true, isLast}));
    pixelStateOf(attribute_).writer = {std::move(table)};
    return QX_OK;
  }
  WriterState& writer = pixelStateOf(attribute_).writer;
  if (writer.table.empty()) return QX_ERR_TAG;
  if (writer.runningOffset > UINT32_MAX) return QX_ERR_LENGTH_TOO_LARGE;
  writer.table.push_back(static_cast<uint32_t>(writer.runningOffset));
  // If the longer table can't be stored, the entry is removed again, so that the table in memory
  // still matches the stored one.
  ScopeExit takeBack([&] { writer.table.pop_back(); });
  QX_RETURN_IF_ERROR(growStoredTable(object_, attribute_, writer.table, isLast));
  takeBack.dismiss();
  return QX_OK;
}

QXStatus FragmentWriter::QXI_StoreEmptyOffsetTable() {
  const ItemHeader item = itemHeader(ENCAP_ITEM_IDENTIFIER, 0);
  return attribute_.storage == Storage::Callback
             ? appendBlock(object_, attribute_, item, {})
             : QXI_StoreReceivedBlock(object_, attribute_, item, {});
}

// Marks the end of the frame with an empty last block unless a callback has already had its last
// piece marked so. A single fragment's length is known just now: a stored header is patched, while
// a callback, whose header has already gone out, is told the length separately.
QXStatus FragmentWriter::finishFrame(bool isLastStored) {
  const auto length = static_cast<uint32_t>(total_);
  if (attribute_.storage == Storage::Callback) {
    if (!isLastStored) QX_RETURN_IF_ERROR(appendBlock(object_, attribute_, {}, {false, true}));
    if (layout_ != Layout::OneFragment) return QX_OK;
    CallbackArguments arguments{length};
    return QXI_CallValueCallback(object_, attribute_, TAKE_LENGTH, arguments);
  }
  if (layout_ == Layout::OneFragment) {
    QX_RETURN_IF_ERROR(patchBlock(attribute_, kFirstFragmentBlock, kLengthOffset,
                                  asBytes(&length, sizeof length)));
  }
  return appendBlock(object_, attribute_, {}, {false, true});  // closes a temporary file
}

QXStatus closeEncapsulatedValue(MsgObj& object, TagObj& attribute) {
  // A running offset of 0 means that no fragment has been stored since the table was begun, so
  // there is no value to close.
  if (configBool(CREATE_OFFSET_TABLE) && pixelStateOf(attribute).writer.runningOffset == 0) {
    return QX_ERR_TAG;
  }
  return appendBlock(object, attribute, itemHeader(kEncapDelimiter, 0), kWholeValue);
}

namespace {

/// The video syntaxes whose whole stream is one fragment (PS3.5 8.2.5 to 8.2.8).
bool isOneFragmentSyntax(QX_TRANSFER_SYNTAX syntax) {
  // The range goes by the order of the enumerators, so a syntax inserted between these two counts
  // as a video one.
  return syntax == MPEG2_MPML ||
         (syntax >= MPEG2_MPHL && syntax <= MPEG4_AVC_H264_STEREO_HP_LEVEL_4_2);
}

struct EncapsulatedAttribute {
  MsgObj& object;
  TagObj& attribute;
  QX_TRANSFER_SYNTAX syntax;
};

Result<EncapsulatedAttribute> findEncapsulated(int32_t id, Tag tag) {
  QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(id));
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag));
  if (attribute.vr != Vr::OB && attribute.vr != Vr::OW) return QX_ERR_VR_INCOMPATIBLE;
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax, encapsulatedSyntaxOf(object));
  return EncapsulatedAttribute{object, attribute, syntax};
}

void dropValue(const EncapsulatedAttribute& target) {
  QXI_FreeTagValues(target.object, target.attribute, {.keepCallback = true});
}

QXStatus setFrame(Which which, const EncapsulatedAttribute& target, void* userInfo,
                  SetValueFn function) {
  MsgObj& object = target.object;
  const bool replaces = which == Which::First;
  FragmentWriter writer(object, target.attribute, which,
                        replaces && isOneFragmentSyntax(target.syntax)
                            ? FragmentWriter::Layout::OneFragment
                            : FragmentWriter::Layout::FragmentPerPiece);
  CodecRun compressor(object.compressor(), object.id, CodecRun::Role::Compressor);
  for (bool isFirst = true, isLast = false; !isLast;) {
    const Result<GivenBlock> block =
        askForBlock(function, object, target.attribute.tag, userInfo, isFirst);
    if (!block) {
      // A failing function leaves half a frame behind, so the value is dropped, for a further
      // frame along with the frames before it. If nothing of the new frame was stored yet, the
      // value stays.
      const bool isBroken =
          block.status() == QX_ERR_CALLBACK_FAILED || block.status() == QX_ERR_CALLBACK_PARAMETER;
      if (isBroken && (replaces ? !isFirst : writer.hasStored())) dropValue(target);
      return block.status();
    }
    isLast = block->isLast;
    // Empty blocks before the first data are skipped, even a last one, which leaves the old value
    // in place. After data, an empty last block goes on, because the compressor and the writer
    // still have to finish the frame.
    if (block->bytes.empty() && (isFirst || !isLast)) continue;
    if (std::exchange(isFirst, false) && replaces) {
      // The old value goes once there are bytes to replace it. Storage is chosen before the writer
      // runs, since the writer's steps depend on it.
      dropValue(target);
      chooseStorage(object, target.attribute, block->bytes.size());
    }
    QX_ASSIGN_OR_RETURN(const Bytes output, compressor.process(block->bytes, isLast));
    QX_RETURN_IF_ERROR(writer.add(output, isLast));
  }
  const QXStatus status = compressor.release();
  if (status != QX_OK) compressor.release();
  return status;
}

QXStatus setFrame(Which which, int32_t id, Tag tag, void* userInfo, SetValueFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(const EncapsulatedAttribute target, findEncapsulated(id, tag));
    return setFrame(which, target, userInfo, function);
  });
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Set_Encapsulated_Value_From_Function(int32_t msgID, uint32_t tag,
                                                         void* userInfo, SetValueFn function) {
  return setFrame(Which::First, msgID, tag, userInfo, function);
}

QXStatus QX_CALL QX_Set_Next_Encapsulated_Value_From_Function(int32_t msgID, uint32_t tag,
                                                              void* userInfo, SetValueFn function) {
  return setFrame(Which::Next, msgID, tag, userInfo, function);
}

QXStatus QX_CALL QX_Close_Encapsulated_Value(int32_t msgID, uint32_t tag) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(const EncapsulatedAttribute target, findEncapsulated(msgID, tag));
    return closeEncapsulatedValue(target.object, target.attribute);
  });
}

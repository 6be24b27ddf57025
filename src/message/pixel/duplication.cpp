// Copying an object, with its pixel data brought into another transfer syntax.
#include <climits>

#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/scope_exit.h"
#include "message/object/attributes.h"
#include "message/object/object_syntax.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/pixel/frame_compressor.h"
#include "message/pixel/frame_hand_over.h"
#include "message/pixel/frame_reads.h"
#include "message/pixel/header_update.h"
#include "message/value/callbacks.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/pixel_data.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

/// What a copy is to be.
struct CopyOrder {
  // The defaults serve the items of sequences: unless copyItems keeps an icon compressed, its
  // pixel data is decompressed.
  QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN;
  CompressionFn compressor = nullptr;
  CompressionFn decompressor = nullptr;
};

bool isEncapsulated(QX_TRANSFER_SYNTAX syntax) { return syntaxTraits(syntax).encapsulated; }

// Hands the status back, so a call can be wrapped in it. A failure deep inside an item is logged
// again at each attribute that encloses it.
QXStatus logFailure(QXStatus status) {
  if (status != QX_OK) QXlog(QX_LOG_ERROR, "Error. %s", QX_Error_Message(status));
  return status;
}

/// An attribute of the source and its record in the copy, which has no value yet.
struct AttributeCopy {
  MsgObj& source;
  TagObj& from;
  MsgObj& copy;
  TagObj& to;
};

void copyValueNodes(const TagObj& from, TagObj& to) {
  const bool mayPack = isMultiValuedText(to.vr);
  // Reserving several nodes would move the list to an array, and canPack packs only from the
  // list's own node. Text that may pack therefore grows value by value.
  if (!mayPack) to.values.reserve(from.values.size());
  for (const ValueView value : from.values.views()) {
    copyBytes(to.values.append(static_cast<uint32_t>(value.size()), mayPack).data(), value.bytes());
  }
  // An attribute whose value was bypassed has a length without any node.
  to.length = from.length;
  to.valueCount = from.valueCount;
}

QXStatus copyFileBlocks(const AttributeCopy& attribute) {
  BlockReader blocks(attribute.source, attribute.from);
  attribute.to.storage = Storage::File;
  for (size_t index = 0; index < blocks.count(); ++index) {
    QX_ASSIGN_OR_RETURN(const Bytes block, blocks.read(index));
    // An empty block is still passed to the store call below, because it may be the one that
    // carries the mark of the last block.
    if (block.empty()) appendEmptyValue(attribute.to);
    QX_RETURN_IF_ERROR(QXI_StoreValueBlock(attribute.copy, attribute.to, block,
                                           {false, index + 1 == blocks.count()}));
  }
  return QX_OK;
}

// A failed query counts as "has bytes", so the caller keeps the error it already had.
bool callbackHasNoBytes(const AttributeCopy& attribute) {
  const Result<uint32_t> length = QXI_GetDataLengthFromCallback(attribute.source, attribute.from);
  return length && *length == 0;
}

/// The application's function gives the source's bytes and takes the copy's.
QXStatus copyThroughCallback(const AttributeCopy& attribute) {
  const QXStatus status =
      forEachBlock(attribute.source, attribute.from, [&](Bytes block, BlockPlace place) {
        const bool isTaken =
            QXI_StoreValueBlock(attribute.copy, attribute.to, block, place) == QX_OK;
        return isTaken ? QX_OK : QX_ERR_CALLBACK_FAILED;
      });
  // The sink turns each failure to store into QX_ERR_CALLBACK_FAILED, so QX_ERR_NO_VALUE can only
  // come from reading the source. It means an empty attribute, which is a valid copy.
  return status == QX_ERR_NO_VALUE ? QX_OK : status;
}

QXStatus copyValues(const AttributeCopy& attribute) {
  if (attribute.from.storage == Storage::Callback) return copyThroughCallback(attribute);
  if (attribute.from.storage == Storage::File) return copyFileBlocks(attribute);
  copyValueNodes(attribute.from, attribute.to);
  return QX_OK;
}

/// Hands all frames of the source to the sink, each followed by an empty last piece.
QXStatus decompressFrames(const AttributeCopy& pixels, PieceSink sink) {
  // The header of the copy is updated when the first piece arrives, before the sink sees it. If
  // decompression fails before that, the header stays as it was copied.
  bool hasBegun = false;
  const auto relabelAndPass = [&](Bytes piece, BlockPlace place) {
    if (!std::exchange(hasBegun, true)) {
      updateHeaderAfterDecompression(pixels.source, pixels.from, pixels.copy);
    }
    return sink(piece, place);
  };
  // The start value lets the loop make its first call. It then goes on with Which::Next as long as
  // the call reports QX_END_OF_FRAME; another status, success or error, ends it and is returned.
  QXStatus status = QX_END_OF_FRAME;
  for (Which which = Which::First; status == QX_END_OF_FRAME; which = Which::Next) {
    status = QXI_GetEncapsulatedValueToFunction(which, pixels.source, pixels.from, relabelAndPass);
  }
  return status;
}

QXStatus decompressPixelData(const AttributeCopy& pixels) {
  // Samples of more than 8 bits, such as 16, are words; otherwise the representation taken over
  // from the source stays.
  if (numberOrZero(pixels.source, QX_ATT_BITS_ALLOCATED) > CHAR_BIT) pixels.to.vr = Vr::OW;
  // A frame that the decompressor lets go of becomes a block of the copy as it is.
  FrameHandOver handOver;
  QX_RETURN_IF_ERROR(decompressFrames(pixels, [&](Bytes piece, BlockPlace place) {
    // The mark of a first piece survives only while the copy has no value, so a later frame
    // continues the value instead of beginning it again.
    place.isFirst &= !pixels.to.hasValue();
    if (ByteBuffer frame = handOver.take(piece); !frame.empty()) {
      return storeOwnedBlock(pixels.copy, pixels.to, std::move(frame), place);
    }
    return QXI_StoreValueBlock(pixels.copy, pixels.to, piece, place);
  }));
  // An empty last block closes the value, and is reached only when each frame was stored.
  return QXI_StoreValueBlock(pixels.copy, pixels.to, {}, {false, true});
}

QXStatus compressPixelData(const AttributeCopy& pixels) {
  pixels.to.vr = Vr::OB;
  // The count comes from the source, where checkFrameCount has already refused a negative or
  // unreadable one.
  FrameCompressor frames(pixels.copy, pixels.to, readFrameCount(pixels.source));
  const auto take = [&](Bytes block, BlockPlace place) { return frames.take(block, place.isLast); };
  // A source that is compressed itself goes from its decompressor straight into the new
  // compressor, piece by piece, without being stored in the copy uncompressed.
  QX_RETURN_IF_ERROR(isEncapsulated(pixels.source.transferSyntax)
                         ? decompressFrames(pixels, take)
                         : forEachBlock(pixels.source, pixels.from, take));
  return frames.finish();
}

/// A copy into another syntax walks the frames, as many as Number of Frames says. One that counts
/// none (a negative number, or one beyond any count) would leave all frames but the first behind
/// as padding, so the copy is refused instead. Without the attribute, or without a value, the
/// image has one frame.
QXStatus checkFrameCount(MsgObj& source) {
  const TagObj* attribute = QXI_FindTag(source, Tag{QX_ATT_NUMBER_OF_FRAMES});
  if (!attribute || !attribute->hasValue()) return QX_OK;
  const Result<int32_t> count = readNumber<int32_t>(source, QX_ATT_NUMBER_OF_FRAMES);
  // Zero passes; "-1" does not, nor does "99999999999", which fits no int32_t.
  if (count && *count >= 0) return QX_OK;
  // The value is read again as text because it may not have been readable as a number.
  const Result<String> text = readText(source, QX_ATT_NUMBER_OF_FRAMES);
  QXlog(QX_LOG_ERROR,
        "Number of Frames (0028,0008) is %s, which counts no frames: a copy in another syntax "
        "would drop all but the first",
        text ? text->c_str() : "unreadable");
  return QX_ERR_INVALID_VALUE;
}

// The cases run from cheap to costly. An empty value is copied without a codec, and so are values
// whose syntaxes are equal or both uncompressed; only the rest needs the frame count and a codec.
// The length and the blocks are not asked of a callback, since its bytes are known only once the
// application gives them.
QXStatus convertPixelData(const AttributeCopy& pixels) {
  const QX_TRANSFER_SYNTAX from = pixels.source.transferSyntax;
  const QX_TRANSFER_SYNTAX to = pixels.copy.transferSyntax;
  const bool isCallback = pixels.from.storage == Storage::Callback;
  if (!isCallback && pixels.from.length == 0) return copyValues(pixels);
  // The attribute has a length but no blocks, as when its value was bypassed on reading, so there
  // is nothing to convert.
  if (!isCallback && BlockReader(pixels.source, pixels.from).count() == 0) return QX_ERR_NO_VALUE;
  if (from == to || (!isEncapsulated(from) && !isEncapsulated(to))) {
    if (isEncapsulated(to)) pixels.to.vr = Vr::OB;
    return copyValues(pixels);
  }
  QX_RETURN_IF_ERROR(checkFrameCount(pixels.source));
  const QXStatus status =
      isEncapsulated(to) ? compressPixelData(pixels) : decompressPixelData(pixels);
  // For a callback, QX_ERR_NO_VALUE may just mean that the application has no bytes to give. Its
  // length is asked then, and 0 makes the copy a success.
  return status == QX_ERR_NO_VALUE && isCallback && callbackHasNoBytes(pixels) ? QX_OK : status;
}

/// Whether the compressed stream itself says how its samples are laid out (PS3.5 8.2).
bool makesPlanesMeaningless(QX_TRANSFER_SYNTAX syntax) {
  // Rests on the order of the enumeration: a syntax added after RLE counts as one that describes
  // its own layout unless it is excluded here, as two private ones are.
  return syntax > RLE && syntax != PRIVATE_SYNTAX_1 && syntax != PRIVATE_SYNTAX_2;
}

QXStatus copyPixelData(const AttributeCopy& pixels) {
  QX_RETURN_IF_ERROR(convertPixelData(pixels));
  // Looks at the copy after the conversion, which may have changed its header. A value of 0 is
  // left untouched.
  if (makesPlanesMeaningless(pixels.copy.transferSyntax) &&
      numberOrZero(pixels.copy, QX_ATT_PLANAR_CONFIGURATION) != 0) {
    return setValue(pixels.copy, QX_ATT_PLANAR_CONFIGURATION, 0);
  }
  return QX_OK;
}

// A change of syntax needs a decompressor on the source if that is compressed, and a compressor in
// the order if the target is. With the same compressed syntax on both sides, the two codecs must
// be given together or not at all; without them the blocks are copied as they are. The order's
// decompressor is not looked at, because it is only recorded on the copy.
QXStatus checkCodecs(const MsgObj& source, const CopyOrder& order) {
  if (source.transferSyntax != order.syntax) {
    if (isEncapsulated(source.transferSyntax) && !source.decompressor()) {
      return QX_ERR_DECOMPRESSOR_NEEDED;
    }
    if (isEncapsulated(order.syntax) && !order.compressor) return QX_ERR_COMPRESSOR_NEEDED;
  } else if (isEncapsulated(order.syntax)) {
    if (order.compressor && !source.decompressor()) return QX_ERR_DECOMPRESSOR_NEEDED;
    if (source.decompressor() && !order.compressor) return QX_ERR_COMPRESSOR_NEEDED;
  }
  return QX_OK;
}

// Runs for the message and again for each item. The syntax that the object states has to be stored
// before checkCodecs compares it with the order; if none can be found, the field keeps its value.
QXStatus prepareSource(MsgObj& source, const CopyOrder& order) {
  QX_RETURN_IF_ERROR(decodePending(source));
  if (const Result<QX_TRANSFER_SYNTAX> syntax = objectSyntax(source))
    source.transferSyntax = *syntax;
  if (!isTransferSyntax(order.syntax)) {
    QXlog(QX_LOG_INFO, "Invalid transfer syntax: %d", order.syntax);
    return QX_ERR_TRANSFER_SYNTAX;
  }
  QX_RETURN_IF_ERROR(logFailure(checkCodecs(source, order)));
  if (source.kind != ObjectKind::Dicomdir && source.kind != ObjectKind::SrItem) return QX_OK;
  QXlog(QX_LOG_ERROR, "Unable to duplicate %s!", source.isItem() ? "SR objects" : "DICOMDIRs");
  return QX_ERR_MESSAGE_ID;
}

QXStatus fillCopy(MsgObj& source, MsgObj& copy, const CopyOrder& order, int depth);

QXStatus copyItem(const AttributeCopy& sequence, MsgObj& item, const CopyOrder& order, int depth) {
  // Only the items of a message are given the codecs that are registered on it, so an icon
  // decompresses with those of the object that holds it, for as long as it is copied.
  const CompressionFn own = item.decompressor();
  if (const CompressionFn lent = sequence.source.decompressor(); lent && !own) {
    item.needExtras().decompressor = lent;
  }
  // Takes the lent decompressor back on each way out, failures included, so the source is left
  // with the codec it had. An item that was lent nothing may have no extras, hence the test.
  const ScopeExit giveBack([&item, own] {
    if (item.extras) item.extras->decompressor = own;
  });
  QX_RETURN_IF_ERROR(prepareSource(item, order));
  OwnedObject copy = QXI_CreateMsgObject(item.kind);
  QX_RETURN_IF_ERROR(fillCopy(item, *copy, order, depth + 1));
  appendItem(sequence.copy, sequence.to, *copy);
  // The sequence holds the item from here on. Until it is appended the owner keeps it, so an early
  // return does not leave it behind.
  copy.release();
  return QX_OK;
}

QXStatus copyItems(const AttributeCopy& sequence, int depth) {
  // The message has depth 0 and each item adds one, so this bounds the recursion through copyItem
  // and fillCopy.
  if (depth >= kMaxNestingDepth) return QX_ERR_OUT_OF_RANGE;
  // The parent is the copy, not the source, so icons follow the new syntax. fillCopy has stored
  // the syntax and codecs there before it reaches the attributes.
  const MsgObj& parent = sequence.copy;
  const bool compressesIcons =
      isEncapsulated(parent.transferSyntax) && configBool(DUPLICATE_ENCAPSULATED_ICON);
  sequence.to.values.reserve(sequence.from.values.size());
  // Counts from 1 and includes empty items, so the number in the log is the position in the
  // sequence.
  int number = 0;
  for (const ValueView value : sequence.from.values.views()) {
    ++number;
    MsgObj* item = value.item();
    if (!item) {
      appendEmptyValue(sequence.to);
      continue;
    }
    CopyOrder order;
    // Only an item with pixel data of its own inherits the compressed syntax. An icon nested in an
    // item without any is decompressed, since that item's copy has the default syntax.
    if (compressesIcons && findAttribute(*item, QX_ATT_PIXEL_DATA)) {
      order = {parent.transferSyntax, parent.compressor(), parent.decompressor()};
    }
    if (const QXStatus status = copyItem(sequence, *item, order, depth); status != QX_OK) {
      QXlog(QX_LOG_ERROR, "Unable to duplicate item %d of (%.4X,%.4X): %s", number,
            QX_TAG_PARTS(sequence.from.tag), QX_Error_Message(status));
      return status;
    }
  }
  return QX_OK;
}

QXStatus QXI_DuplicateAttribute(MsgObj& source, TagObj& from, MsgObj& copy, int depth) {
  // Only the transfer syntax of a file is there beforehand.
  if (copy.attributes.find(from.tag)) return QX_OK;
  TagObj& to = addAbsentTag(copy, from.tag, from.vr, from.vm);
  to.definition = from.definition;
  to.convertedFromUn = from.convertedFromUn;
  if (from.callback()) {
    // Only the registration is taken over, so the copy starts with callback state of its own.
    to.needExtras().callback.emplace(from.callback()->registration);
    to.storage = from.storage;
  }

  const AttributeCopy attribute{source, from, copy, to};
  // Pixel data returns here and leaves the cursor of the copy unset.
  if (from.vr != Vr::SQ && from.tag == QX_ATT_PIXEL_DATA) return copyPixelData(attribute);
  QX_RETURN_IF_ERROR(from.vr == Vr::SQ ? copyItems(attribute, depth) : copyValues(attribute));
  // A source cursor at 0 becomes 1, and one at 3 stays 3. A copy without values in memory gets no
  // cursor.
  if (!to.values.empty()) to.cursor = {std::max(from.cursor.number, 1U), from.cursor.pastEnd};
  return QX_OK;
}

QXStatus fillCopy(MsgObj& source, MsgObj& copy, const CopyOrder& order, int depth) {
  if (const FileBlock* block = source.fileBlock()) {
    copy.needExtras().fileBlock = std::make_unique<FileBlock>(*block);
  }
  copy.transferSyntax = order.syntax;
  // Written before the attributes are copied, so QXI_DuplicateAttribute finds it present and does
  // not bring over the source's old syntax. Items are left out.
  if (!copy.isItem()) QX_RETURN_IF_ERROR(logFailure(setObjectSyntax(copy, order.syntax)));
  // Extras are created only if there is a codec to hold, but existing ones are overwritten even
  // with null.
  if (order.compressor || order.decompressor || copy.extras) {
    MsgObj::Extras& extras = copy.needExtras();
    extras.compressor = order.compressor;
    extras.decompressor = order.decompressor;
  }
  if (!source.name.isNone()) copy.setNameAs(source);
  if (source.serviceIndex() != -1 || copy.extras) {
    copy.needExtras().serviceIndex = source.serviceIndex();
  }
  copy.command = source.command;
  copy.privateSequenceTag = source.privateSequenceTag;
  copy.convertedUnItem = source.convertedUnItem;
  // The links of the records that were read hold their offsets, which the writers follow.
  copy.recordOffset = source.recordOffset;
  // The first failure ends the loop, and the attributes copied so far stay in the copy.
  for (TagObj& attribute : source.attributes) {
    QX_RETURN_IF_ERROR(logFailure(QXI_DuplicateAttribute(source, attribute, copy, depth)));
  }
  return QX_OK;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// The two functions are recorded on the copy, and the compressor also does the work here. A
// compressed source is read with the decompressor registered on the source itself, not with the
// one passed in.
QXStatus QX_CALL QX_Duplicate_Message(int32_t sourceID, int32_t* targetID,
                                      QX_TRANSFER_SYNTAX syntax, CompressionFn compressor,
                                      CompressionFn decompressor) {
  return exported([&] {
    const CopyOrder order{syntax, compressor, decompressor};
    QX_ASSIGN_OR_RETURN(MsgObj & source, objectOf(sourceID));
    QX_RETURN_IF_ERROR(prepareSource(source, order));
    if (!targetID) return logFailure(QX_ERR_NULL_PARAMETER);
    // The object leaves its owner before it is filled, and its ID is given out at once. The caller
    // therefore holds a valid ID even if fillCopy then fails.
    MsgObj& copy = *QXI_CreateMsgObject(source.kind).release();
    *targetID = copy.id;
    return fillCopy(source, copy, order, 0);
  });
}

// The decoder in sequences: their items, and the records of a directory.
#include "foundation/scope_exit.h"
#include "media/stream/decoder_run.h"
#include "media/stream/short_values.h"
#include "media/stream/stored_stream.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/storage.h"

namespace quexon {
namespace {

/// Opens an item from the sequence's definition, if it has one, and puts it at the end. The item
/// borrows the definition's name.
Result<MsgObj&> addItem(MsgObj& object, TagObj& sequence) {
  // Without a name, as in a directory, a plain item is made that has no attributes from a
  // definition.
  const char* name = object.kind == ObjectKind::Dicomdir ? nullptr : QXI_GetTagItemName(sequence);
  OwnedObject item;
  if (name) {
    QX_ASSIGN_OR_RETURN(item, openItemOfLastingName(name));
  } else {
    item = QXI_CreateMsgObject(ObjectKind::Item);
  }
  // The item inherits the mark that decodeAttribute set on the sequence.
  item->convertedUnItem = sequence.convertedFromUn;
  appendItem(object, sequence, *item);
  return *item.release();
}

// Keeps a record's bytes together with the syntax needed to decode them later. Just byte order and
// explicit VR matter for that, so one of four plain syntaxes is enough.
void attachStoredStream(MsgObj& record, Bytes bytes, const SyntaxTraits& syntax) {
  auto stored = std::make_unique<StoredStream>();
  stored->bytes = ByteBuffer(bytes);
  if (syntax.order == ByteOrder::Little) {
    stored->syntax = syntax.explicitVr ? EXPLICIT_LITTLE_ENDIAN : IMPLICIT_LITTLE_ENDIAN;
  } else {
    stored->syntax = syntax.explicitVr ? EXPLICIT_BIG_ENDIAN : IMPLICIT_BIG_ENDIAN;
  }
  record.dirInfo = std::move(stored);
}

QXStatus itemOverrunsSequence() {
  QXlog(QX_LOG_ERROR, "Item is longer than the rest of its sequence");
  return QX_ERR_INVALID_VALUE;
}

}  // namespace

// Each item joins the sequence before it is decoded, so after a failure the object still has what
// was read of it. Records get their own treatment at the top level alone. A sequence without items
// ends up with an empty value.
QXStatus Decoder::decodeSequence(DecodeLevel& level, TagObj& sequence,
                                 const ElementHeader& header) {
  const auto decodeItem = [&](uint32_t length) {
    QX_ASSIGN_OR_RETURN(MsgObj & item, addItem(*level.object, sequence));
    return QXI_DecodeItem(level, &item, length, sequence.convertedFromUn);
  };
  QX_RETURN_IF_ERROR(level.depth == 0 && sequence.tag == kRecordSequence
                         ? decodeRecords(level, sequence, header.length)
                         : forEachItem(level, header.length, decodeItem));
  if (sequence.valueCount == 0) appendEmptyValue(sequence);
  return QX_OK;
}

// The bytes are decoded apart from the stream, which goes on even if they are no sequence.
QXStatus Decoder::decodeSequenceFromUn(DecodeLevel& level, TagObj& sequence, uint32_t length) {
  QX_RETURN_IF_ERROR(input_.need(length));
  StreamInput value(input_.take(length));
  // Default options fit the content of a UN: implicit VR little endian, without callbacks or a
  // bypass.
  const DecodeOptions options;
  Decoder inner(*level.object, options, value);
  // The depth is passed on, so that nesting inside the UN counts towards the same limit.
  const QXStatus status = inner.runOnValue(sequence, length, level.depth);
  if (status == QX_OK) return QX_OK;
  QXI_FreeTagValues(*level.object, sequence, {.freeItems = true});
  // The nesting limit shares its status with ordinary malformed data, hence the separate flag.
  // Malformed data costs just this value: the items read so far are freed and the outer stream
  // goes on.
  if (inner.isTooDeep_ || isStorageFailure(status)) return status;
  QXlog(QX_LOG_WARNING, "Unable to convert tag (%.4X,%.4X) from UN to %s, ignoring",
        QX_TAG_PARTS(sequence.tag), vrName(sequence.vr));
  return QX_OK;
}

QXStatus Decoder::decodeRecords(DecodeLevel& level, TagObj& sequence, uint32_t length) {
  const bool keepsBytes = options_.isDirectory && configBool(DICOMDIR_STREAM_STORAGE);
  Vector<RecordPosition> positions;
  ByteBuffer undecoded;
  const QXStatus status = forEachItem(level, length, [&](uint32_t itemLength) {
    QX_ASSIGN_OR_RETURN(MsgObj & record, addItem(*level.object, sequence));
    // An empty record stays in the sequence but gets no position, so it is not among those that
    // offsets are matched with.
    if (itemLength == 0) return QX_OK;
    // Offsets name the item's header, which has been consumed by now: with the content at 408, the
    // record is at 408 - 8 = 400.
    const uint64_t position = input_.position() - kShortHeaderSize;
    positions.push_back({position, &record});
    // A link holds 32 bits, so no link can reach a record beyond them.
    if (position <= UINT32_MAX) record.recordOffset = static_cast<uint32_t>(position);
    undecoded.clear();
    QX_RETURN_IF_ERROR(QXI_DecodeItem(level, &record, itemLength, sequence.convertedFromUn,
                                      keepsBytes ? &undecoded : nullptr));
    if (keepsBytes) attachStoredStream(record, undecoded.bytes(), syntax_);
    // Comes after the decoding, when the record has its attributes.
    QXI_DirRecordItemName(record);
    return QX_OK;
  });
  if (!options_.isDirectory || sequence.valueCount == 0) return status;
  // Also after a failure, so that what has been read can be walked.
  const QXStatus conversion = QXI_DirOffsetsToItemIDs(*level.object, positions);
  // The decoding's own failure takes precedence over one from the conversion.
  return status == QX_OK ? conversion : status;
}

// Items are walked as in decoding, but with a null object, so that nested undefined lengths are
// followed to their ends and nothing is stored.
QXStatus Decoder::skipSequence(DecodeLevel& level, const ElementHeader& header) {
  return forEachItem(level, header.length, [&](uint32_t length) {
    return QXI_DecodeItem(level, nullptr, length, header.isSequenceAsUn());
  });
}

QXStatus Decoder::forEachItem(const DecodeLevel& level, uint32_t length,
                              FunctionRef<QXStatus(uint32_t itemLength)> decode) {
  // An item's fall-back to implicit VR ends with its sequence.
  const ScopeExit restore([this, syntax = syntax_] { syntax_ = syntax; });
  const bool hasDelimiter = length == kUndefinedLength;
  // A defined length is counted down: 40 bytes hold two items of 12, as each takes 8 + 12 = 20. An
  // undefined one starts from the largest number and ends at the delimiter, which is consumed. A
  // length of zero reads nothing.
  for (uint64_t rest = hasDelimiter ? UINT64_MAX : length; rest != 0;) {
    QX_RETURN_IF_ERROR(input_.need(kShortHeaderSize));
    const uint8_t* header = input_.take(kShortHeaderSize).data();
    const Tag tag = loadTag(header, syntax_.order);
    const auto itemLength = load<uint32_t>(header + kTagSize, syntax_.order);
    if (hasDelimiter && tag == kSequenceDelimiter) break;
    if (tag != kItemTag) {
      QXlog(QX_LOG_ERROR, "Item tag (FFFE,E000) expected, (%.4X,%.4X) encountered in stream",
            QX_TAG_PARTS(tag));
      return QX_ERR_INVALID_VALUE;
    }
    // Tested per item, so an empty sequence at the limit still passes.
    if (level.depth == kMaxNestingDepth) {
      QXlog(QX_LOG_ERROR, "Sequences are nested more than %d deep", kMaxNestingDepth);
      isTooDeep_ = true;
      return QX_ERR_INVALID_VALUE;
    }
    const bool isDefined = itemLength != kUndefinedLength;
    uint64_t size = kShortHeaderSize + uint64_t{isDefined ? itemLength : 0};
    // A defined item is refused before its content is read. The size of an undefined one is known
    // after decoding, hence the second test below.
    if (size > rest) return itemOverrunsSequence();
    const uint64_t start = input_.position();
    QX_RETURN_IF_ERROR(decode(itemLength));
    if (!isDefined) size += input_.position() - start;
    if (size > rest) return itemOverrunsSequence();
    rest -= size;
  }
  return QX_OK;
}

// Private blocks hold within one item, so each starts with an empty creator map. The check for
// implicit VR is needed just for items from a UN in an explicit syntax.
QXStatus Decoder::QXI_DecodeItem(const DecodeLevel& parent, MsgObj* item, uint32_t length,
                                 bool isFromUn, ByteBuffer* undecoded) {
  CreatorMap creators;
  DecodeLevel level{.object = item,
                    .creators = creators,
                    .depth = parent.depth + 1,
                    .itemLength = length,
                    .checksFirstVr = isFromUn && syntax_.explicitVr,
                    .undecoded = undecoded};
  return decodeLevel(level);
}

}  // namespace quexon

// The decoder from an element's header on: finding its attribute, and reading its value.
#include <algorithm>

#include "foundation/dictionary/dictionary.h"
#include "foundation/scope_exit.h"
#include "media/stream/bulk_values.h"
#include "media/stream/decoder_run.h"
#include "media/stream/short_values.h"
#include "message/object/ambiguous_vr.h"
#include "message/object/attributes.h"
#include "message/object/private_blocks.h"
#include "message/value/callbacks.h"
#include "quexon/library.h"

namespace quexon {
namespace {

using FilterKind = TagFilterEntry::Kind;

// A private element from here on lies in the block that the high byte of its element number names,
// so (0029,1005) belongs to the creator at (0029,0010). One below it that is no creator itself is
// decoded without a creator.
constexpr uint16_t kFirstPrivateDataElement = 0x1000;

// Depending on the kind, `low` and `high` hold group numbers or whole tags, and both ends of a
// range count as inside it. The duplicate kinds match like their plain counterparts; telling the
// two apart is left to anyMatches.
bool matches(const TagFilterEntry& entry, Tag tag) {
  switch (entry.kind) {
    case FilterKind::Private: return tag.group() % 2 != 0;
    case FilterKind::Group:
    case FilterKind::DuplicateGroup: return tag.group() == entry.low;
    case FilterKind::GroupRange:
    case FilterKind::DuplicateGroupRange:
      return tag.group() >= entry.low && tag.group() <= entry.high;
    case FilterKind::Tag:
    case FilterKind::DuplicateTag: return tag == entry.low;
    case FilterKind::TagRange:
    case FilterKind::DuplicateTagRange: return tag >= entry.low && tag <= entry.high;
  }
  return false;
}

// This relies on the order of the enumerators: DuplicateTag must stay the first of the duplicate
// kinds, with the plain ones before it. A duplicate entry therefore cannot drop an element that is
// met for the first time.
bool anyMatches(const TagFilter& filter, Tag tag, bool forDuplicates) {
  return std::any_of(filter.begin(), filter.end(), [&](const TagFilterEntry& entry) {
    return (entry.kind >= FilterKind::DuplicateTag) == forDuplicates && matches(entry, tag);
  });
}

// Kept out of line because it is the rare path. The mismatch is logged even where
// ALLOW_INVALID_LENGTH_FOR_VR turns it into QX_OK and the decoding goes on.
[[gnu::noinline]] QXStatus refuseLength(Tag tag, Vr vr, uint32_t length) {
  QXlog(QX_LOG_ERROR, "Total attribute length (%d) not a multiple of size ",
        static_cast<int32_t>(length));
  QXlog(QX_LOG_ERROR, "for VR (%s): %d, tag (%.4X,%.4X)", vrName(vr), traits(vr).width,
        QX_TAG_PARTS(tag));
  return configBool(ALLOW_INVALID_LENGTH_FOR_VR) ? QX_OK : QX_ERR_VR_LENGTH;
}

// The mask works as a remainder because the widths are powers of two. For a width of 4, a length
// of 6 gives 6 & 3 = 2 and is refused, while 8 gives 0 and passes. An undefined length
// (0xFFFFFFFF) leaves a remainder too.
QXStatus checkLength(Tag tag, Vr vr, uint32_t length) {
  if (!isNumeric(vr) || (length & (traits(vr).width - 1)) == 0) return QX_OK;
  return refuseLength(tag, vr, length);
}

/// Leaves the attribute empty and of the given VR; a callback stays if it can serve that.
void prepareAttribute(MsgObj& object, TagObj& attribute, Vr vr, uint32_t length) {
  // A callback does not survive an empty value, a VR that is not bulk, or UN.
  const bool keepsCallback = isBulk(vr) && vr != Vr::UN && length != 0;
  if (attribute.hasValue() || (attribute.storage != Storage::Memory && !keepsCallback)) {
    QXI_FreeTagValues(object, attribute, {.keepCallback = keepsCallback, .freeItems = true});
  }
  // The VR changes after the old value is freed, so that QXI_FreeTagValues still sees the VR under
  // which that value was stored.
  attribute.vr = vr;
}

// Records that there is a value of this length although its bytes are not held. The length may be
// kUndefinedLength.
void keepOnlyLength(TagObj& attribute, uint32_t length) {
  attribute.valueCount = 1;
  attribute.length = length;
}

// The stream offset must have been set on the attribute before this. The callback gets a pointer
// to a local copy of it, which is valid just during the call.
QXStatus tellLength(MsgObj& object, TagObj& attribute, uint32_t length, bool isBypassed) {
  // An offset beyond 32 bits is told as the largest; the value is then never asked for there.
  auto offset = static_cast<uint32_t>(std::min<uint64_t>(attribute.streamOffset(), UINT32_MAX));
  CallbackArguments arguments{length, &offset};
  return QXI_CallValueCallback(object, attribute, isBypassed ? TAKE_BYPASSED_LENGTH : TAKE_LENGTH,
                               arguments);
}

}  // namespace

// No filter means that nothing is dropped. Entries for duplicates are left to keepsEarlierValue.
bool Decoder::isFilteredOut(Tag tag) const { return filter_ && anyMatches(*filter_, tag, false); }

// The header is a copy, since the private path may move its tag to another block and attributeFor
// may change its VR. Whichever way an element goes, its value has to be either decoded or skipped,
// or the next header would be read from the middle of it.
QXStatus Decoder::decodeElement(DecodeLevel& level, ElementHeader header) {
  if (!level.object || header.tag < level.range.first) return QXI_SkipValue(level, header);
  // The filter sees the tag as the stream has it, before a private one is mapped to the object's
  // block. A creator dropped here is not added to the level's creators, so its block's elements
  // will not find it.
  if (isFilteredOut(header.tag)) [[unlikely]] {
    ++filteredOut_;
    return QXI_SkipValue(level, header);
  }
  if (isPrivate(header.tag)) return decodePrivateElement(level, header);
  TagObj* attribute = attributeFor(*level.object, header, {});
  if (!attribute || (attribute->hasValue() && keepsEarlierValue(*attribute))) {
    return QXI_SkipValue(level, header);
  }
  return decodeAttribute(level, *attribute, header);
}

QXStatus Decoder::decodePrivateElement(DecodeLevel& level, ElementHeader header) {
  // Creators go first, because the elements of their blocks are resolved through what
  // decodeCreator records.
  if (isCreatorElement(header.tag)) return decodeCreator(level, header);
  std::string_view creator;
  if (header.tag.element() >= kFirstPrivateDataElement) {
    if (const CreatorObj* block = level.creators.find(creatorElementOf(header.tag))) {
      // The same creator may hold another block in the object than in the stream. If the stream
      // has it at (0029,0011) and the object at (0029,0010), then (0029,1105) keeps its low byte
      // 05 and becomes (0029,1005). From here on the header has the object's tag.
      header.tag = tagInBlock(block->objectElement, static_cast<uint8_t>(header.tag.element()));
      creator = block->code;
    } else if (!configBool(ALLOW_INVALID_PRIVATE_ATTRIBUTES)) {
      // Data is lost here, so the default log hears of it.
      QXlog(QX_LOG_WARNING, "Private stream tag (%.4X,%.4X) ignored: no creator",
            QX_TAG_PARTS(header.tag));
      return QXI_SkipValue(level, header);
    }
  }
  TagObj* attribute = attributeFor(*level.object, header, creator);
  if (!attribute || (attribute->hasValue() && keepsEarlierValue(*attribute))) {
    return QXI_SkipValue(level, header);
  }
  return decodeAttribute(level, *attribute, header);
}

// At most kMaxCreatorLength bytes are taken as the code, and the rest of a longer value is skipped
// so that the input ends up at the next element. The map is given the object as well, as it
// relates the stream's block to one there.
QXStatus Decoder::decodeCreator(DecodeLevel& level, const ElementHeader& header) {
  const size_t codeSize = std::min<size_t>(header.length, kMaxCreatorLength);
  QX_RETURN_IF_ERROR(input_.need(codeSize));
  QX_RETURN_IF_ERROR(level.creators.add(*level.object, header.tag, asText(input_.take(codeSize))));
  return input_.skip(header.length - codeSize);
}

// Null when the value is to be skipped. The header's VR may become UN.
TagObj* Decoder::attributeFor(MsgObj& object, ElementHeader& header,
                              std::string_view creator) const {
  const Tag tag = header.tag;
  // An attribute that is already there wins over the dictionary, and settleVr falls back on its VR
  // when the stream gives UN.
  if (TagObj* present = object.attributes.find(tag)) return present;
  if (isInRepeatingGroup(tag)) [[unlikely]] {
    if (TagObj* repeated = addLikeFirstOfRepeatingGroup(object, tag)) return repeated;
  }

  const bool isStandard = !isPrivate(tag);
  // Here the dictionary is asked even if the stream names a VR, just to learn whether it knows the
  // tag.
  const bool makesUnknownUn = isStandard && configBool(TREAT_VR_OF_NOT_IN_DICTIONARY_TAG_AS_UN);
  if (!isStandard && tag.isGroupLength()) return &addAbsentTag(object, tag, Vr::UL);
  // A VR in the stream overrides that of the dictionary, which is then seldom worth asking.
  const bool asksDictionary = (header.vr == Vr::UN || makesUnknownUn || tracesVr_) &&
                              (isStandard || !object.boundToDefinition);
  const std::optional<Vr> known = asksDictionary ? dictionaryVr(tag, creator) : std::nullopt;
  // The dictionary's VR is provisional: settleVr replaces it by the stream's unless that is UN.
  if (known) return &addAbsentTag(object, tag, *known);

  const bool isSequence = header.vr == Vr::SQ || header.isSequenceAsUn();
  if (makesUnknownUn && !isSequence) {
    QXlog(QX_LOG_WARNING, "Non-private, non-standard tag (%.4X,%.4X): VR changed from %s to UN.",
          QX_TAG_PARTS(tag), vrName(header.vr));
    header.vr = Vr::UN;
  }
  // Items cannot be kept as the bytes of a UN. In that case the attribute is added as SQ and stays
  // without a value, and the null below makes the caller skip the items.
  TagObj& added = addAbsentTag(object, tag, isSequence ? Vr::SQ : header.vr);
  if (!makesUnknownUn || !isSequence) return &added;
  QXlog(QX_LOG_WARNING,
        "Non-private, non-standard tag (%.4X,%.4X) is ignored: VR cannot be changed from SQ to UN.",
        QX_TAG_PARTS(tag));
  return nullptr;
}

// Only for an attribute that has a value.
bool Decoder::keepsEarlierValue(const TagObj& attribute) const {
  const Tag tag = attribute.tag;
  // A new directory has values there before it is read.
  if (tag >= kFirstRootRecord && tag <= kMrdrRecord) return false;
  QXlog(QX_LOG_WARNING, "Tag (%.4X,%.4X) is duplicated", QX_TAG_PARTS(tag));
  // Without a matching duplicate entry the later value replaces the earlier one, which
  // prepareAttribute then frees.
  if (filter_ && anyMatches(*filter_, tag, true)) {
    QXlog(QX_LOG_WARNING, "Tag (%.4X,%.4X) new value is ignored due to DECODER_TAG_FILTER settings",
          QX_TAG_PARTS(tag));
    return true;
  }
  QXlog(QX_LOG_WARNING, "Tag (%.4X,%.4X) new value will be used", QX_TAG_PARTS(tag));
  return false;
}

// The length is checked before prepareAttribute, so an attribute keeps its earlier value when the
// new one is refused. The fault tag is the object's, which for a private element may differ from
// the stream's.
QXStatus Decoder::decodeAttribute(DecodeLevel& level, TagObj& attribute,
                                  const ElementHeader& header) {
  const Vr vr = settleVr(*level.object, attribute, header);
  if (const QXStatus status = checkLength(attribute.tag, vr, header.length); status != QX_OK) {
    faultTag_ = attribute.tag;
    return status;
  }
  prepareAttribute(*level.object, attribute, vr, header.length);
  attribute.convertedFromUn = header.isSequenceAsUn();
  // The stream says UN with a defined length, but the object or the dictionary knows better. In an
  // explicit big endian stream, the bytes 01 00 00 00 of such a UL must be read as 1, not as
  // 16777216.
  const bool isKnownAsUn =
      syntax_.explicitVr && header.vr == Vr::UN && vr != Vr::UN && !header.hasUndefinedLength();
  if (!isKnownAsUn) {
    QX_RETURN_IF_ERROR(QXI_DecodeValue(level, attribute, header));
    // In implicit VR, the few that come before it took their VR from the dictionary.
    if (attribute.tag == Tag{QX_ATT_PIXEL_REPRESENTATION} && !syntax_.explicitVr) {
      settleEarlierSigns(*level.object);
    }
    return QX_OK;
  }

  // The value of a UN is in implicit VR little endian, whatever the syntax (PS3.5 6.2.2).
  if (vr == Vr::SQ && header.length != 0 && !isBypassedStop(level)) {
    return decodeSequenceFromUn(level, attribute, header.length);
  }
  // The default syntax is in force for this one value. The guard puts the old one back on failure
  // as well, since the next header is read with it.
  const ScopeExit restore([this, syntax = std::exchange(syntax_, {})] { syntax_ = syntax; });
  return QXI_DecodeValue(level, attribute, header);
}

// Must run before prepareAttribute, which overwrites the attribute's VR: both the trace and the UN
// case need the old one. For a UN of defined length that VR goes through settledVr, which is given
// the object because some VRs depend on other attributes.
Vr Decoder::settleVr(const MsgObj& object, const TagObj& attribute,
                     const ElementHeader& header) const {
  if (tracesVr_) [[unlikely]] {
    traceVr(attribute, header);
  }
  if (header.isSequenceAsUn()) return Vr::SQ;
  if (header.vr == Vr::UN) return settledVr(object, attribute.tag, attribute.vr);
  return header.vr;
}

void Decoder::traceVr(const TagObj& attribute, const ElementHeader& header) {
  if (header.isSequenceAsUn()) {
    QXlog(QX_LOG_T8, "(%.4X,%.4X): Undefined length UN attribute in stream, changing VR to SQ",
          QX_TAG_PARTS(attribute.tag));
  } else if (header.vr != Vr::UN && header.vr != attribute.vr) {
    QXlog(QX_LOG_T8, "(%.4X,%.4X): changing VR from %s to %s encoded in stream",
          QX_TAG_PARTS(attribute.tag), vrName(attribute.vr), vrName(header.vr));
  }
}

// The choice goes by the attribute's VR, not the header's, so that must be settled first. Bulk
// values and sequences are handled before the limit of INT32_MAX, which an undefined length
// exceeds, because for them that length is valid.
QXStatus Decoder::QXI_DecodeValue(DecodeLevel& level, TagObj& attribute,
                                  const ElementHeader& header) {
  if (header.length == 0) {
    appendEmptyValue(attribute);
    return QX_OK;
  }
  if (isBulk(attribute.vr)) return decodeBulkValue(level, attribute, header.length);
  if (attribute.vr == Vr::SQ) {
    if (!isBypassedStop(level)) return decodeSequence(level, attribute, header);
    keepOnlyLength(attribute, header.length);
    return QX_OK;
  }
  if (header.length > INT32_MAX) return QX_ERR_LENGTH_TOO_LARGE;
  // Unlike bulk data or a sequence, a short value is passed over, so the input stands at the next
  // element. The attribute stays without a value.
  if (isBypassedStop(level)) return input_.skip(header.length);
  return decodeShortValue(*level.object, attribute, header.length);
}

// The bytes are consumed before they are interpreted, so a malformed text does not upset the
// elements after it: it is at most logged, and the decoding goes on. A storage failure does end
// it.
QXStatus Decoder::decodeShortValue(MsgObj& object, TagObj& attribute, uint32_t length) {
  QX_RETURN_IF_ERROR(input_.need(length));
  const Bytes bytes = input_.take(length);
  if (isNumeric(attribute.vr)) {
    storeNumbers(attribute, bytes, syntax_.order);
    return QX_OK;
  }
  const QXStatus status = storeText(object, attribute, asText(bytes));
  if (status != QX_OK && isLogged(QX_LOG_T5)) {
    QXlog(QX_LOG_T5, "(%.4X,%.4X): Value from stream had problem:", QX_TAG_PARTS(attribute.tag));
    QXlog(QX_LOG_T5, "|   %s", QX_Error_Message(status));
  }
  return isStorageFailure(status) ? status : QX_OK;
}

// First it is settled whether a callback takes the value, then whether the value is read, skipped
// or left in place. The callback learns the length before the value, or after it where the length
// has to be counted.
QXStatus Decoder::decodeBulkValue(DecodeLevel& level, TagObj& attribute, uint32_t length) {
  MsgObj& object = *level.object;
  if (options_.application) QXI_ApplyCallbacksToTag(*options_.application, object, attribute);
  // Small values are not worth a callback. With a minimum of 1024, a length of 512 stays in
  // memory, while an undefined length compares as 4294967295 and keeps the callback.
  if (attribute.storage == Storage::Callback &&
      std::cmp_less(length, configLong(CALLBACK_MIN_DATA_SIZE))) {
    detachCallback(attribute);
  }
  const uint64_t start = input_.position();
  // A bypassed value is asked for later by its offset in the stream, which names no place in the
  // file where the stream is inflated from it: such a value is read into memory instead, whether
  // the bypass is of bulk values or of the stop tag's.
  bool leavesValue = isBypassedStop(level);
  if (attribute.storage == Storage::Callback && (options_.bypassCallbackValues || leavesValue) &&
      input_.isInflating()) {
    QXlog(QX_LOG_WARNING,
          "Value of (%.4X,%.4X) of a deflated data set is read into memory: its offset in the "
          "stream is none in the file",
          QX_TAG_PARTS(attribute.tag));
    detachCallback(attribute);
    leavesValue = false;
  }
  const bool toCallback = attribute.storage == Storage::Callback;
  // The two kinds of bypass differ in the stream: a stop value is left where it begins, while
  // other bypassed values are skipped so that the next element can be read.
  const bool isBypassed = leavesValue || (toCallback && options_.bypassCallbackValues);
  const bool countsFirst =
      toCallback && length == kUndefinedLength && configBool(CALCULATE_DEFINED_LENGTH_FOR_CB);
  // tellLength reads this offset, so it has to be set before either call.
  if (toCallback) attribute.needExtras().streamOffset = start;
  if (toCallback && !countsFirst) {
    QX_RETURN_IF_ERROR(tellLength(object, attribute, length, isBypassed));
  }
  if (!leavesValue) {
    QX_RETURN_IF_ERROR(length == kUndefinedLength
                           ? decodeFragments(level, attribute, isBypassed)
                           : decodeDefinedBulk(level, attribute, length, isBypassed));
  }
  if (countsFirst) {
    // The encoded length is what the fragments took up in the stream: from a start of 1000 to a
    // position of 1800 it is 800.
    const auto encodedLength = static_cast<uint32_t>(input_.position() - start);
    attribute.needExtras().encodedLength = encodedLength;
    QX_RETURN_IF_ERROR(tellLength(object, attribute, encodedLength, isBypassed));
  }
  if (isBypassed) keepOnlyLength(attribute, length);
  attribute.isEncapsulated = length == kUndefinedLength && attribute.tag == kPixelData;
  return QX_OK;
}

QXStatus Decoder::decodeDefinedBulk(DecodeLevel& level, TagObj& attribute, uint32_t length,
                                    bool isBypassed) {
  if (isBypassed) return input_.skip(length);
  // Inside an item, pixel data of defined length is accepted even if the syntax is encapsulated. A
  // bypassed value has returned above without this check.
  if (syntax_.encapsulated && attribute.tag == kPixelData && !level.itemLength) {
    QXlog(QX_LOG_ERROR, "Defined length pixel data encountered in encapsulated transfer syntax");
    return QX_ERR_INVALID_VALUE;
  }
  return readBulkValue(input_, syntax_.order, *level.object, attribute, length);
}

QXStatus Decoder::decodeFragments(DecodeLevel& level, TagObj& attribute, bool isBypassed) {
  MsgObj& object = *level.object;
  // An item's length is set even when it is undefined, so its presence tells an item from the data
  // set. The item needs the syntax of the data set itself to have its fragments decoded later.
  if (level.itemLength) {
    object.transferSyntax = dataSetSyntax_;
    // With its extras made now, the item can take the message's codecs without memory.
    object.needExtras();
    top_.needExtras().codecItems.push_back(object.id);
  }
  warnOfUndefinedLength();
  // With no length to jump by, even a bypassed value has to be walked fragment by fragment to find
  // its end.
  if (isBypassed) {
    return configBool(CALCULATE_DEFINED_LENGTH_FOR_CB)
               ? skipFragmentsAfterTable(input_, syntax_.order, object, attribute)
               : skipFragments(input_, syntax_.order, attribute.tag);
  }
  if (attribute.tag != kPixelData) {
    QXlog(QX_LOG_WARNING,
          "Undefined length attribute (%.4X,%.4X) encountered in message that should not be "
          "undefined",
          QX_TAG_PARTS(attribute.tag));
  }
  return readFragments(input_, syntax_.order, object, attribute);
}

void Decoder::warnOfUndefinedLength() const {
  if (syntax_.encapsulated) return;
  QXlog(QX_LOG_WARNING,
        "Undefined length pixel data encountered in non-encapsulated transfer syntax");
}

// This depends on the order of the Vr enumerators: those before UN are refused a length above
// INT32_MAX, the undefined one included. A defined length is skipped in one step, without looking
// at nested items. An undefined one is walked, as items or as fragments, up to its delimiter.
QXStatus Decoder::QXI_SkipValue(DecodeLevel& level, const ElementHeader& header) {
  if (header.vr < Vr::UN && header.length > INT32_MAX) return QX_ERR_LENGTH_TOO_LARGE;
  if (!header.hasUndefinedLength()) return input_.skip(header.length);
  if (header.vr == Vr::SQ || header.isSequenceAsUn()) return skipSequence(level, header);
  warnOfUndefinedLength();
  return skipFragments(input_, syntax_.order, header.tag);
}

// The header is made up from the attribute, whose VR must be settled by now. The end of the data
// is an error here, because the input should hold the whole value.
QXStatus Decoder::runOnValue(TagObj& attribute, uint32_t length, int depth) {
  const RepeatedLines repeats;
  CreatorMap creators;
  DecodeLevel level{&top_, creators, depth};
  const QXStatus status = QXI_DecodeValue(level, attribute, {attribute.tag, attribute.vr, length});
  return status == QX_END_OF_DATA ? QX_ERR_UNEXPECTED_END : status;
}

// Numbers are read as little endian, which the default options name. Text takes a shorter way and,
// unlike in a stream, its errors reach the caller. The first check also keeps the cast to 32 bits
// exact and the length clear of kUndefinedLength.
QXStatus QXI_DecodeValueFromBuffer(MsgObj& object, TagObj& attribute, Bytes bytes) {
  if (bytes.size() > INT32_MAX) return QX_ERR_LENGTH_TOO_LARGE;
  if (isText(attribute.vr)) return storeText(object, attribute, asText(bytes));
  const auto length = static_cast<uint32_t>(bytes.size());
  QX_RETURN_IF_ERROR(checkLength(attribute.tag, attribute.vr, length));
  StreamInput input(bytes);
  // The decoder holds references to the options and the input, so both are named locals that
  // outlive it.
  const DecodeOptions options;
  return Decoder(object, options, input).runOnValue(attribute, length, 0);
}

}  // namespace quexon

/*
 * Puts values into attributes from text, numbers, buffers and callbacks, in the form that the VR
 * asks for. The sets by type get an attribute with room, apply the comma rule and end in
 * QXI_SetValueCore, which stores text directly and converts the rest. beginSet must run before
 * checkAndStore, since it decides whether old values go and storing numbers in memory only
 * appends. QXI_SetValueCore refuses bulk VRs; setValueFromBuffer and setValueFromFunction take
 * those and drop the old value themselves.
 */
#include "message/value/set_values.h"

#include <algorithm>
#include <limits>

#include "foundation/config/config.h"
#include "foundation/log/log.h"
#include "foundation/scope_exit.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/checks.h"
#include "message/value/conversion.h"
#include "message/value/storage.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr uint32_t kMostValues = std::numeric_limits<int32_t>::max();
// Holds for every text given to a decimal VR by type, with a comma or without.
constexpr size_t kMaxDecimalTextLength = 255;

/// By the alternatives of ValueInput.
constexpr const char* kInputNames[] = {"String", "Int",  "Int",          "Short",       "Short",
                                       "Long",   "Long", "Float/Double", "Float/Double"};
// input.index() is used as the index into the names, so a new alternative of ValueInput needs a
// name at the same position.
static_assert(std::size(kInputNames) == std::variant_size_v<ValueInput>);

void releaseValues(MsgObj& object, TagObj& attribute) {
  // With nothing held in memory only the cursor needs a reset. Values in other storage take the
  // full way even if hasValue is false.
  if (!attribute.hasValue() && attribute.storage == Storage::Memory) {
    attribute.cursor = {};
    return;
  }
  QXI_FreeTagValues(object, attribute, {.freeItems = configBool(RELEASE_SQ_ITEMS)});
}

/// Whether the attribute holds these numbers and nothing else, in memory, just as a first set of
/// them would leave it. A message that is sent again and again has its fields set to the same
/// values.
inline bool holdsJust(const TagObj& attribute, Bytes numbers) {
  // The order counts: view(0) is reached only when there is exactly one block, and the width is
  // asked only of a numeric VR. For US, two bytes wide, a block of 2 bytes must go with a
  // valueCount of 1.
  return attribute.values.size() == 1 && attribute.length == numbers.size() &&
         isNumeric(attribute.vr) && attribute.storage == Storage::Memory && !attribute.file() &&
         !attribute.pixelState() &&
         attribute.valueCount == numbers.size() / traits(attribute.vr).width &&
         std::ranges::equal(attribute.values.view(0).bytes(), numbers);
}

/// What a first set of the values that are there changes: the state of reading them.
void restartReading(TagObj& attribute) {
  attribute.cursor = {};
  if (attribute.extras) attribute.extras->encodedLength = 0;
  attribute.isEncapsulated = false;
}

/// Releases the old values if this set is a first one, or has nothing but a NULL to follow.
BlockPlace beginSet(Which which, MsgObj& object, TagObj& attribute) {
  // A US attribute that holds just a NULL has length 0, so the next value replaces the NULL. In a
  // multi-valued text VR the empty value counts, and the next one is put after it.
  const bool isFirst = which == Which::First || attribute.valueCount == 0 ||
                       (attribute.length == 0 && !isMultiValuedText(attribute.vr));
  if (isFirst) releaseValues(object, attribute);
  return {.isFirst = isFirst, .isLast = true};
}

QXStatus checkAndStore(MsgObj& object, TagObj& attribute, Bytes value, BlockPlace place) {
  // Numbers have no check, and in memory they are simply added to the block of those there, which
  // beginSet has emptied for a first set.
  if (isNumeric(attribute.vr) && attribute.storage == Storage::Memory &&
      value.size() < kUndefinedLength && !value.empty()) {
    // The cast loses nothing, as the size was just found to be below kUndefinedLength.
    copyBytes(QXI_AllocValueSpace(attribute, static_cast<uint32_t>(value.size())).data(), value);
    return QX_OK;
  }
  // The outcome of the check is kept while the value is stored all the same. A failure to store
  // takes precedence over it.
  const QXStatus check = QXI_CheckStringValue(object, attribute, asText(value));
  QX_RETURN_IF_ERROR(QXI_StoreValueBlock(object, attribute, value, place));
  return check;
}

/// A first set of a value that is in the form of the VR already, other than an item.
QXStatus storeFirst(MsgObj& object, TagObj& attribute, Bytes value) {
  if (holdsJust(attribute, value)) {
    restartReading(attribute);
    return QX_OK;
  }
  return checkAndStore(object, attribute, value, beginSet(Which::First, object, attribute));
}

QXStatus refuseConversion(const TagObj& attribute, const ValueInput& input, QXStatus status) {
  QXlog(QX_LOG_ERROR, "Failed to convert %s to VR for tag 0x%8.8X", kInputNames[input.index()],
        attribute.tag.value);
  return status;
}

QXStatus storeItem(MsgObj& object, TagObj& sequence, MsgObj& item) {
  // An item with pixel data in an encapsulated syntax cannot go into an object whose own syntax is
  // not encapsulated.
  if (syntaxTraits(item.transferSyntax).encapsulated &&
      !syntaxTraits(object.transferSyntax).encapsulated && QXI_FindTag(item, QX_ATT_PIXEL_DATA)) {
    QXlog(QX_LOG_ERROR, "%s", QX_Error_Message(QX_ERR_NOT_ENCAPSULATED));
    return QX_ERR_NOT_ENCAPSULATED;
  }
  appendItem(object, sequence, item);
  return QX_OK;
}

Result<TagObj&> attributeWithRoom(MsgObj& object, Tag tag) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag));
  if (attribute.valueCount == kMostValues) return QX_ERR_TOO_MANY_VALUES;
  return attribute;
}

// Turns "3,14" into "3.14" for decimal VRs if the configuration allows it. Its refusals come
// before beginSet, so the old values survive them.
QXStatus setWithCommaRule(Which which, MsgObj& object, TagObj& attribute, const ValueInput& input) {
  const auto* text = std::get_if<std::string_view>(&input);
  if (!text || !isDecimal(attribute.vr)) return QXI_SetValueCore(which, object, attribute, input);
  if (text->size() > kMaxDecimalTextLength) return QX_ERR_INVALID_VALUE;
  if (text->find(',') == text->npos) return QXI_SetValueCore(which, object, attribute, input);
  if (!configBool(ALLOW_COMMA_IN_DS_FL_FD_STRINGS)) return QX_ERR_INVALID_VALUE;
  // Must live until QXI_SetValueCore returns, because the input is only a view of it.
  String withPoints(*text);
  std::replace(withPoints.begin(), withPoints.end(), ',', '.');
  return QXI_SetValueCore(which, object, attribute, std::string_view(withPoints));
}

std::optional<ValueInput> inputOfType(QX_DATA_TYPE type, const void* value) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  switch (type) {
    case QX_TYPE_STRING: return std::string_view(static_cast<const char*>(value));
    case QX_TYPE_INT: return load<int32_t>(bytes);
    case QX_TYPE_UINT: return load<uint32_t>(bytes);
    case QX_TYPE_SHORT_INT: return load<int16_t>(bytes);
    case QX_TYPE_USHORT_INT: return load<uint16_t>(bytes);
    // Checked keeps this apart from QX_TYPE_INT, which has the same width.
    case QX_TYPE_LONG_INT: return load<Checked<int32_t>>(bytes);
    case QX_TYPE_ULONG_INT: return load<Checked<uint32_t>>(bytes);
    case QX_TYPE_FLOAT: return load<float>(bytes);
    case QX_TYPE_DOUBLE: return load<double>(bytes);
    default: return std::nullopt;
  }
}

}  // namespace

QXStatus setTextValue(Which which, MsgObj& object, TagObj& attribute, std::string_view text) {
  const BlockPlace place = beginSet(which, object, attribute);
  if (!text.empty()) {
    // Emptiness was tested before the padding is taken off, so a text of nothing but padding also
    // comes this way.
    return checkAndStore(object, attribute, asBytes(withoutPadding(attribute.vr, text)), place);
  }
  appendEmptyValue(attribute);
  return QX_OK;
}

// For US the value is encoded here directly, without the general conversion.
QXStatus setUnsignedShort(MsgObj& object, TagObj& attribute, uint16_t value) {
  if (attribute.vr != Vr::US) return QXI_SetValueCore(Which::First, object, attribute, value);
  uint8_t encoded[sizeof value];
  store(encoded, value);
  return storeFirst(object, attribute, encoded);
}

QXStatus QXI_SetValueCore(Which which, MsgObj& object, TagObj& attribute, const ValueInput& input) {
  if (isBulk(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  const auto* text = std::get_if<std::string_view>(&input);
  if (text && isText(attribute.vr)) return setTextValue(which, object, attribute, *text);

  // An empty text is no number, yet a first set still releases the old values before it fails.
  if (text && text->empty()) {
    beginSet(which, object, attribute);
    return QX_ERR_INVALID_VALUE;
  }
  // The conversion looks only at the VR, so it may come before the old values are released.
  ConversionBuffer buffer;
  const Result<Bytes> value = convertToVr(attribute.vr, input, buffer);
  // A failed conversion does not return here: it goes on to beginSet, so a refused first set also
  // leaves no old value behind.
  if (value && which == Which::First && attribute.vr != Vr::SQ) {
    return storeFirst(object, attribute, *value);
  }
  const BlockPlace place = beginSet(which, object, attribute);
  if (!value) return refuseConversion(attribute, input, value.status());
  if (attribute.vr != Vr::SQ) return checkAndStore(object, attribute, *value, place);

  MsgObj* item = findObject(load<int32_t>(value->data()));
  // For SQ the converted value is an object ID. The last test keeps an object from ending up
  // inside itself.
  if (!item || item->kind != ObjectKind::Item || containsObject(*item, object)) {
    return refuseConversion(attribute, input, QX_ERR_INVALID_VALUE);
  }
  return storeItem(object, attribute, *item);
}

QXStatus QXI_SetObjValue(Which which, MsgObj& object, Tag tag, const ValueInput& input) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag));
  return QXI_SetValueCore(which, object, attribute, input);
}

QXStatus QXI_SetValueByType(Which which, MsgObj& object, Tag tag, const ValueInput& input) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, attributeWithRoom(object, tag));
  return setWithCommaRule(which, object, attribute, input);
}

QXStatus QXI_SetValueByType(Which which, MsgObj& object, Tag tag, QX_DATA_TYPE type,
                            const void* value) {
  // The attribute is obtained first, so its failures are reported ahead of a null value.
  QX_ASSIGN_OR_RETURN(TagObj & attribute, attributeWithRoom(object, tag));
  if (!value) return QX_ERR_NULL_PARAMETER;
  if (const std::optional<ValueInput> input = inputOfType(type, value)) {
    return setWithCommaRule(which, object, attribute, *input);
  }
  if (isBulk(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  beginSet(which, object, attribute);
  QXlog(QX_LOG_ERROR, "Convert data type %d to VR failed - %s", type,
        QX_Error_Message(QX_ERR_DATA_TYPE));
  return QX_ERR_DATA_TYPE;
}

QXStatus QXI_SetValueToNull(Which which, MsgObj& object, TagObj& attribute) {
  if (which == Which::First) {
    releaseValues(object, attribute);
  } else if (!isMultiValuedText(attribute.vr)) {
    return QX_ERR_VR_INCOMPATIBLE;
  }
  appendEmptyValue(attribute);
  return QX_OK;
}

QXStatus QXI_SetValueToNull(Which which, MsgObj& object, Tag tag, std::string_view creator) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag, creator));
  return QXI_SetValueToNull(which, object, attribute);
}

QXStatus setValueToEmpty(MsgObj& object, Tag tag) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag));
  releaseValues(object, attribute);
  return QX_OK;
}

QXStatus setValueFromBuffer(MsgObj& object, Tag tag, Bytes bytes) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, attributeWithRoom(object, tag));
  if (!isBulk(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  // Three bytes are accepted for OB but refused for OW. The old value is released only after this
  // test.
  if (attribute.vr != Vr::OB && bytes.size() % 2 != 0) {
    QXlog(QX_LOG_ERROR,
          "Odd length buffer with an Unknown/OW/OL/OF/OD VR passed to QX_Set_Value_From_Buffer: "
          "tag=0x%8.8X, length=%zu ",
          tag.value, bytes.size());
    return QX_ERR_INVALID_VALUE;
  }
  QXI_FreeTagValues(object, attribute);
  return QXI_StoreValueBlock(object, attribute, bytes, kWholeValue);
}

Result<GivenBlock> askForBlock(SetValueFn function, const MsgObj& object, Tag tag, void* userInfo,
                               bool isFirst) {
  int32_t length = 0;
  void* data = nullptr;
  int isLast = 0;
  if (function(static_cast<uint32_t>(object.id), tag.value, isFirst, userInfo, &length, &data,
               &isLast) != QX_OK) {
    return QX_ERR_CALLBACK_FAILED;
  }
  // Tested before the sign: -3 is answered as uneven, -2 as negative.
  if (length % 2 != 0) return QX_ERR_CALLBACK_UNEVEN_SIZE;
  if (length < 0) return QX_ERR_CALLBACK_NEGATIVE_SIZE;
  if (length > 0 && !data) return QX_ERR_CALLBACK_PARAMETER;
  // The block points at the callback's memory, so it must be used before the function is called
  // again.
  return GivenBlock{asBytes(data, static_cast<size_t>(length)), isLast != 0};
}

QXStatus setValueFromFunction(MsgObj& object, Tag tag, void* userInfo, SetValueFn function) {
  QX_ASSIGN_OR_RETURN(TagObj & attribute, QXI_newTag(object, tag));
  const bool isOneText = attribute.vr == Vr::UR || attribute.vr == Vr::UT;
  if (!isOneText && (!isBulk(attribute.vr) || attribute.vr == Vr::UN)) {
    return QX_ERR_VR_INCOMPATIBLE;
  }

  bool isFirst = true;
  const auto dropValue = [&] { QXI_FreeTagValues(object, attribute, {.keepCallback = true}); };
  // Covers every early return once a first block has been taken, so that no half value remains.
  ScopeExit dropHalfAValue([&] {
    if (!isFirst) dropValue();
  });
  ByteBuffer text;
  for (bool isLast = false; !isLast;) {
    QX_ASSIGN_OR_RETURN(const GivenBlock block,
                        askForBlock(function, object, tag, userInfo, isFirst));
    isLast = block.isLast;
    // Leading empty blocks do not count, so if no block has bytes the old value stays. With
    // lengths 0, 4 and 0, the second block is the first one stored and the third is stored as the
    // last.
    if (isFirst && block.bytes.empty()) continue;
    const BlockPlace place{std::exchange(isFirst, false), isLast};
    if (place.isFirst) dropValue();
    if (isOneText) {
      text.append(block.bytes);
    } else {
      QX_RETURN_IF_ERROR(QXI_StoreValueBlock(object, attribute, block.bytes, place));
    }
  }
  // UR and UT are gathered and stored as one whole value.
  if (!text.empty()) {
    QX_RETURN_IF_ERROR(QXI_StoreValueBlock(object, attribute, text.bytes(), kWholeValue));
  }
  dropHalfAValue.dismiss();
  return QX_OK;
}

}  // namespace quexon

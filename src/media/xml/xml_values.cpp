// The values of Attribute elements, set as the object holds them.
#include <charconv>
#include <cinttypes>
#include <cmath>

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "media/stream/format.h"
#include "media/xml/binary_content.h"
#include "media/xml/xml_reader.h"
#include "media/xml/xml_text.h"
#include "message/charset/icu.h"
#include "message/charset/unicode_values.h"
#include "message/object/attributes.h"
#include "message/value/character_sets.h"
#include "message/value/set_values.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr std::string_view kBase64 = "Base64";

bool isBase64(std::string_view encoding) {
  return !encoding.empty() && startsWithIgnoringCase(kBase64, encoding);
}

/// The VRs whose text is one value, backslashes included.
constexpr bool isSingleText(Vr vr) { return vr == Vr::ST || vr == Vr::LT || vr == Vr::UT; }

/// Whether the bytes are items ended by a sequence delimiter, as encapsulated pixel data is.
bool isEncapsulatedData(Bytes bytes) {
  constexpr std::string_view kItem("\xFE\xFF\x00\xE0", 4);
  constexpr std::string_view kDelimiter("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
  const std::string_view text = asText(bytes);
  return text.size() >= kItem.size() + kDelimiter.size() && text.starts_with(kItem) &&
         text.ends_with(kDelimiter);
}

QXStatus setBinaryValue(MsgObj& object, Tag tag, const AttributeDescription& description,
                        std::string_view content) {
  ByteBuffer bytes;
  try {
    bytes = isBase64(description.encoding) ? decodeBase64(content) : decodeHexadecimal(content);
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR,
          "Failed to allocate a new buffer for tag 0x%X, the length of the attributes is: %zu",
          tag.value, content.size());
    return QX_ERR_LENGTH_TOO_LARGE;
  }
  QX_RETURN_IF_ERROR(setValueFromBuffer(object, tag, bytes.bytes()));
  // The object's syntax makes its own pixel data encapsulated; that of an item, such as an icon,
  // is marked as the stream decoder marks it.
  if (tag == kPixelData && description.isInEncapsulatedItem && isEncapsulatedData(bytes.bytes())) {
    QXI_FindTag(object, tag)->isEncapsulated = true;
  }
  return QX_OK;
}

/// The text in the object's character sets, while conversion is on and the object names any.
class CharsetConversion {
 public:
  static Result<CharsetConversion> of(MsgObj& object, Vr vr) {
    CharsetConversion conversion;
    if (!hasCharacterSet(vr) || !QXI_UnicodeLibraryLoaded()) return conversion;
    Result<ObjectCharsets> charsets = ObjectCharsets::of(object);
    if (!charsets) {
      QXlog(QX_LOG_ERROR, "QXI_GetSpecificCharSetValue failed with status: %s",
            QX_Error_Message(charsets.status()));
      return charsets.status();
    }
    if (!charsets->empty()) conversion.charsets_ = *charsets;
    return conversion;
  }

  /// Without a conversion the text is in the object's own character sets.
  ValueSeparators separators(MsgObj& object, Vr vr, std::string_view text) const {
    return charsets_ ? ValueSeparators() : ValueSeparators::of(object, vr, text);
  }

  Result<std::string_view> convert(std::string_view utf8) {
    if (!charsets_) return utf8;
    try {
      return charsets_->fromUtf8(utf8, buffer_);
    } catch (const std::bad_alloc&) {
      QXlog(QX_LOG_ERROR, "convertToSpecificCharSet failed, out of memory");
      return QX_ERR_SYSTEM;
    }
  }

 private:
  std::optional<ObjectCharsets> charsets_;
  ByteBuffer buffer_;
};

/// An AT is written as the decimal number of its tag.
QXStatus setOneValue(Which which, MsgObj& object, Tag tag, Vr vr, std::string_view text) {
  if (text.empty()) return QXI_SetValueToNull(which, object, tag);
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (vr == Vr::AT && error == std::errc() && end == text.data() + text.size()) {
    return QXI_SetValueByType(which, object, tag, ValueInput{number});
  }
  const QXStatus status = QXI_SetValueByType(which, object, tag, ValueInput{text});
  if (status != QX_ERR_OUT_OF_RANGE || vr != Vr::FL) return status;
  const std::optional<float> subnormal = subnormalFloatOf(text);
  return subnormal ? QXI_SetValueByType(which, object, tag, ValueInput{*subnormal}) : status;
}

QXStatus setTextValues(MsgObj& object, Tag tag, Vr vr, std::string_view content) {
  String unescaped;
  if (content.find('&') != content.npos) {
    // Escaped text is not stored in place of the value: that would falsify it.
    try {
      unescaped = unescapeXmlText(content);
      content = unescaped;
    } catch (const std::bad_alloc&) {
      QXlog(QX_LOG_ERROR, "Failed to allocate a new buffer of size: %zu", content.size() + 1);
      return QX_ERR_LENGTH_TOO_LARGE;
    }
  }
  QX_ASSIGN_OR_RETURN(CharsetConversion conversion, CharsetConversion::of(object, vr));
  const ValueSeparators separators = conversion.separators(object, vr, content);
  const bool isOneValue = isSingleText(vr) || separators.find(content) == content.npos;
  const Which which = isOneValue ? Which::First : Which::Next;
  QXStatus result = QX_OK;
  for (size_t end = 0; end != content.npos; content.remove_prefix(end + 1)) {
    end = isOneValue ? content.npos : separators.find(content);
    QX_ASSIGN_OR_RETURN(const std::string_view value, conversion.convert(content.substr(0, end)));
    const QXStatus status = setOneValue(which, object, tag, vr, value);
    // A value that breaks the rules of its VR is stored all the same; the others follow it.
    if (!isStored(status)) return status;
    if (result == QX_OK) result = status;
  }
  return result;
}

}  // namespace

std::optional<float> subnormalFloatOf(std::string_view text) {
  double reading = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reading);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const auto single = static_cast<float>(reading);
  if (std::fpclassify(single) != FP_SUBNORMAL) return std::nullopt;
  return single;
}

Result<Tag> targetTagOf(MsgObj& object, const AttributeDescription& description) {
  if (!description.creator) return *description.tag;
  return QXI_GetPrivateTag(object, description.privateName());
}

QXStatus convertXmlValue(MsgObj& object, const AttributeDescription& description,
                         std::string_view content) {
  QX_ASSIGN_OR_RETURN(const Tag tag, targetTagOf(object, description));
  if (content.empty()) {
    const QXStatus status = QXI_SetValueToNull(Which::First, object, tag);
    if (status != QX_OK) QXlog(QX_LOG_ERROR, "Failed to set NULL value for tag 0x%X", tag.value);
    return status;
  }
  const TagObj* attribute = QXI_FindTag(object, tag);
  const Vr vr = attribute ? attribute->vr : description.vr;
  if (isBulk(vr)) return setBinaryValue(object, tag, description, content);
  return setTextValues(object, tag, vr, content);
}

}  // namespace quexon

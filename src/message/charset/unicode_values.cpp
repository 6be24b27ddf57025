/*
 * Converts text values between UTF-16 or UTF-8 and the bytes that an object's Specific Character
 * Set calls for. Setting a value gathers all the object's terms, encodes the text and stores the
 * bytes; getting one decodes the stored bytes by the first term alone. Conversions to and from
 * UTF-8 pass through UTF-16. Converted text is returned as a view into a ByteBuffer, which must
 * therefore outlive it. The exported functions differ in direction and in whether they address the
 * first or the next value.
 */
#include "message/charset/unicode_values.h"

#include <limits>

#include "foundation/dictionary/dictionary.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/charset/string_codec.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/library.h"

namespace quexon {
namespace {

/// The decoder of a stream may have left the padding of the value.
void dropPadding(CharSetTerm& term) { term[trimRight(term.data()).size()] = '\0'; }

Result<Utf16> decoded(const char* term, std::string_view bytes, ByteBuffer& buffer) {
  // Room for one unit per byte is enough for UTF-8: three bytes can make one unit, and four make a
  // pair. The result points into `buffer`.
  BoundedOutput<uint16_t> out(roomForUnits(buffer, bytes.size()).data(), bytes.size());
  QX_RETURN_IF_ERROR(QXI_DecodeStringValue(term, bytes, out));
  return out.written();
}

Result<std::string_view> encoded(std::span<const char* const> terms, Utf16 text,
                                 ByteBuffer& buffer) {
  // The product is formed in 64 bits, so it cannot wrap where size_t is narrower. The view
  // returned is cut to the bytes really written.
  resizeForConversion(buffer, uint64_t{text.size()} * kMostBytesPerUnit);
  BoundedOutput<char> out(reinterpret_cast<char*>(buffer.data()), buffer.size());
  QX_RETURN_IF_ERROR(QXI_EncodeStringValue(terms, text, out));
  return asText(buffer.bytes().first(out.size()));
}

QXStatus QXI_SetValueFromUnicode(Which which, int32_t msgID, Tag tag, const uint16_t* units,
                                 uint32_t length) {
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  QX_ASSIGN_OR_RETURN(const Utf16 text, callersText(units, length));
  // The VR comes from the dictionary, not from the object, so a tag without an entry fails before
  // the message is even looked up.
  QX_ASSIGN_OR_RETURN(const DictionaryInfo info, QXI_Get_Dictionary_Info(tag));
  if (!hasCharacterSet(info.vr)) return QX_ERR_VR_INCOMPATIBLE;

  MsgObj* object = findObject(msgID);
  if (!object) return QX_ERR_MESSAGE_ID;
  const Result<ObjectCharsets> charsets = ObjectCharsets::of(*object);
  // ObjectCharsets::of() leaves its failures unlogged, so they are logged here.
  if (!charsets) {
    QXlog(QX_LOG_ERROR, "QXI_GetSpecificCharSetValue failed with status %s",
          QX_Error_Message(charsets.status()));
    return charsets.status();
  }
  ByteBuffer buffer;
  QX_ASSIGN_OR_RETURN(const std::string_view bytes, charsets->fromUtf16(text, buffer));
  // Bytes from the first NUL on are not stored. `bytes` points into `buffer`, which has to last
  // until this call returns.
  return QXI_SetValueByType(which, *object, tag, upToNul(bytes));
}

Result<CharSetTerm> firstTermOf(MsgObj& object) {
  CharSetTerm term;
  if (const QXStatus status = QXI_GetSpecificCharSetValue(object, {&term, 1}); status != QX_OK) {
    QXlog(QX_LOG_ERROR, "QXI_GetSpecificCharSetValue failed with status: %s",
          QX_Error_Message(status));
    return status;
  }
  // Without this, a padded term would be passed on with its trailing padding when the value is
  // decoded.
  dropPadding(term);
  return term;
}

QXStatus QXI_GetValueToUnicode(Which which, int32_t msgID, Tag tag, uint32_t capacity,
                               uint32_t* outLength, uint16_t* out) {
  constexpr uint32_t kLongestValue = std::numeric_limits<int32_t>::max();
  // A capacity of 0 is refused because out[0] is written below even when there is no value.
  if (!out || !outLength || capacity == 0) return QX_ERR_NULL_PARAMETER;
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  *outLength = 0;
  out[0] = 0;
  QX_ASSIGN_OR_RETURN(const ObjectAttribute found, findAttribute(msgID, tag));
  if (!hasCharacterSet(found.attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  QX_ASSIGN_OR_RETURN(const CharSetTerm term, firstTermOf(found.object));
  if (!found.attribute.hasValue()) return QX_ERR_NO_VALUE;

  // The cursor is touched after the tag, the VR, the character set and the presence of a value
  // have been checked, so none of those failures moves it.
  const uint32_t number = moveCursor(which, found.attribute);
  if (number == 0) return QX_END_OF_VALUES;
  BlockReader reader(found.object, found.attribute);
  // The cursor counts from 1 and the reader from 0: number 1 reads block 0.
  QX_ASSIGN_OR_RETURN(const Bytes value, reader.read(number - 1));
  if (value.empty()) return QX_VALUE_IS_NULL;
  // The size is passed on below as an int32_t capacity, which could not hold more.
  if (value.size() > kLongestValue) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  // Room is measured as one unit per byte. A value of 12 bytes is refused for a capacity of 10,
  // and 12 is reported as the length to provide.
  if (value.size() > capacity) {
    *outLength = static_cast<uint32_t>(value.size());
    return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  }
  const std::string_view bytes = upToNul(asText(value));
  // The capacity given is the size of the value, which was found above to be no more than the
  // caller's.
  return QX_Byte_To_Unicode(term.data(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                            static_cast<int32_t>(value.size()), outLength, out);
}

}  // namespace

Result<ObjectCharsets> ObjectCharsets::of(MsgObj& object) {
  ObjectCharsets charsets;
  QX_RETURN_IF_ERROR(QXI_GetSpecificCharSetValue(object, charsets.terms_));
  for (size_t index = 0; index < kMostTerms; ++index) {
    dropPadding(charsets.terms_[index]);
    // Empty terms before a named one are counted: an empty first term and a named second give a
    // count of 2. The encoder needs that empty place, as it stands for the initial set. If all are
    // empty, the count stays 0.
    if (charsets.terms_[index][0] != '\0') charsets.count_ = index + 1;
  }
  return charsets;
}

Result<std::string_view> ObjectCharsets::fromUtf16(Utf16 text, ByteBuffer& buffer) const {
  std::array<const char*, kMostTerms> terms{};
  // The pointers refer to terms_, so they hold for the duration of this call.
  for (size_t index = 0; index < count_; ++index) terms[index] = terms_[index].data();
  return encoded(std::span(terms).first(count_), text, buffer);
}

Result<std::string_view> ObjectCharsets::fromUtf8(std::string_view text, ByteBuffer& buffer) const {
  // The units need a buffer of their own, because they are still being read while `buffer` is
  // filled.
  ByteBuffer unitBuffer;
  QX_ASSIGN_OR_RETURN(const Utf16 units, decoded(kUtf8Term, text, unitBuffer));
  return fromUtf16(units, buffer);
}

Result<std::string_view> ObjectCharsets::toUtf8(std::string_view bytes, ByteBuffer& buffer) const {
  constexpr const char* kTerms[] = {kUtf8Term};
  ByteBuffer unitBuffer;
  // If no set is named, terms_[0] is an empty string, and that is what the decoder receives.
  const Result<Utf16> units = decoded(terms_[0].data(), bytes, unitBuffer);
  if (units) return encoded(kTerms, *units, buffer);
  QXlog(QX_LOG_ERROR, "QX_Byte_To_Unicode failed with status %s", QX_Error_Message(units.status()));
  return units.status();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Set_Value_From_UnicodeString(int32_t msgID, uint32_t tag, uint32_t length,
                                                 const uint16_t* text) {
  return exported([&] { return QXI_SetValueFromUnicode(Which::First, msgID, tag, text, length); });
}

QXStatus QX_CALL QX_Set_Next_Value_From_UnicodeString(int32_t msgID, uint32_t tag, uint32_t length,
                                                      const uint16_t* text) {
  return exported([&] { return QXI_SetValueFromUnicode(Which::Next, msgID, tag, text, length); });
}

QXStatus QX_CALL QX_Get_Value_To_UnicodeString(int32_t msgID, uint32_t tag, uint32_t capacity,
                                               uint32_t* outLength, uint16_t* out) {
  return exported(
      [&] { return QXI_GetValueToUnicode(Which::First, msgID, tag, capacity, outLength, out); });
}

// Gives one value per call. QX_VALUE_IS_NULL marks an empty value, whereas QX_END_OF_VALUES says
// that there is none left.
QXStatus QX_CALL QX_Get_Next_Value_To_UnicodeString(int32_t msgID, uint32_t tag, uint32_t capacity,
                                                    uint32_t* outLength, uint16_t* out) {
  return exported(
      [&] { return QXI_GetValueToUnicode(Which::Next, msgID, tag, capacity, outLength, out); });
}

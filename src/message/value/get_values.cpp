#include "message/value/get_values.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "foundation/config/config.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/value/callbacks.h"
#include "message/value/conversion.h"

namespace quexon {
namespace {

constexpr size_t kMaxNumericTextLength = 49;
constexpr uint32_t kMaxBlockLength = std::numeric_limits<int32_t>::max();

template <class Number>
Number zeroExtended(Bytes element) {
  Number number{};
  copyBytes(&number, element.first(std::min(element.size(), sizeof number)));
  return number;
}

template <class Stored>
int64_t storedInteger(const uint8_t* at) {
  Stored value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

/// An element of US, SS, UL or SL, when it is there to be read as it is stored; otherwise the
/// general path answers, with its warnings and statuses.
std::optional<int64_t> plainInteger(const TagObj& attribute, uint32_t number) {
  uint64_t width = 0;
  switch (attribute.vr) {
    case Vr::US:
    case Vr::SS: width = sizeof(uint16_t); break;
    case Vr::UL:
    case Vr::SL: width = sizeof(uint32_t); break;
    default: return std::nullopt;
  }
  if (number == 0 || attribute.length % width != 0 || attribute.values.empty()) return std::nullopt;
  const Bytes elements = attribute.values.view(0).bytes();
  const uint64_t offset = (number - 1) * width;
  if (offset + width > elements.size()) return std::nullopt;
  const uint8_t* at = elements.data() + offset;
  switch (attribute.vr) {
    case Vr::US: return storedInteger<uint16_t>(at);
    case Vr::SS: return storedInteger<int16_t>(at);
    case Vr::UL: return storedInteger<uint32_t>(at);
    default: return storedInteger<int32_t>(at);
  }
}

/// A double holds every number of every numeric VR, and every ID, exactly.
Result<double> binaryNumber(const TagObj& attribute, uint32_t number) {
  if (attribute.vr == Vr::SQ) {
    if (number == 0 || number > attribute.values.size()) return QX_END_OF_VALUES;
    const MsgObj* item = attribute.values.view(number - 1).item();
    if (!item) return QX_VALUE_IS_NULL;
    return static_cast<double>(item->id);
  }
  QX_ASSIGN_OR_RETURN(const Bytes element, QXI_GetBinaryValue(attribute, number));
  switch (attribute.vr) {
    case Vr::SS: return static_cast<double>(zeroExtended<int16_t>(element));
    case Vr::US: return static_cast<double>(zeroExtended<uint16_t>(element));
    case Vr::SL: return static_cast<double>(zeroExtended<int32_t>(element));
    case Vr::FL: return static_cast<double>(zeroExtended<float>(element));
    case Vr::FD: return zeroExtended<double>(element);
    default: return static_cast<double>(zeroExtended<uint32_t>(element));
  }
}

/// One value of a text VR or UN, or the digits of a number. The view lives as long as this does.
class ValueText {
 public:
  ValueText(const MsgObj& object, const TagObj& attribute)
      : attribute_(attribute), reader_(object, attribute) {}

  Result<std::string_view> read(uint32_t number) {
    if (isNumeric(attribute_.vr) || attribute_.vr == Vr::SQ) return digits(number);
    const Result<Bytes> block = number == 0 ? QX_END_OF_VALUES : reader_.read(number - 1);
    if (!block) return QX_END_OF_VALUES;
    if (block->empty()) return QX_VALUE_IS_NULL;
    return asText(*block);
  }

 private:
  Result<std::string_view> digits(uint32_t number) {
    QX_ASSIGN_OR_RETURN(const double value, binaryNumber(attribute_, number));
    const int precision = attribute_.vr == Vr::FL ? 7 : 16;
    const char* end =
        std::to_chars(digits_, std::end(digits_), value, std::chars_format::general, precision).ptr;
    return std::string_view(digits_, static_cast<size_t>(end - digits_));
  }

  const TagObj& attribute_;
  BlockReader reader_;
  char digits_[32];
};

/// An IS has a reading of its own for the integer types, which ends at the first point or "E".
struct NumberReading {
  double real;
  std::optional<int64_t> integer;
};

Result<NumberReading> QXI_ValueToNumber(const MsgObj& object, const TagObj& attribute,
                                        uint32_t number) {
  if (isNumeric(attribute.vr) || attribute.vr == Vr::SQ) {
    QX_ASSIGN_OR_RETURN(const double value, binaryNumber(attribute, number));
    return NumberReading{value};
  }
  ValueText source(object, attribute);
  QX_ASSIGN_OR_RETURN(const std::string_view text, source.read(number));
  if (attribute.vr != Vr::DS && attribute.vr != Vr::IS) return QX_ERR_VR_INCOMPATIBLE;
  if (text.size() > kMaxNumericTextLength) return QX_ERR_VALUE_INCOMPATIBLE;
  const DecimalReading reading = readDecimal(upToNul(text));
  if (reading.isOutOfRange()) return QX_ERR_OUT_OF_RANGE;
  if (!reading.found || !(reading.rest.empty() || reading.rest.front() == ' ')) {
    return QX_ERR_VALUE_INCOMPATIBLE;
  }
  if (attribute.vr == Vr::DS) return NumberReading{reading.real};
  return NumberReading{reading.real, reading.integer};
}

QXStatus checkReadable(const TagObj& attribute) {
  if (isBulk(attribute.vr) && attribute.vr != Vr::UN) return QX_ERR_VR_INCOMPATIBLE;
  return attribute.hasValue() ? QX_OK : QX_ERR_NO_VALUE;
}

template <class Number>
QXStatus deliver(const MsgObj& object, const TagObj& attribute, uint32_t number, void* out) {
  QX_ASSIGN_OR_RETURN(const Number value, readNumber<Number>(object, attribute, number));
  std::memcpy(out, &value, sizeof value);
  return QX_OK;
}

QXStatus whenLengthIsZero(const TagObj& attribute) {
  return attribute.valueCount == 0 ? QX_ERR_NO_VALUE : QX_VALUE_IS_NULL;
}

Result<uint32_t> lengthFromCallback(MsgObj& object, TagObj& attribute) {
  const Result<uint32_t> length = QXI_GetDataLengthFromCallback(object, attribute);
  if (!length) return QX_ERR_CALLBACK_FAILED;
  if (*length == 0) return QX_ERR_NO_VALUE;
  return length;
}

QXStatus forEachCallbackBlock(MsgObj& object, TagObj& attribute,
                              FunctionRef<QXStatus(Bytes, BlockPlace)> take) {
  if (!isCallbackInForce(object, attribute)) return QX_ERR_NO_CALLBACK;
  QX_ASSIGN_OR_RETURN(const uint32_t length, lengthFromCallback(object, attribute));
  uint64_t left = length == kUndefinedLength ? std::numeric_limits<uint64_t>::max() : length;
  for (BlockPlace place{.isFirst = true}; !place.isLast; place.isFirst = false) {
    CallbackArguments given{.isFirst = place.isFirst, .isLast = 0};
    QX_RETURN_IF_ERROR(askCallbackForBlock(object, attribute, GIVE_DATA, given));
    const auto size = static_cast<size_t>(std::min<uint64_t>(given.length, left));
    left -= size;
    place.isLast = given.isLast != 0 || left == 0;
    QX_RETURN_IF_ERROR(take(asBytes(given.data, size), place));
  }
  return QX_OK;
}

}  // namespace

// A value of invalid length holds as many elements as it counts (QXI_AllocValueSpace): each whole
// one, or, where ALLOW_INVALID_LENGTH_FOR_VR lets it be read, the bytes that it has when it is
// shorter than one. What is left after the last whole element belongs to no element, but stays
// with the value and is written with it.
Result<Bytes> QXI_GetBinaryValue(const TagObj& attribute, uint32_t number) {
  const uint64_t width = traits(attribute.vr).width;
  if (attribute.length % width != 0) {
    QXlog(QX_LOG_WARNING, "Total attribute length (%d) not a multiple of size ",
          static_cast<int>(attribute.length));
    QXlog(QX_LOG_WARNING, "for VR (%s): %d, The length might be truncated.", vrName(attribute.vr),
          static_cast<int>(width));
  }
  if (attribute.values.empty()) return QX_END_OF_VALUES;
  const Bytes elements = attribute.values.view(0).bytes();
  if (elements.empty()) return QX_VALUE_IS_NULL;
  if (number == 1 && elements.size() < width && configBool(ALLOW_INVALID_LENGTH_FOR_VR)) {
    return elements;
  }
  if (number == 0 || number * width > elements.size()) return QX_END_OF_VALUES;
  return elements.subspan(static_cast<size_t>((number - 1) * width), static_cast<size_t>(width));
}

Result<double> readBinaryNumber(const TagObj& attribute, uint32_t number) {
  QX_RETURN_IF_ERROR(checkReadable(attribute));
  if (!isNumeric(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  return binaryNumber(attribute, number);
}

Result<String> readText(const MsgObj& object, const TagObj& attribute, uint32_t number) {
  QX_RETURN_IF_ERROR(checkReadable(attribute));
  ValueText source(object, attribute);
  QX_ASSIGN_OR_RETURN(const std::string_view text, source.read(number));
  if (attribute.vr == Vr::UN) return QX_ERR_VR_INCOMPATIBLE;
  return String(upToNul(text));
}

Result<String> readText(MsgObj& object, Tag tag, uint32_t number) {
  QX_ASSIGN_OR_RETURN(const TagObj& attribute, findAttribute(object, tag));
  return readText(object, attribute, number);
}

template <class Number>
Result<Number> readNumber(const MsgObj& object, const TagObj& attribute, uint32_t number) {
  using Limits = std::numeric_limits<Number>;
  QX_RETURN_IF_ERROR(checkReadable(attribute));
  if (const std::optional<int64_t> plain = plainInteger(attribute, number)) {
    if constexpr (std::is_integral_v<Number>) {
      if (!std::in_range<Number>(*plain)) return QX_ERR_OUT_OF_RANGE;
    }
    return static_cast<Number>(*plain);
  }
  QX_ASSIGN_OR_RETURN(const NumberReading reading, QXI_ValueToNumber(object, attribute, number));
  if (reading.real > Limits::max() || reading.real < Limits::lowest()) return QX_ERR_OUT_OF_RANGE;
  if constexpr (std::is_integral_v<Number>) {
    if (std::isnan(reading.real)) return QX_ERR_OUT_OF_RANGE;
    const int64_t integer = reading.integer.value_or(static_cast<int64_t>(reading.real));
    if (!std::in_range<Number>(integer)) return QX_ERR_OUT_OF_RANGE;
    return static_cast<Number>(integer);
  } else {
    return static_cast<Number>(reading.real);
  }
}

template <class Number>
Result<Number> readNumber(MsgObj& object, Tag tag, uint32_t number) {
  QX_ASSIGN_OR_RETURN(const TagObj& attribute, findAttribute(object, tag));
  return readNumber<Number>(object, attribute, number);
}

#define QX_INSTANTIATE_READS(Number)                                          \
  template Result<Number> readNumber(const MsgObj&, const TagObj&, uint32_t); \
  template Result<Number> readNumber(MsgObj&, Tag, uint32_t)
QX_INSTANTIATE_READS(int16_t);
QX_INSTANTIATE_READS(uint16_t);
QX_INSTANTIATE_READS(int32_t);
QX_INSTANTIATE_READS(uint32_t);
QX_INSTANTIATE_READS(float);
QX_INSTANTIATE_READS(double);

QXStatus QXI_ValueToString(const MsgObj& object, const TagObj& attribute, uint32_t number,
                           std::span<char> out) {
  QX_RETURN_IF_ERROR(checkReadable(attribute));
  if (!out.empty()) out[0] = '\0';
  ValueText source(object, attribute);
  QX_ASSIGN_OR_RETURN(const std::string_view text, source.read(number));
  if (out.size() < 2) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  if (attribute.vr == Vr::UN) return QX_ERR_VR_INCOMPATIBLE;
  return QXI_StrCopy(out.data(), text, out.size()) ? QX_OK : QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
}

uint32_t moveCursor(Which which, TagObj& attribute) {
  ValueCursor& cursor = attribute.cursor;
  if (which == Which::First) cursor = {};
  if (cursor.pastEnd || cursor.number == std::numeric_limits<uint32_t>::max()) return 0;
  ++cursor.number;
  cursor.pastEnd = attribute.storage != Storage::File && !isNumeric(attribute.vr) &&
                   cursor.number > attribute.values.size();
  return cursor.pastEnd ? 0 : cursor.number;
}

QXStatus QXI_GetAttribute(Which which, MsgObj& object, Tag tag, QX_DATA_TYPE type, size_t size,
                          void* value) {
  if (!value) return QX_ERR_NULL_PARAMETER;
  QX_ASSIGN_OR_RETURN(TagObj & attribute, findAttribute(object, tag));
  QX_RETURN_IF_ERROR(checkReadable(attribute));
  const uint32_t number = moveCursor(which, attribute);
  switch (type) {
    case QX_TYPE_STRING:
      return QXI_ValueToString(object, attribute, number, {static_cast<char*>(value), size});
    case QX_TYPE_INT:
    case QX_TYPE_LONG_INT: return deliver<int32_t>(object, attribute, number, value);
    case QX_TYPE_UINT:
    case QX_TYPE_ULONG_INT: return deliver<uint32_t>(object, attribute, number, value);
    case QX_TYPE_SHORT_INT: return deliver<int16_t>(object, attribute, number, value);
    case QX_TYPE_USHORT_INT: return deliver<uint16_t>(object, attribute, number, value);
    case QX_TYPE_FLOAT: return deliver<float>(object, attribute, number, value);
    case QX_TYPE_DOUBLE: return deliver<double>(object, attribute, number, value);
    default: return QX_ERR_DATA_TYPE;
  }
}

QXStatus readByDataType(Which which, QX_DATA_TYPE type, size_t size, const void* buffer,
                        uint32_t& length, FunctionRef<QXStatus()> read) {
  constexpr uint32_t kTypeSizes[] = {0, 4, 4, 2, 2, 4, 4, 4, 8};
  length = type >= QX_TYPE_STRING && type <= QX_TYPE_DOUBLE ? kTypeSizes[type] : 0;
  if (type == QX_TYPE_BUFFER && which == Which::Next) return QX_ERR_VR_INCOMPATIBLE;
  if (size < length) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  QX_RETURN_IF_ERROR(read());
  if (type == QX_TYPE_STRING) {
    length = static_cast<uint32_t>(std::strlen(static_cast<const char*>(buffer)));
  }
  return QX_OK;
}

Result<uint32_t> QXI_GetValueCount(const TagObj& attribute) {
  if (attribute.length == 0 && attribute.valueCount < 2) return whenLengthIsZero(attribute);
  const bool isOneValue = isBulk(attribute.vr) || attribute.storage == Storage::Callback;
  return isOneValue ? 1 : attribute.valueCount;
}

Result<uint32_t> valueLength(MsgObj& object, TagObj& attribute, uint32_t number) {
  if (attribute.storage == Storage::Callback) return lengthFromCallback(object, attribute);
  if (attribute.length == 0) return whenLengthIsZero(attribute);
  if (isBulk(attribute.vr)) {
    if (std::in_range<uint32_t>(attribute.length)) return static_cast<uint32_t>(attribute.length);
    QXlog(QX_LOG_WARNING,
          "Length of attribute is larger than what can be contained in unsigned long!");
    return QX_ERR_OUT_OF_RANGE;
  }
  if (isNumeric(attribute.vr)) {
    const Result<Bytes> element = QXI_GetBinaryValue(attribute, number);
    if (!element) return QX_ERR_VALUE_NUMBER;
    return static_cast<uint32_t>(element->size());
  }
  const BlockReader reader(object, attribute);
  if (number == 0 || number > reader.count()) return QX_ERR_VALUE_NUMBER;
  if (attribute.vr == Vr::SQ) return attribute.valueCount;
  return static_cast<uint32_t>(reader.size(number - 1));
}

QXStatus copyValueToBuffer(MsgObj& object, TagObj& attribute, MutableBytes out, uint32_t& length) {
  if (!isBulk(attribute.vr)) return QX_ERR_VR_INCOMPATIBLE;
  if (!attribute.hasValue()) return QX_ERR_NO_VALUE;
  length = 0;
  if (attribute.length == 0) {
    if (!out.empty()) out[0] = 0;
    return QX_VALUE_IS_NULL;
  }
  if (attribute.storage == Storage::Callback) return QX_ERR_CALLBACK_IS_REGISTERED;
  BlockReader reader(object, attribute);
  if (reader.count() == 0) return QX_ERR_NO_VALUE;  // the decoder skipped the bytes

  const size_t room = std::min<size_t>(out.size(), std::numeric_limits<uint32_t>::max());
  for (size_t index = 0; index < reader.count(); ++index) {
    QX_ASSIGN_OR_RETURN(const Bytes block, reader.read(index));
    if (block.size() > kMaxBlockLength) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    if (block.size() > room - length) {
      length = static_cast<uint32_t>(block.size());
      return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    }
    copyBytes(out.data() + length, block);
    length += static_cast<uint32_t>(block.size());
  }
  return QX_OK;
}

QXStatus forEachBlock(MsgObj& object, TagObj& attribute,
                      FunctionRef<QXStatus(Bytes, BlockPlace)> take) {
  if (attribute.storage == Storage::Callback) return forEachCallbackBlock(object, attribute, take);
  if (attribute.length == 0) return whenLengthIsZero(attribute);

  const size_t mostAtOnce = isNumeric(attribute.vr) ? workBufferSizeFor(traits(attribute.vr).width)
                                                    : std::numeric_limits<size_t>::max();
  BlockReader reader(object, attribute);
  const uint64_t length = attribute.length;
  uint64_t done = 0;
  for (size_t index = 0; done < length; ++index) {
    const Result<Bytes> block = reader.read(index);
    if (!block) return QX_ERR_NO_VALUE;
    for (Bytes rest = *block; !rest.empty();) {
      const Bytes piece = rest.first(std::min(rest.size(), mostAtOnce));
      QX_RETURN_IF_ERROR(take(piece, {done == 0, done + piece.size() >= length}));
      done += piece.size();
      rest = rest.subspan(piece.size());
    }
  }
  return QX_OK;
}

QXStatus handValueToFunction(MsgObj& object, TagObj& attribute, void* userInfo,
                             ValueOutFn function) {
  if (!function) return QX_ERR_NULL_PARAMETER;
  const Vr vr = attribute.vr;
  if (vr == Vr::SQ || (isText(vr) && vr != Vr::UR && vr != Vr::UT)) return QX_ERR_VR_INCOMPATIBLE;
  return forEachBlock(object, attribute, [&](Bytes block, BlockPlace place) {
    const QXStatus status =
        function(object.id, attribute.tag.value, userInfo, static_cast<uint32_t>(block.size()),
                 block.data(), place.isFirst, place.isLast);
    return status == QX_OK ? QX_OK : QX_ERR_CALLBACK_FAILED;
  });
}

}  // namespace quexon

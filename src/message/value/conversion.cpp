#include "message/value/conversion.h"

#include <charconv>
#include <limits>
#include <utility>

#include "foundation/config/config.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr size_t kMaxDecimalStringLength = 16;

struct Signed {
  bool isNegative;
  std::string_view magnitude;
};

Signed splitSign(std::string_view text) {
  text = trimLeft(text, kWhiteSpace);
  const bool hasSign = text.starts_with('-') || text.starts_with('+');
  return {text.starts_with('-'), text.substr(hasSign ? 1 : 0)};
}

/// Consumes the digits; a number beyond the range gives the largest.
int64_t takeDigits(std::string_view& text) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() / 10 - 1;
  int64_t number = 0;
  for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1)) {
    number = std::min(number * 10 + (text.front() - '0'), kLargest);
  }
  return number;
}

/// The whole text as a decimal integer.
Result<int64_t> readInteger(std::string_view text) {
  auto [isNegative, rest] = splitSign(text);
  if (rest.empty()) return QX_ERR_INVALID_VALUE;
  const int64_t number = takeDigits(rest);
  if (!rest.empty()) return QX_ERR_INVALID_VALUE;
  return isNegative ? -number : number;
}

template <class Number>
Bytes binary(Number number, ConversionBuffer& buffer) {
  std::memcpy(buffer.data(), &number, sizeof number);
  return asBytes(buffer.data(), sizeof number);
}

template <class... Format>
Bytes formatted(ConversionBuffer& buffer, Format... numberAndFormat) {
  const char* end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), numberAndFormat...).ptr;
  return asBytes(buffer.data(), static_cast<size_t>(end - buffer.data()));
}

/// Integers keep their low bits, without a test of the range.
Result<Bytes> fromInteger(Vr vr, int64_t value, ConversionBuffer& buffer) {
  switch (vr) {
    case Vr::DS:
    case Vr::IS: return formatted(buffer, value);
    case Vr::SS:
    case Vr::US: return binary(static_cast<uint16_t>(value), buffer);
    case Vr::AT:
    case Vr::SL:
    case Vr::UL: return binary(static_cast<uint32_t>(value), buffer);
    case Vr::FL: return binary(static_cast<float>(value), buffer);
    case Vr::FD: return binary(static_cast<double>(value), buffer);
    case Vr::SQ:
      if (!std::in_range<int32_t>(value)) return QX_ERR_INVALID_VALUE;
      return binary(static_cast<int32_t>(value), buffer);
    default: return QX_ERR_VR_INCOMPATIBLE;
  }
}

template <class Integer>
bool isInRange(double value) {
  return value >= std::numeric_limits<Integer>::min() &&
         value <= std::numeric_limits<Integer>::max();
}

template <class Integer>
Result<Bytes> exactly(double value, ConversionBuffer& buffer) {
  if (!isInRange<Integer>(value) || std::trunc(value) != value) return QX_ERR_OUT_OF_RANGE;
  return binary(static_cast<Integer>(value), buffer);
}

/// As many of the digits as a DS has room for.
Bytes decimalString(double value, int digits, ConversionBuffer& buffer) {
  for (;; --digits) {
    const Bytes text = formatted(buffer, value, std::chars_format::general, digits);
    if (text.size() <= kMaxDecimalStringLength) return text;
  }
}

Bytes integerString(double value, ConversionBuffer& buffer) {
  char whole[std::numeric_limits<double>::max_exponent10 + sizeof "-1"];
  const char* end = std::to_chars(whole, std::end(whole), value, std::chars_format::fixed, 0).ptr;
  const size_t length = std::min(static_cast<size_t>(end - whole), buffer.size() - 1);
  copyBytes(buffer.data(), asBytes(whole, length));
  return asBytes(buffer.data(), length);
}

Result<Bytes> fromReal(Vr vr, double value, int digits, ConversionBuffer& buffer) {
  switch (vr) {
    case Vr::DS:
    case Vr::IS:
      if (!std::isfinite(value)) return QX_ERR_OUT_OF_RANGE;
      return vr == Vr::DS ? decimalString(value, digits, buffer) : integerString(value, buffer);
    case Vr::SS: return exactly<int16_t>(value, buffer);
    case Vr::US: return exactly<uint16_t>(value, buffer);
    case Vr::SL: return exactly<int32_t>(value, buffer);
    case Vr::UL: return exactly<uint32_t>(value, buffer);
    case Vr::FL: return binary(static_cast<float>(value), buffer);
    case Vr::FD: return binary(value, buffer);
    case Vr::SQ:
      if (!isInRange<int32_t>(value)) return QX_ERR_OUT_OF_RANGE;
      return binary(static_cast<int32_t>(value), buffer);
    default: return QX_ERR_VR_INCOMPATIBLE;
  }
}

Result<Bytes> realFromText(Vr vr, std::string_view text, ConversionBuffer& buffer) {
  const DecimalReading reading = readDecimal(text);
  if (reading.isOutOfRange()) return QX_ERR_OUT_OF_RANGE;
  if (!reading.rest.empty()) return QX_ERR_INVALID_VALUE;
  if (vr == Vr::FD) return binary(reading.real, buffer);
  const double magnitude = std::abs(reading.real);
  if (magnitude != 0 && (magnitude > std::numeric_limits<float>::max() ||
                         magnitude < std::numeric_limits<float>::min())) {
    return QX_ERR_OUT_OF_RANGE;
  }
  return binary(static_cast<float>(reading.real), buffer);
}

Result<Bytes> convert(Vr vr, std::string_view text, ConversionBuffer& buffer) {
  if (isBulk(vr)) return QX_ERR_VR_INCOMPATIBLE;
  if (text.empty()) return QX_ERR_INVALID_VALUE;
  if (isText(vr)) return asBytes(withoutPadding(vr, text));
  if (vr == Vr::FL || vr == Vr::FD) return realFromText(vr, text, buffer);

  constexpr int64_t kLargest = std::numeric_limits<uint32_t>::max();
  QX_ASSIGN_OR_RETURN(const int64_t number, readInteger(text));
  return fromInteger(vr, std::abs(number) > kLargest ? kLargest : number, buffer);
}

template <std::integral Integer>
Result<Bytes> convert(Vr vr, Integer value, ConversionBuffer& buffer) {
  if (vr == Vr::AT && sizeof value < sizeof(Tag)) return QX_ERR_VR_INCOMPATIBLE;
  return fromInteger(vr, value, buffer);
}

template <class Integer>
Result<Bytes> convert(Vr vr, Checked<Integer> input, ConversionBuffer& buffer) {
  if ((vr == Vr::SS && !std::in_range<int16_t>(static_cast<int32_t>(input.value))) ||
      (vr == Vr::US && !std::in_range<uint16_t>(input.value))) {
    return QX_ERR_OUT_OF_RANGE;
  }
  return fromInteger(vr, input.value, buffer);
}

template <std::floating_point Real>
Result<Bytes> convert(Vr vr, Real value, ConversionBuffer& buffer) {
  constexpr int kDigits = std::is_same_v<Real, float> ? 6 : 14;
  return fromReal(vr, value, kDigits, buffer);
}

}  // namespace

Result<Bytes> convertToVr(Vr vr, const ValueInput& input, ConversionBuffer& buffer) {
  return std::visit([&](auto value) { return convert(vr, value, buffer); }, input);
}

std::string_view withoutPadding(Vr vr, std::string_view text) {
  if (!configBool(REMOVE_PADDING_CHARS)) return text;
  const bool keepsLeading = vr == Vr::ST || vr == Vr::LT || vr == Vr::UT;
  const std::string_view trimmed = keepsLeading ? trimRight(text) : trim(text);
  return trimmed.empty() ? text : trimmed;
}

DecimalReading readDecimal(std::string_view text) {
  const auto [isNegative, magnitude] = splitSign(text);
  DecimalReading reading{.rest = text};
  // from_chars would also take a second sign, "inf" and "nan".
  if (magnitude.empty() || !(isDigit(magnitude.front()) || magnitude.front() == '.'))
    return reading;
  const auto [end, error] =
      std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), reading.real);
  if (error == std::errc::invalid_argument) return reading;

  std::string_view number = magnitude.substr(0, static_cast<size_t>(end - magnitude.data()));
  reading.found = true;
  reading.rest = magnitude.substr(number.size());
  reading.integer = takeDigits(number);
  if (error == std::errc::result_out_of_range) {
    const bool hasExponent = number.find_first_of("eE") != number.npos;
    const bool isTiny = hasExponent ? number.find('-') != number.npos : reading.integer == 0;
    reading.real = isTiny ? 0 : std::numeric_limits<double>::infinity();
  }
  if (isNegative) {
    reading.real = -reading.real;
    reading.integer = -reading.integer;
  }
  return reading;
}

}  // namespace quexon

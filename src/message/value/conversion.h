// Turning text and numbers into the bytes of a VR.
#pragma once

#include <array>
#include <cmath>

#include "foundation/bytes.h"
#include "foundation/result.h"
#include "message/value/set_values.h"

namespace quexon {

/// Room for a converted number.
using ConversionBuffer = std::array<char, 200>;

/// The bytes lie in the input's text or in `buffer`. For SQ they are an int32_t, the ID of an item.
/// QX_ERR_VR_INCOMPATIBLE, QX_ERR_INVALID_VALUE, QX_ERR_OUT_OF_RANGE.
Result<Bytes> convertToVr(Vr vr, const ValueInput& input, ConversionBuffer& buffer);

/// What REMOVE_PADDING_CHARS leaves of a text value.
std::string_view withoutPadding(Vr vr, std::string_view text);

/// The numbers at the start of a text, read as C would in the "C" locale, but decimal only.
struct DecimalReading {
  double real = 0;      ///< Infinite after an overflow, 0 after an underflow.
  int64_t integer = 0;  ///< Saturated.
  bool found = false;
  std::string_view rest;  ///< What follows the real number.

  bool isOutOfRange() const { return std::isinf(real) || (integer != 0 && real == 0); }
};
DecimalReading readDecimal(std::string_view text);

}  // namespace quexon

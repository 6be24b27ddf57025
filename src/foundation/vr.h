// Value representations and their traits (PS3.5 6.2).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quexon/vr.h"

namespace quexon {

/// Numbered as QX_VR_CODE is.
// clang-format off
enum class Vr : uint8_t {
  AE, AS, CS, DA, DS, DT, IS, LO, LT, PN, SH, ST, TM, UC, UR, UT, UI,
  SS, US, AT, SL, UL, FL, FD,
  UN, OB, OW, OL, OD, OF,
  SQ
};
// clang-format on

enum class VrClass : uint8_t { Text, Numeric, Bulk, Sequence };

struct VrTraits {
  Vr vr;
  const char* name;
  VrClass vrClass;
  uint8_t width;    ///< Bytes per element; 0 for text and sequences.
  char pad;         ///< What brings a value to even length.
  bool longHeader;  ///< The explicit-VR header has a 32-bit length (PS3.5 7.1.2).
};

// clang-format off
inline constexpr VrTraits kVrTraits[] = {
    // code  name  class              width pad   long header
    {Vr::AE, "AE", VrClass::Text,     0,    ' ',  false},
    {Vr::AS, "AS", VrClass::Text,     0,    ' ',  false},
    {Vr::CS, "CS", VrClass::Text,     0,    ' ',  false},
    {Vr::DA, "DA", VrClass::Text,     0,    ' ',  false},
    {Vr::DS, "DS", VrClass::Text,     0,    ' ',  false},
    {Vr::DT, "DT", VrClass::Text,     0,    ' ',  false},
    {Vr::IS, "IS", VrClass::Text,     0,    ' ',  false},
    {Vr::LO, "LO", VrClass::Text,     0,    ' ',  false},
    {Vr::LT, "LT", VrClass::Text,     0,    ' ',  false},
    {Vr::PN, "PN", VrClass::Text,     0,    ' ',  false},
    {Vr::SH, "SH", VrClass::Text,     0,    ' ',  false},
    {Vr::ST, "ST", VrClass::Text,     0,    ' ',  false},
    {Vr::TM, "TM", VrClass::Text,     0,    ' ',  false},
    {Vr::UC, "UC", VrClass::Text,     0,    ' ',  true},
    {Vr::UR, "UR", VrClass::Text,     0,    ' ',  true},
    {Vr::UT, "UT", VrClass::Text,     0,    ' ',  true},
    {Vr::UI, "UI", VrClass::Text,     0,    '\0', false},
    {Vr::SS, "SS", VrClass::Numeric,  2,    '\0', false},
    {Vr::US, "US", VrClass::Numeric,  2,    '\0', false},
    {Vr::AT, "AT", VrClass::Numeric,  4,    '\0', false},
    {Vr::SL, "SL", VrClass::Numeric,  4,    '\0', false},
    {Vr::UL, "UL", VrClass::Numeric,  4,    '\0', false},
    {Vr::FL, "FL", VrClass::Numeric,  4,    '\0', false},
    {Vr::FD, "FD", VrClass::Numeric,  8,    '\0', false},
    {Vr::UN, "UN", VrClass::Bulk,     1,    '\0', true},
    {Vr::OB, "OB", VrClass::Bulk,     1,    '\0', true},
    {Vr::OW, "OW", VrClass::Bulk,     2,    '\0', true},
    {Vr::OL, "OL", VrClass::Bulk,     4,    '\0', true},
    {Vr::OD, "OD", VrClass::Bulk,     8,    '\0', true},
    {Vr::OF, "OF", VrClass::Bulk,     4,    '\0', true},
    {Vr::SQ, "SQ", VrClass::Sequence, 0,    '\0', true},
};
// clang-format on
static_assert(static_cast<int>(Vr::SQ) == QX_VR_SQ && std::size(kVrTraits) == QX_VR_SQ + 1);

constexpr const VrTraits& traits(Vr vr) { return kVrTraits[static_cast<size_t>(vr)]; }
constexpr const char* vrName(Vr vr) { return traits(vr).name; }
constexpr bool isText(Vr vr) { return vr <= Vr::UI; }
constexpr bool isNumeric(Vr vr) { return vr >= Vr::SS && vr <= Vr::FD; }
constexpr bool isBulk(Vr vr) { return vr >= Vr::UN && vr <= Vr::OF; }

/// The text VRs whose values are separated by backslashes; the other four have one value.
constexpr bool isMultiValuedText(Vr vr) {
  return isText(vr) && vr != Vr::ST && vr != Vr::LT && vr != Vr::UR && vr != Vr::UT;
}

/// The VRs whose numbers are written with a decimal point.
constexpr bool isDecimal(Vr vr) { return vr == Vr::DS || vr == Vr::FL || vr == Vr::FD; }

/// The bytes that change places with the byte order; an AT is two 16-bit words.
constexpr size_t swapWidth(Vr vr) { return vr == Vr::AT ? 2 : traits(vr).width; }

constexpr QX_VR_CODE toCode(Vr vr) { return static_cast<QX_VR_CODE>(vr); }

constexpr std::optional<Vr> vrFromCode(int64_t code) {
  if (code < QX_VR_AE || code > QX_VR_SQ) return std::nullopt;
  return static_cast<Vr>(code);
}

namespace detail {
inline constexpr int kLetters = 26;
inline constexpr auto kVrByLetters = [] {
  std::array<std::optional<Vr>, kLetters * kLetters> table{};
  for (const VrTraits& row : kVrTraits) {
    table[(row.name[0] - 'A') * kLetters + (row.name[1] - 'A')] = row.vr;
  }
  return table;
}();
}  // namespace detail

/// The VR of a two-letter code, in upper case.
constexpr std::optional<Vr> vrFromName(std::string_view name) {
  const auto isLetter = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (name.size() != 2 || !isLetter(name[0]) || !isLetter(name[1])) return std::nullopt;
  return detail::kVrByLetters[(name[0] - 'A') * detail::kLetters + (name[1] - 'A')];
}

}  // namespace quexon

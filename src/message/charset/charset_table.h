// The character sets that can be converted (PS3.3 C.12.1.1.2).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quexon {

/// A code is the bytes of a character taken two at a time, the first one high.
struct CodeRange {
  uint16_t lowest;
  uint16_t highest;
};

enum class CodeForm : uint8_t {
  SingleByte,
  Katakana,  ///< JIS X 0201, through a converter that knows more and moves the backslash.
  MultiByte,
  Unicode,  ///< Has every character.
  Stateful  ///< The converter itself reads and writes escape sequences.
};

struct DicomCharset {
  const char* term;
  const char* converterName;
  CodeForm form;
  std::string_view g0Escape = {};  ///< The sequences that designate the set, with their ESC.
  std::string_view g1Escape = {};
  std::span<const CodeRange> ranges = {};  ///< The part of the converter's codes that is the set.

  constexpr bool hasEscape() const { return !g0Escape.empty() || !g1Escape.empty(); }
  constexpr bool is(std::string_view definedTerm) const { return term == definedTerm; }

  /// What designates the set for a character in the range of that index.
  constexpr std::string_view escapeFor(size_t rangeIndex) const {
    return rangeIndex == 0 && !g0Escape.empty() ? g0Escape : g1Escape;
  }

  /// The set's own escape sequence that the bytes begin with, or nothing.
  constexpr std::string_view leadingEscape(std::string_view bytes) const {
    if (!g0Escape.empty() && bytes.starts_with(g0Escape)) return g0Escape;
    return bytes.starts_with(g1Escape) ? g1Escape : std::string_view();
  }
};

inline constexpr char kAsciiTerm[] = "ISO_IR 6";
inline constexpr char kLatin1Term[] = "ISO_IR 100";
inline constexpr char kUtf8Term[] = "ISO_IR 192";
inline constexpr char kGbkTerm[] = "GBK";
inline constexpr char kExtendedAsciiTerm[] = "ISO 2022 IR 6";
inline constexpr char kKoreanTerm[] = "ISO 2022 IR 149";
inline constexpr char kChineseTerm[] = "ISO 2022 IR 58";

inline constexpr CodeRange kJisX0201Ranges[] = {{0x0020, 0x007E}, {0x00A1, 0x00DF}};
inline constexpr CodeRange kJisX0208Ranges[] = {{0x2121, 0x737E}};
inline constexpr CodeRange kGbkRanges[] = {{0x0000, 0x007E}, {0x8140, 0x8FFF}, {0x9040, 0x9FFF},
                                           {0xA040, 0xAFFF}, {0xB040, 0xBFFF}, {0xC040, 0xCFFF},
                                           {0xD040, 0xDFFF}, {0xE040, 0xEFFF}, {0xF040, 0xFEFF}};
inline constexpr CodeRange kGb2312Ranges[] = {{0xA1A0, 0xA9FF}, {0xB0A0, 0xBFFF}, {0xC0A0, 0xCFFF},
                                              {0xD0A0, 0xDFFF}, {0xE0A0, 0xEFFF}, {0xF0A0, 0xF7FF}};

// clang-format off
inline constexpr DicomCharset kDicomCharsets[] = {
    // term             converter       form                  G0        G1         ranges
    {kAsciiTerm,         "iso-ir-6",     CodeForm::SingleByte},
    {kUtf8Term,          "utf-8",        CodeForm::Unicode},
    {"GB18030",          "gb18030",      CodeForm::Unicode},
    {kLatin1Term,        "iso-ir-100",   CodeForm::SingleByte},
    {"ISO_IR 101",       "iso-ir-101",   CodeForm::SingleByte},
    {"ISO_IR 109",       "iso-ir-109",   CodeForm::SingleByte},
    {"ISO_IR 110",       "iso-ir-110",   CodeForm::SingleByte},
    {"ISO_IR 144",       "iso-ir-144",   CodeForm::SingleByte},
    {"ISO_IR 127",       "iso-ir-127",   CodeForm::SingleByte},
    {"ISO_IR 126",       "iso-ir-126",   CodeForm::SingleByte},
    {"ISO_IR 138",       "iso-ir-138",   CodeForm::SingleByte},
    {"ISO_IR 148",       "iso-ir-148",   CodeForm::SingleByte},
    {"ISO_IR 13",        "cp943",        CodeForm::Katakana,   "",       "",        kJisX0201Ranges},
    {"ISO_IR 166",       "tis620.2533",  CodeForm::SingleByte},
    {kGbkTerm,           "GBK",          CodeForm::MultiByte,  "",       "",        kGbkRanges},
    {kExtendedAsciiTerm, "iso-ir-6",     CodeForm::SingleByte, "\033(B"},
    {"ISO 2022 IR 100",  "iso-ir-100",   CodeForm::SingleByte, "",       "\033-A"},
    {"ISO 2022 IR 101",  "iso-ir-101",   CodeForm::SingleByte, "",       "\033-B"},
    {"ISO 2022 IR 109",  "iso-ir-109",   CodeForm::SingleByte, "",       "\033-C"},
    {"ISO 2022 IR 110",  "iso-ir-110",   CodeForm::SingleByte, "",       "\033-D"},
    {"ISO 2022 IR 144",  "iso-ir-144",   CodeForm::SingleByte, "",       "\033-L"},
    {"ISO 2022 IR 127",  "iso-ir-127",   CodeForm::SingleByte, "",       "\033-G"},
    {"ISO 2022 IR 126",  "iso-ir-126",   CodeForm::SingleByte, "",       "\033-F"},
    {"ISO 2022 IR 138",  "iso-ir-138",   CodeForm::SingleByte, "",       "\033-H"},
    {"ISO 2022 IR 148",  "iso-ir-148",   CodeForm::SingleByte, "",       "\033-M"},
    {"ISO 2022 IR 13",   "cp943",        CodeForm::Katakana,   "\033(J", "\033)I",  kJisX0201Ranges},
    {"ISO 2022 IR 166",  "tis620.2533",  CodeForm::SingleByte, "",       "\033-T"},
    {"ISO 2022 IR 87",   "ISO-2022-JP1", CodeForm::Stateful,   "\033$B", "",        kJisX0208Ranges},
    {"ISO 2022 IR 159",  "ISO-2022-JP1", CodeForm::Stateful,   "",       "\033$(D"},
    {kKoreanTerm,        "iso-ir-149",   CodeForm::MultiByte,  "",       "\033$)C"},
    {kChineseTerm,       "GB2312",       CodeForm::MultiByte,  "",       "\033$)A", kGb2312Ranges},
};
// clang-format on

}  // namespace quexon

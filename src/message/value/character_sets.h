// Which character sets govern an object, and how text is cut into characters under them.
#pragma once

#include <array>
#include <string_view>

#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

inline constexpr char kEscape = 0x1B;

/// One bit per set that (0008,0005) can declare.
namespace charset_bit {
enum : uint32_t {
  kIr6 = 0x1,
  kIr100 = 0x2,
  kIr101 = 0x4,
  kIr109 = 0x8,
  kIr110 = 0x10,
  kIr144 = 0x20,
  kIr127 = 0x40,
  kIr126 = 0x80,
  kIr138 = 0x100,
  kIr148 = 0x200,
  kIr166 = 0x400,
  kIr13 = 0x800,
  kUtf8 = 0x1000,
  kGb18030 = 0x2000,
  kCodeExtensions = 0x10000,
  kIr87 = 0x20000,
  kIr159 = 0x40000,
  kIr149 = 0x80000,
  kIr58 = 0x100000,
  kGbk = 0x200000,
};
}  // namespace charset_bit

struct CharSetMask {
  uint32_t all = 0;
  uint32_t first = 0;  ///< The set in force at the start of a value.
};

/// The values of (0008,0005) that count.
inline constexpr size_t kMostTerms = 6;

/// One value of (0008,0005), ended by NUL.
using CharSetTerm = std::array<char, 17>;

/// Fills `terms` from the object or the nearest parent that has the attribute; the rest are empty.
/// A term that is too long answers QX_ERR_LENGTH_TOO_LARGE.
QXStatus QXI_GetSpecificCharSetValue(MsgObj& object, std::span<CharSetTerm> terms);

Result<CharSetMask> QXI_GetCharSetMask(MsgObj& object);

/// Finds the backslashes that separate the values of a text (PS3.5 6.4). Where a 5CH byte can be
/// half of a character, it goes by characters: in the two-byte sets that ISO 2022 escape sequences
/// choose, and in GBK and GB18030, where it can be the second byte of one.
class ValueSeparators {
 public:
  /// Every backslash, as in a text in UTF-8.
  ValueSeparators() = default;

  /// How to look in a text of an attribute of `vr` in the character sets of `object`.
  static ValueSeparators of(MsgObj& object, Vr vr, std::string_view text);

  /// The place of the first separator in the text, or npos.
  size_t find(std::string_view text) const;

 private:
  enum class Rule : uint8_t { Anywhere, OutsideEscapes, OutsideGbk, OutsideGb18030 };
  explicit ValueSeparators(Rule rule) : rule_(rule) {}

  Rule rule_ = Rule::Anywhere;
};

/// Steps through a text by characters, following ISO 2022 escape sequences.
class CharacterScanner {
 public:
  enum class Step {
    SingleByte,  ///< byte() is a character for the caller to test.
    Consumed,    ///< An escape sequence or multi-byte characters were passed.
    Invalid      ///< The reason has been logged.
  };

  CharacterScanner(std::string_view text, CharSetMask mask)
      : rest_(asBytes(text)), declared_(mask.all), current_(mask.first) {}

  bool atEnd() const { return rest_.empty(); }
  Step next();

  uint8_t byte() const { return byte_; }
  uint32_t currentSet() const { return current_; }
  size_t characterCount() const { return count_; }

 private:
  Step singleByte();
  Step consume(size_t byteCount);
  Step escapeSequence();
  Step twoByteRun(uint32_t set);
  Step gb18030Character();
  Step gbkCharacter();
  Step utf8Character();

  Bytes rest_;
  uint32_t declared_;
  uint32_t current_;
  size_t count_ = 0;
  uint8_t byte_ = 0;
};

}  // namespace quexon

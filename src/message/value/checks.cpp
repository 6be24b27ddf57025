#include "message/value/checks.h"

#include <algorithm>
#include <limits>

#include "foundation/dictionary/dictionary.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/value/character_sets.h"

namespace quexon {
namespace {

constexpr QXStatus kBadForm = QX_ERR_INVALID_VALUE;
constexpr QXStatus kBadCharacter = QX_ERR_INVALID_CHARACTERS;
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

/// A value without the spaces around it.
struct Padded {
  std::string_view core;
  size_t length;  ///< With the padding.
  bool hasLeadingSpace;
  bool hasTrailingSpace;

  size_t padding() const { return length - core.size(); }
};

Padded strip(Vr vr, std::string_view value) {
  Padded text{value, value.size(), value.front() == ' ', false};
  while (!text.core.empty() && text.core.front() == ' ') text.core.remove_prefix(1);
  text.hasTrailingSpace = text.core.empty();
  for (; !text.core.empty(); text.core.remove_suffix(1)) {
    const char last = text.core.back();
    if (last != ' ' && (last != '\0' || vr != Vr::UI)) break;
    text.hasTrailingSpace |= last == ' ';
  }
  return text;
}

class ByteSet {
 public:
  constexpr ByteSet with(int first, int last) const { return changed(first, last, true); }
  constexpr ByteSet with(std::string_view bytes) const { return changed(bytes, true); }
  constexpr ByteSet without(std::string_view bytes) const { return changed(bytes, false); }

  constexpr bool has(char byte) const { return members_[static_cast<uint8_t>(byte)]; }

  bool hasAll(std::string_view text) const {
    bool all = true;
    for (const char byte : text) all &= has(byte);
    return all;
  }

 private:
  constexpr ByteSet changed(int first, int last, bool isMember) const {
    ByteSet set = *this;
    for (int byte = first; byte <= last; ++byte) set.members_[byte] = isMember;
    return set;
  }
  constexpr ByteSet changed(std::string_view bytes, bool isMember) const {
    ByteSet set = *this;
    for (const char byte : bytes) set = set.changed(byte, byte, isMember);
    return set;
  }

  std::array<bool, 256> members_{};
};

constexpr ByteSet kDigits = ByteSet().with('0', '9');
constexpr ByteSet kLetters = ByteSet().with('A', 'Z').with('a', 'z');
constexpr ByteSet kPrintable = ByteSet().with(' ', '~');
constexpr ByteSet kStringBytes = kPrintable.without("\\");
constexpr ByteSet kTextBytes = kPrintable.with("\t\n\f\r");
constexpr ByteSet kCodeBytes = kDigits.with('A', 'Z').with(" _*?");
constexpr ByteSet kDecimalBytes = kDigits.with("Ee+-.");
constexpr ByteSet kUidBytes = kDigits.with(".");
constexpr ByteSet kHexDigits = kDigits.with('A', 'F').with('a', 'f');
constexpr ByteSet kSchemeBytes = kLetters.with('0', '9').with("+-.");
constexpr ByteSet kUrlBytes = kPrintable.without(" \"<>\\^`|");

QXStatus onlyOf(const ByteSet& allowed, std::string_view text) {
  return allowed.hasAll(text) ? QX_OK : kBadCharacter;
}

size_t countOf(std::string_view text, char byte) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), byte));
}

/// The character at a position, or NUL (which passes every upper bound) beyond the end.
char at(std::string_view text, size_t position) {
  return position < text.size() ? text[position] : '\0';
}

QXStatus checkApplicationEntity(const Padded& text) {
  return text.length > 16 || text.core.empty() ? kBadForm : onlyOf(kStringBytes, text.core);
}

QXStatus checkAge(const Padded& text) {
  constexpr size_t kLength = 4;
  if (text.length != kLength) return kBadForm;
  if (text.padding() != 0) return kBadCharacter;
  for (size_t position = 0; position < kLength; ++position) {
    const char c = text.core[position];
    if (isDigit(c)) continue;
    if (c != 'Y' && c != 'M' && c != 'W' && c != 'D') return kBadCharacter;
    if (position != kLength - 1) return kBadForm;
  }
  return QX_OK;
}

bool isMonthAndDay(std::string_view mmdd) {
  if (mmdd[0] > '1' || (mmdd[0] == '1' && at(mmdd, 1) > '2')) return false;
  return at(mmdd, 2) < '3' || (at(mmdd, 2) == '3' && at(mmdd, 3) <= '1');
}

QXStatus checkDate(const Padded& text) {
  constexpr size_t kDateLength = 8;
  constexpr size_t kMaxRangeLength = 18;
  constexpr size_t kYearLength = 4;
  if (text.length < kDateLength || text.hasLeadingSpace || text.padding() > 1) return kBadForm;
  bool isRange = false;
  size_t digits = 0;
  for (size_t position = 0; position < text.core.size(); ++position) {
    if (text.core[position] == '-') {
      if (at(text.core, position + 1) == '-') return kBadForm;
      isRange = true;
      digits = 0;
    } else if (!isDigit(text.core[position])) {
      return kBadCharacter;
    } else if (digits++ == kYearLength && !isMonthAndDay(text.core.substr(position))) {
      return kBadForm;
    }
  }
  return text.length <= (isRange ? kMaxRangeLength : kDateLength) ? QX_OK : kBadForm;
}

QXStatus checkDecimal(const Padded& text) {
  if (text.core.empty()) return QX_OK;
  if (text.length > 16) return kBadForm;
  QX_RETURN_IF_ERROR(onlyOf(kDecimalBytes, text.core));
  bool hasPoint = false;
  bool hasExponent = false;
  char previous = '\0';
  for (const char c : text.core) {
    const bool startsNumber = previous == '\0' || toUpper(previous) == 'E';
    if (c == '.' && (std::exchange(hasPoint, true) || hasExponent)) return kBadForm;
    if (toUpper(c) == 'E' && (std::exchange(hasExponent, true) || startsNumber)) return kBadForm;
    if ((c == '+' || c == '-') && !startsNumber) return kBadForm;
    previous = c;
  }
  return QX_OK;
}

QXStatus checkDateTime(const Padded& text) {
  constexpr size_t kMaxRangeLength = 54;
  constexpr size_t kMaxLength = 26;
  constexpr size_t kOffsetLength = 4;
  if (text.length > kMaxRangeLength || text.hasLeadingSpace) return kBadForm;
  for (size_t position = 0; position < text.core.size(); ++position) {
    const size_t following = text.core.size() - position - 1;
    const char c = text.core[position];
    if (!isDigit(c) && c != '-' && c != '+' && c != '.') return kBadCharacter;
    if ((c == '-' && following != 0 && following < kOffsetLength) ||
        (c == '+' && following < kOffsetLength) || (c == '.' && following == 0)) {
      return kBadForm;
    }
  }
  const size_t hyphens = countOf(text.core, '-');
  return hyphens > 2 || (hyphens == 0 && text.length > kMaxLength) ? kBadForm : QX_OK;
}

QXStatus checkInteger(const Padded& text) {
  if (text.core.empty()) return QX_OK;
  if (text.length > 12) return kBadForm;
  const char first = text.core.front();
  const std::string_view digits = text.core.substr(first == '+' || first == '-' ? 1 : 0);
  for (const char c : digits) {
    if (!isDigit(c)) return c == '+' || c == '-' ? kBadForm : kBadCharacter;
  }
  if (digits.empty()) return kBadForm;
  // The value is bounded, not its digits: twelve characters may have leading zeros (PS3.5 6.2).
  const std::string_view significant = trimLeft(digits, "0");
  const std::string_view largest = first == '-' ? "2147483648" : "2147483647";
  const bool fits = significant.size() < largest.size() ||
                    (significant.size() == largest.size() && significant <= largest);
  return fits ? QX_OK : kBadForm;
}

/// `place` is that of the first digit in HHMMSS.
bool isTimeField(std::string_view field, size_t place) {
  if (field.size() < 2) return false;
  return place == 0 ? field[0] < '2' || (field[0] == '2' && field[1] <= '3') : field[0] <= '5';
}

QXStatus checkTime(const Padded& text) {
  constexpr size_t kMaxRangeLength = 28;
  constexpr size_t kMaxLength = 14;
  constexpr size_t kPointPlace = 6;
  if (text.length > kMaxRangeLength || text.hasLeadingSpace) return kBadForm;
  size_t start = 0;
  for (size_t position = 0; position < text.core.size(); ++position) {
    const size_t place = position - start;
    const char c = text.core[position];
    if (c == '-') {
      if (position % 2 != 0 && position <= kPointPlace + 1) return kBadForm;
      start = position + 1;
    } else if (c == '.') {
      if (place != kPointPlace) return kBadForm;
    } else if (!isDigit(c)) {
      return kBadCharacter;
    } else if (place < kPointPlace && place % 2 == 0) {
      if (!isTimeField(text.core.substr(position), place)) return kBadForm;
    }
  }
  return start == 0 && text.length > kMaxLength ? kBadForm : QX_OK;
}

QXStatus checkUid(const Padded& text) {
  if (text.length > 64) return kBadForm;
  if (text.hasLeadingSpace || text.hasTrailingSpace) return kBadCharacter;
  return onlyOf(kUidBytes, text.core);
}

/// What follows "scheme://" or a leading "//".
Result<std::string_view> afterScheme(std::string_view url) {
  if (url.starts_with("//")) return url.substr(2);
  if (!kLetters.has(at(url, 0))) return kBadForm;
  const std::string_view scheme = url.substr(0, url.find(':'));
  QX_RETURN_IF_ERROR(onlyOf(kSchemeBytes, scheme));
  constexpr std::string_view kSeparator = "://";
  const std::string_view rest = url.substr(scheme.size());
  if (!rest.starts_with(kSeparator) || rest == kSeparator) return kBadForm;
  return rest.substr(kSeparator.size());
}

QXStatus checkUrl(const Padded& text) {
  if (text.hasLeadingSpace) return kBadForm;
  QX_RETURN_IF_ERROR(onlyOf(kUrlBytes, text.core));
  QX_ASSIGN_OR_RETURN(const std::string_view rest, afterScheme(text.core));
  for (size_t percent = rest.find('%'); percent != rest.npos;
       percent = rest.find('%', percent + 1)) {
    const std::string_view code = rest.substr(percent + 1, 2);
    if (code.size() < 2) return kBadForm;
    QX_RETURN_IF_ERROR(onlyOf(kHexDigits, code));
  }
  return QX_OK;
}

QXStatus QXI_CheckLengthLimit(size_t count, size_t limit, Tag tag) {
  if (count <= limit) return QX_OK;
  const Result<DictionaryInfo> info = QXI_Get_Dictionary_Info(tag);
  QXlog(QX_LOG_WARNING, "Attribute %.99s (%04X,%04X): value exceeds %zu characters",
        info ? info->name() : "", QX_TAG_PARTS(tag), limit);
  return kBadForm;
}

QXStatus checkSingleByte(const CharacterScanner& scanner, const ByteSet& ascii, Tag tag) {
  constexpr uint8_t kFirstG1Byte = 0xA0;
  const uint8_t byte = scanner.byte();
  if (byte < kFirstG1Byte) return ascii.has(static_cast<char>(byte)) ? QX_OK : kBadCharacter;
  if (!(scanner.currentSet() & charset_bit::kIr6)) return QX_OK;
  QXlog(QX_LOG_WARNING,
        "Character (0x%02X) invalid for ISO-IR 6 character set in attribute (%04X,%04X)", byte,
        QX_TAG_PARTS(tag));
  return configBool(TOLERATE_INVALID_IN_DEFAULT_CHARSET) ? QX_OK : kBadCharacter;
}

/// For the VRs that the Specific Character Set extends. The limit counts the padding too, or, for
/// a person's name, holds for each component group without it.
QXStatus checkCharacters(MsgObj& object, const TagObj& attribute, const Padded& text,
                         const ByteSet& ascii, size_t limit) {
  // Plain text passes under every character set, so that need not be looked up.
  if (text.length <= limit && ascii.hasAll(text.core)) return QX_OK;

  QX_ASSIGN_OR_RETURN(const CharSetMask mask, QXI_GetCharSetMask(object));
  const bool isName = attribute.vr == Vr::PN;
  CharacterScanner scanner(text.core, mask);
  size_t groupStart = 0;
  while (!scanner.atEnd()) {
    const CharacterScanner::Step step = scanner.next();
    if (step == CharacterScanner::Step::Invalid) return kBadCharacter;
    if (step != CharacterScanner::Step::SingleByte) continue;
    QX_RETURN_IF_ERROR(checkSingleByte(scanner, ascii, attribute.tag));
    if (isName && scanner.byte() == '=') {
      const size_t groupEnd = scanner.characterCount() - 1;
      QX_RETURN_IF_ERROR(QXI_CheckLengthLimit(groupEnd - groupStart, limit, attribute.tag));
      groupStart = groupEnd;
    }
  }
  const size_t count = scanner.characterCount() - groupStart + (isName ? 0 : text.padding());
  return QXI_CheckLengthLimit(count, limit, attribute.tag);
}

}  // namespace

QXStatus QXI_CheckStringValue(MsgObj& object, const TagObj& attribute, std::string_view value) {
  if (!isText(attribute.vr) || value.empty()) return QX_OK;
  const Padded text = strip(attribute.vr, value);
  // Padding alone is an empty value, which the attribute's type decides on (PS3.5 7.4).
  if (text.core.empty()) return QX_OK;
  const auto characters = [&](const ByteSet& ascii, size_t limit) {
    return checkCharacters(object, attribute, text, ascii, limit);
  };
  switch (attribute.vr) {
    case Vr::AE: return checkApplicationEntity(text);
    case Vr::AS: return checkAge(text);
    case Vr::CS: return text.length > 16 ? kBadForm : onlyOf(kCodeBytes, text.core);
    case Vr::DA: return checkDate(text);
    case Vr::DS: return checkDecimal(text);
    case Vr::DT: return checkDateTime(text);
    case Vr::IS: return checkInteger(text);
    case Vr::LO: return text.core.empty() ? QX_OK : characters(kStringBytes, 64);
    case Vr::LT: return characters(kTextBytes, 10240);
    case Vr::PN: return text.hasLeadingSpace ? kBadForm : characters(kPrintable, 64);
    case Vr::SH: return text.core.empty() ? QX_OK : characters(kStringBytes, 16);
    case Vr::ST: return characters(kTextBytes, 1024);
    case Vr::TM: return checkTime(text);
    case Vr::UC: return text.hasLeadingSpace ? kBadForm : characters(kStringBytes, kNoLimit);
    case Vr::UR: return checkUrl(text);
    case Vr::UT: return characters(kTextBytes, kNoLimit);
    default: return checkUid(text);
  }
}

}  // namespace quexon

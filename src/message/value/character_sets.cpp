#include "message/value/character_sets.h"

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/value/storage.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

using namespace charset_bit;

enum class Match : uint8_t {
  Alone,    ///< The whole term; the set excludes all others.
  Exactly,  ///< The whole term.
  Within,   ///< A part of the term.
};

struct Term {
  std::string_view text;
  Match match;
  uint32_t bit;
};

// The first row that matches counts, so "IR 138" stands before "IR 13".
// clang-format off
constexpr Term kTerms[] = {
    {"GB18030",         Match::Alone,   kGb18030},
    {"GBK",             Match::Alone,   kGbk},
    {"ISO_IR 192",      Match::Alone,   kUtf8},
    {"IR 6",            Match::Within,  kIr6},
    {"IR 100",          Match::Within,  kIr100},
    {"IR 101",          Match::Within,  kIr101},
    {"IR 109",          Match::Within,  kIr109},
    {"IR 110",          Match::Within,  kIr110},
    {"IR 126",          Match::Within,  kIr126},
    {"IR 127",          Match::Within,  kIr127},
    {"IR 138",          Match::Within,  kIr138},
    {"IR 13",           Match::Within,  kIr13},
    {"IR 144",          Match::Within,  kIr144},
    {"IR 148",          Match::Within,  kIr148},
    {"IR 166",          Match::Within,  kIr166},
    {"ISO 2022 IR 149", Match::Exactly, kIr149},
    {"ISO 2022 IR 87",  Match::Exactly, kIr87},
    {"ISO 2022 IR 159", Match::Exactly, kIr159},
    {"ISO 2022 IR 58",  Match::Exactly, kIr58},
};

struct Escape {
  std::string_view bytes;  ///< After the ESC.
  uint32_t set;
  int number;              ///< Of the ISO-IR registration.
};

/// PS3.3 tables C.12-3 and C.12-4.
constexpr Escape kEscapes[] = {
    {"(B", kIr6, 6},     {"(J", kIr13, 13},    {")I", kIr13, 13},    {"$B", kIr87, 87},
    {"$(D", kIr159, 159}, {"$(C", kIr149, 149}, {"$)C", kIr149, 149}, {"$)A", kIr58, 58},
    {"-A", kIr100, 100}, {"-B", kIr101, 101},  {"-C", kIr109, 109},  {"-D", kIr110, 110},
    {"-F", kIr126, 126}, {"-G", kIr127, 127},  {"-H", kIr138, 138},  {"-L", kIr144, 144},
    {"-M", kIr148, 148}, {"-T", kIr166, 166},
};
// clang-format on

/// The sets whose G0 is ISO-IR 6, and those that have two bytes to a character.
constexpr uint32_t kAsciiBasedSets = kIr13 - 1;
constexpr uint32_t kTwoByteSets = kIr87 | kIr159 | kIr149 | kIr58;

constexpr uint8_t kFirstHighByte = 0x80;
constexpr uint8_t kFirstG1Byte = 0xA0;
constexpr char kValueSeparator = '\\';
constexpr size_t kEscapeSequenceSize = 3;

constexpr bool isBetween(unsigned value, unsigned low, unsigned high) {
  return value >= low && value <= high;
}

/// Bytes 81H to FEH begin a character of two bytes in GBK and GB18030.
constexpr bool beginsGbCharacter(uint8_t byte) { return isBetween(byte, 0x81, 0xFE); }

/// The length of the GB18030 character that begins with such a byte: four when a digit follows.
size_t gb18030CharacterLength(Bytes text) {
  return text.size() > 1 && isBetween(text[1], '0', '9') ? 4 : 2;
}

/// What follows the escape in the sequences that choose a single-byte set (PS3.3 C.12.1.1.2).
constexpr std::string_view kSingleByteEscapes[] = {"(B", "(J", ")I", "-A", "-B", "-C", "-D",
                                                   "-F", "-G", "-H", "-L", "-M", "-T"};

bool choosesSingleByteSet(std::string_view escapeSequence) {
  return std::find(std::begin(kSingleByteEscapes), std::end(kSingleByteEscapes),
                   escapeSequence.substr(1, kEscapeSequenceSize - 1)) !=
         std::end(kSingleByteEscapes);
}

size_t findSeparatorOutsideEscapes(std::string_view text) {
  bool inRun = false;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == kEscape) {
      inRun = !choosesSingleByteSet(text.substr(at));
    } else if (text[at] == kValueSeparator && !inRun) {
      return at;
    }
  }
  return text.npos;
}

/// A byte that cannot begin a character is taken for one, so that a damaged text still splits.
size_t findSeparatorOutsideGbCharacters(std::string_view text, bool isGb18030) {
  const Bytes bytes = asBytes(text);
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == kValueSeparator) return at;
    if (!beginsGbCharacter(bytes[at])) continue;
    at += (isGb18030 ? gb18030CharacterLength(bytes.subspan(at)) : 2) - 1;
  }
  return text.npos;
}

uint32_t withTerm(uint32_t mask, std::string_view term) {
  for (const Term& row : kTerms) {
    if (row.match == Match::Within ? term.find(row.text) != term.npos : term == row.text) {
      return row.match == Match::Alone ? row.bit : mask | row.bit;
    }
  }
  return mask;
}

/// An item keeps the ID of its last parent, so the way up can be a circle.
std::optional<ObjectAttribute> governingAttribute(MsgObj& object) {
  MsgObj* at = &object;
  for (int depth = 0; at && depth <= kMaxNestingDepth; ++depth, at = findObject(at->parentId)) {
    if (TagObj* found = QXI_FindTag(*at, QX_ATT_SPECIFIC_CHARACTER_SET)) {
      return ObjectAttribute{*at, *found};
    }
  }
  return std::nullopt;
}

void logUndeclared(const Escape& escape) {
  String bytes;
  for (const char byte : escape.bytes) {
    if (!bytes.empty()) bytes += escape.set == kIr126 ? ", " : " ";
    bytes += formatText("%02x", byte);
  }
  QXlog(escape.set == kIr6 ? QX_LOG_WARNING : QX_LOG_ERROR,
        "Unexpected ISO IR %d escape sequence found: ESC %s", escape.number, bytes.c_str());
}

const char* missingSecondByteText(uint32_t set) {
  if (set == kIr87) return "IR 87 insufficent buffer length";
  if (set == kIr159) return "IR 159 insufficent buffer length";
  return set == kIr149 ? "IR 149 insufficient buffer length" : "IR 58 insufficient buffer length";
}

/// What is wrong with a character of a two-byte set, or null.
const char* faultOfPair(uint32_t set, uint8_t first, uint8_t second) {
  const unsigned code = unsigned{first} << 8 | second;
  if (set == kIr87)
    return isBetween(code, 0x2121, 0x737E) ? nullptr : "IR 87 character out of range";
  if (set == kIr159) {
    return isBetween(code, 0x2220, 0x6D6D) ? nullptr : "IR 159 character out of range";
  }
  if (set == kIr58 && !isBetween(first, 0xA1, 0xA9) && !isBetween(first, 0xB0, 0xF7)) {
    return "IR 58 first byte out of encoding range";
  }
  if (second >= kFirstG1Byte) return nullptr;
  return set == kIr58 ? "IR 58 second byte out of encoding range"
                      : "IR 149 second byte out of encoding range";
}

bool endsRun(uint32_t set, uint8_t byte) {
  return byte == kEscape || byte == 0 || (set == kIr149 && byte < kFirstG1Byte) ||
         (set == kIr58 && byte < kFirstHighByte);
}

CharacterScanner::Step invalid(const char* reason) {
  QXlog(QX_LOG_ERROR, "%s", reason);
  return CharacterScanner::Step::Invalid;
}

CharacterScanner::Step invalidPair(const char* reason, Bytes pair) {
  QXlog(QX_LOG_ERROR, "%s %02x, %02x", reason, pair[0], pair[1]);
  return CharacterScanner::Step::Invalid;
}

}  // namespace

QXStatus QXI_GetSpecificCharSetValue(MsgObj& object, std::span<CharSetTerm> terms) {
  std::fill(terms.begin(), terms.end(), CharSetTerm{});
  const std::optional<ObjectAttribute> found = governingAttribute(object);
  if (!found) return QX_OK;
  BlockReader reader(found->object, found->attribute);
  for (size_t index = 0; index < std::min(terms.size(), reader.count()); ++index) {
    const Result<Bytes> value = reader.read(index);
    if (!value) {
      QXlog(QX_LOG_ERROR, "QXI_GetValue failed with status: %s", QX_Error_Message(value.status()));
      return value.status();
    }
    if (value->size() >= sizeof(CharSetTerm)) return QX_ERR_LENGTH_TOO_LARGE;
    copyBytes(terms[index].data(), *value);
  }
  return QX_OK;
}

Result<CharSetMask> QXI_GetCharSetMask(MsgObj& object) {
  std::array<CharSetTerm, kMostTerms> terms;
  if (const QXStatus status = QXI_GetSpecificCharSetValue(object, terms); status != QX_OK) {
    QXlog(QX_LOG_ERROR, "QXI_GetSpecificCharSetValue failed with status: %s",
          QX_Error_Message(status));
    return status;
  }
  CharSetMask mask;
  for (const CharSetTerm& entry : terms) {
    const std::string_view term = entry.data();
    const bool isFirst = &entry == terms.data();
    if (term.empty() && !isFirst) break;
    mask.all = term.empty() ? kIr6 : withTerm(mask.all, term);
    if (isFirst) mask.first = mask.all;
    if (term.find("ISO 2022 IR") != term.npos) mask.all |= kCodeExtensions;
  }
  return mask;
}

ValueSeparators ValueSeparators::of(MsgObj& object, Vr vr, std::string_view text) {
  // Only these multi-valued VRs are extended by the Specific Character Set.
  const bool hasCharacterSet = vr == Vr::LO || vr == Vr::PN || vr == Vr::SH || vr == Vr::UC;
  // Cheapest first: most values are of other VRs or hold one value.
  if (!hasCharacterSet || text.find(kValueSeparator) == text.npos) {
    return ValueSeparators(Rule::Anywhere);
  }
  const bool hasEscape = text.find(kEscape) != text.npos;
  if (!hasEscape && std::ranges::none_of(text, [](char byte) { return beginsGbCharacter(byte); })) {
    return ValueSeparators(Rule::Anywhere);
  }
  const Result<CharSetMask> mask = QXI_GetCharSetMask(object);
  if (!mask) return ValueSeparators(Rule::Anywhere);
  if (mask->all == kGbk) return ValueSeparators(Rule::OutsideGbk);
  if (mask->all == kGb18030) return ValueSeparators(Rule::OutsideGb18030);
  // Korean has no two-byte character with a 5CH in it.
  const bool mayHide = hasEscape && (mask->all & kCodeExtensions) != 0 &&
                       mask->all != (kCodeExtensions | kIr6 | kIr149);
  return ValueSeparators(mayHide ? Rule::OutsideEscapes : Rule::Anywhere);
}

size_t ValueSeparators::find(std::string_view text) const {
  switch (rule_) {
    case Rule::OutsideEscapes: return findSeparatorOutsideEscapes(text);
    case Rule::OutsideGbk: return findSeparatorOutsideGbCharacters(text, false);
    case Rule::OutsideGb18030: return findSeparatorOutsideGbCharacters(text, true);
    case Rule::Anywhere: break;
  }
  return text.find(kValueSeparator);
}

CharacterScanner::Step CharacterScanner::next() {
  const uint8_t byte = rest_.front();
  if (byte == kEscape) return escapeSequence();
  if (byte < kFirstHighByte) return singleByte();
  switch (declared_) {
    case kCodeExtensions | kIr6 | kIr149:
      return endsRun(kIr149, byte) ? singleByte() : twoByteRun(kIr149);
    case kCodeExtensions | kIr6 | kIr58: return twoByteRun(kIr58);
    case kGb18030: return gb18030Character();
    case kGbk: return gbkCharacter();
    case kUtf8: return utf8Character();
    default: return singleByte();
  }
}

CharacterScanner::Step CharacterScanner::singleByte() {
  byte_ = rest_.front();
  consume(1);
  return Step::SingleByte;
}

/// Passes one character, which the end of the text may have cut.
CharacterScanner::Step CharacterScanner::consume(size_t byteCount) {
  rest_ = rest_.subspan(std::min(byteCount, rest_.size()));
  ++count_;
  return Step::Consumed;
}

CharacterScanner::Step CharacterScanner::escapeSequence() {
  if (!(declared_ & kCodeExtensions)) {
    return invalid("Specific Character Set doesn't contain code extension but ESC character found");
  }
  const Bytes after = rest_.subspan(1);
  if (after.size() < 2) return invalid("Insufficient input in escape sequence");
  for (const Escape& escape : kEscapes) {
    if (!asText(after).starts_with(escape.bytes)) continue;
    if (!(declared_ & (escape.set == kIr6 ? kAsciiBasedSets : escape.set))) {
      logUndeclared(escape);
      if (escape.set != kIr6) return Step::Invalid;
    }
    rest_ = after.subspan(escape.bytes.size());
    current_ = escape.set;
    return current_ & kTwoByteSets ? twoByteRun(current_) : Step::Consumed;
  }
  QXlog(QX_LOG_ERROR, "%s escape sequence found: ESC %02x %02x",
        after[0] == '-' ? "Unexpected" : "Unknown", after[0], after[1]);
  return Step::Invalid;
}

CharacterScanner::Step CharacterScanner::twoByteRun(uint32_t set) {
  while (!atEnd() && !endsRun(set, rest_.front())) {
    if (rest_.size() < 2) return invalid(missingSecondByteText(set));
    if (const char* fault = faultOfPair(set, rest_[0], rest_[1])) return invalidPair(fault, rest_);
    consume(2);
  }
  return Step::Consumed;
}

CharacterScanner::Step CharacterScanner::gb18030Character() {
  if (!beginsGbCharacter(rest_[0])) return singleByte();
  if (rest_.size() < 2) return invalid("Insufficient input in GB18030 byte sequence");
  return consume(gb18030CharacterLength(rest_));
}

CharacterScanner::Step CharacterScanner::gbkCharacter() {
  if (rest_.size() < 2) return invalid("Insufficient input in GBK byte sequence");
  if (!beginsGbCharacter(rest_[0])) {
    return invalidPair("GBK first byte out of encoding range", rest_);
  }
  if (rest_[1] < 0x40) return invalidPair("GBK second byte out of encoding range", rest_);
  return consume(2);
}

CharacterScanner::Step CharacterScanner::utf8Character() {
  constexpr int kLongestForm = 6;
  constexpr int kLongestLegalForm = 4;
  constexpr uint8_t kFirstLegalLead = 0xC2;
  const uint8_t lead = rest_.front();
  const int length = std::countl_one(lead);
  if (length < 2 || length > kLongestForm) return singleByte();
  if (lead < kFirstLegalLead || length > kLongestLegalForm) {
    QXlog(QX_LOG_WARNING, "Unexpected UTF-8 %d-byte control code found: %02x", length, lead);
  }
  return consume(static_cast<size_t>(length));
}

}  // namespace quexon

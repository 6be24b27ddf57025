#include "media/xml/xml_text.h"

#include <optional>
#include <tuple>
#include <utility>

#include "foundation/text.h"

namespace quexon {
namespace {

struct Entity {
  char character;
  std::string_view reference;
};

constexpr Entity kEntities[] = {
    {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"},
};
constexpr char kApostrophe = '\'';

/// Tab, line feed and carriage return are written as character references of two decimal digits,
/// which XML keeps as they are.
constexpr char kFirstControl = 0x01;
constexpr char kLastControl = 0x1F;
constexpr std::string_view kReferenceStart = "&#";
constexpr size_t kShortReferenceLength = sizeof "&#00;" - 1;
constexpr size_t kLongestNumber = 5;

/// XML 1.0 has no character for the other control bytes, nor for a byte that is no part of UTF-8,
/// as text in the file's own character sets may hold while Unicode conversion is off. They are
/// written as references to characters that a parser takes and this reader gives back as the
/// bytes: a control byte as its picture (U+2400 to U+241F), any other byte as the character of
/// its number (U+0080 to U+00FF, which is what ISO 8859-1 text means by it). The writer gives
/// every character that has its own bytes as those bytes, so such a reference stands for a byte.
constexpr uint32_t kControlPictures = 0x2400;
constexpr uint32_t kFirstHighByte = 0x80;
constexpr uint32_t kLastByte = 0xFF;

constexpr bool isControl(char c) { return c >= kFirstControl && c <= kLastControl; }
constexpr bool keepsAsReference(char c) { return c == '\t' || c == '\n' || c == '\r'; }

const Entity* entityOf(char c) {
  for (const Entity& entity : kEntities) {
    if (entity.character == c) return &entity;
  }
  return nullptr;
}

/// The length of the UTF-8 sequence at the start of the text when it is well formed and encodes
/// a character of XML 1.0, else 0.
size_t xmlCharacterLength(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t at = 1; at < length; ++at) {
    const auto next = static_cast<uint8_t>(text[at]);
    if ((next & 0xC0U) != 0x80U) return 0;
    code = code << 6 | (next & 0x3FU);
  }
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool isSurrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool isNoCharacter = code == 0xFFFE || code == 0xFFFF;
  if (code < kSmallest[length] || code > 0x10FFFF || isSurrogate || isNoCharacter) return 0;
  return length;
}

void appendReference(String& escaped, uint32_t code, bool isShort) {
  escaped += isShort ? formatText("&#%02u;", code) : formatText("&#%u;", code);
}

/// The byte of a reference such as "&#09;", "&#9243;" or "&#233;" at the start of the text, and
/// the length of the reference; none for any other text.
std::optional<std::pair<char, size_t>> byteReference(std::string_view text) {
  if (!text.starts_with(kReferenceStart)) return std::nullopt;
  uint32_t code = 0;
  size_t at = kReferenceStart.size();
  for (; at < text.size() && at - kReferenceStart.size() < kLongestNumber && isDigit(text[at]);
       ++at) {
    code = code * 10 + static_cast<uint32_t>(text[at] - '0');
  }
  if (at == kReferenceStart.size() || at >= text.size() || text[at] != ';') return std::nullopt;
  const size_t length = at + 1;
  if (length == kShortReferenceLength && isControl(static_cast<char>(code))) {
    return std::pair(static_cast<char>(code), length);
  }
  if (code >= kControlPictures && code <= kControlPictures + kLastControl) {
    return std::pair(static_cast<char>(code - kControlPictures), length);
  }
  if (code >= kFirstHighByte && code <= kLastByte)
    return std::pair(static_cast<char>(code), length);
  return std::nullopt;
}

}  // namespace

String escapeXmlText(std::string_view text, XmlEscape where) {
  String escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const char c = text.front();
    size_t taken = 1;
    const Entity* entity = entityOf(c);
    if (entity && (c != kApostrophe || where == XmlEscape::Content)) {
      escaped += entity->reference;
    } else if (keepsAsReference(c)) {
      appendReference(escaped, static_cast<uint8_t>(c), true);
    } else if (isControl(c) || c == '\0') {
      appendReference(escaped, kControlPictures + static_cast<uint8_t>(c), false);
    } else if (static_cast<uint8_t>(c) < kFirstHighByte) {
      escaped += c;
    } else if (const size_t length = xmlCharacterLength(text); length > 0) {
      escaped += text.substr(0, length);
      taken = length;
    } else {
      appendReference(escaped, static_cast<uint8_t>(c), false);
    }
    text.remove_prefix(taken);
  }
  return escaped;
}

String unescapeXmlText(std::string_view text) {
  String plain;
  plain.reserve(text.size());
  while (!text.empty()) {
    const size_t ampersand = text.find('&');
    plain += text.substr(0, ampersand);
    if (ampersand == text.npos) break;
    text.remove_prefix(ampersand);
    size_t taken = 1;
    char character = '&';
    if (const auto reference = byteReference(text)) {
      std::tie(character, taken) = *reference;
    } else {
      for (const Entity& entity : kEntities) {
        if (!startsWithIgnoringCase(text, entity.reference)) continue;
        character = entity.character;
        taken = entity.reference.size();
        break;
      }
    }
    plain += character;
    text.remove_prefix(taken);
  }
  return plain;
}

}  // namespace quexon

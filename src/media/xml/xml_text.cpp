#include "media/xml/xml_text.h"

#include <array>
#include <optional>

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

/// The bytes that are written as character references of two decimal digits.
constexpr char kFirstControl = 0x01;
constexpr char kLastControl = 0x1F;
constexpr std::string_view kReferenceStart = "&#";
constexpr size_t kReferenceLength = sizeof "&#00;" - 1;

constexpr bool isControl(char c) { return c >= kFirstControl && c <= kLastControl; }

const Entity* entityOf(char c) {
  for (const Entity& entity : kEntities) {
    if (entity.character == c) return &entity;
  }
  return nullptr;
}

/// The byte of a reference such as "&#09;" at the start of the text, or none.
std::optional<char> controlReference(std::string_view text) {
  if (text.size() < kReferenceLength || !text.starts_with(kReferenceStart)) return std::nullopt;
  const char tens = text[2];
  const char units = text[3];
  if (!isDigit(tens) || !isDigit(units) || text[4] != ';') return std::nullopt;
  const int value = (tens - '0') * 10 + (units - '0');
  if (!isControl(static_cast<char>(value))) return std::nullopt;
  return static_cast<char>(value);
}

}  // namespace

String escapeXmlText(std::string_view text, XmlEscape where) {
  String escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const Entity* entity = entityOf(c);
    if (entity && (c != kApostrophe || where == XmlEscape::Content)) {
      escaped += entity->reference;
    } else if (isControl(c)) {
      const std::array<char, kReferenceLength> reference = {
          '&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
      escaped.append(reference.data(), reference.size());
    } else {
      escaped += c;
    }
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
    if (const std::optional<char> control = controlReference(text)) {
      character = *control;
      taken = kReferenceLength;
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

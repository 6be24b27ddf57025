/*
 * Encodes UTF-16 text into the bytes of DICOM character sets. With no more than one set named, a
 * single converter handles the text and puts substitutes for characters it lacks; with several,
 * each character goes to a set that has it, and escape sequences mark the changes between sets.
 * Both encoders append to a BoundedOutput that the caller supplies, whose capacity limits the
 * result. The exported functions check the caller's pointers and sizes before they look up a
 * converter.
 */
#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/charset/string_codec.h"
#include "message/value/character_sets.h"

namespace quexon {
namespace {

/// Takes a unit or a surrogate pair off the front of `rest`.
Utf16 takeCharacter(Utf16& rest) {
  constexpr uint16_t kSurrogateMask = 0xFC00;
  constexpr uint16_t kHighSurrogate = 0xD800;
  constexpr uint16_t kLowSurrogate = 0xDC00;
  // `rest` must not be empty. D83D DE00 masks to D800 and DC00 and is taken as a pair; a surrogate
  // without its partner is taken alone. Each call thus shortens `rest`, which is what ends the
  // callers' loops.
  const bool isPair = rest.size() > 1 && (rest[0] & kSurrogateMask) == kHighSurrogate &&
                      (rest[1] & kSurrogateMask) == kLowSurrogate;
  const Utf16 character = rest.first(isPair ? 2 : 1);
  rest = rest.subspan(character.size());
  return character;
}

/// The characters before which the initial set must be in force again (PS3.5 6.1.2.5.3).
bool isDelimiter(Utf16 character) {
  constexpr std::u16string_view kDelimiters = u"=^\\ \t\r\n\f";
  // The first unit is enough, since a pair starts with a surrogate and none is in the list.
  return kDelimiters.find(character[0]) != kDelimiters.npos;
}

/// A delimiter is its ASCII byte in every set, whatever a converter would make of it.
EncodedCharacter encodeDelimiter(Utf16 character) {
  return EncodedCharacter::ofByte(static_cast<char>(character[0]));
}

Result<Converter> soleConverter(IcuSession& session, std::string_view term) {
  // An empty term means kAsciiTerm here, whereas CodeExtensionEncoder::addSet() takes it as
  // kExtendedAsciiTerm.
  if (const auto found = Converter::findByTerm(session, term.empty() ? kAsciiTerm : term)) {
    return *found;
  }
  QXlog(QX_LOG_ERROR, "Unsupported character set %.*s", QX_TEXT_PARTS(term));
  return QX_ERR_REQUEST_NOT_MET;
}

/// Encodes in one character set, with substitutes for what it lacks.
class SingleSetEncoder {
 public:
  SingleSetEncoder(const Converter& converter, BoundedOutput<char>& out)
      : converter_(converter), out_(out) {}

  QXStatus encode(Utf16 text) {
    ByteBuffer buffer;
    // The whole text is tried first. If that fails or does not fit, the loop below goes character
    // by character, which finds those to substitute and the point where the room runs out.
    const std::optional<std::string_view> whole = converter_.encodeAtOnce(text, buffer);
    if (whole && out_.hasRoomFor(whole->size())) {
      out_.append(*whole);
      return QX_OK;
    }
    for (Utf16 rest = text; !rest.empty();) {
      if (const QXStatus status = write(takeCharacter(rest)); status != QX_OK) {
        // Drops the characters already written, so that a failure here leaves no partial text.
        out_.clear();
        return status;
      }
    }
    // A text that does not survive the round trip gives QX_ERR_INVALID_CHARACTERS but stays in the
    // output, because QX_Unicode_To_Byte still reports its length.
    return converter_.charset().is(kGbkTerm) ? checkNothingIsLost(text, buffer) : QX_OK;
  }

 private:
  QXStatus write(Utf16 character) {
    const DicomCharset& charset = converter_.charset();
    const bool isExempt = charset.form == CodeForm::Katakana && isDelimiter(character);
    std::optional<EncodedCharacter> encoded =
        isExempt ? encodeDelimiter(character) : converter_.encode(character);
    // An encoding of zero bytes counts as a missing character. If the converter has no substitute
    // either, `encoded` becomes empty and the next test fails the call.
    if (encoded && encoded->size == 0) encoded = converter_.substitute();
    if (!encoded) {
      QXlog(QX_LOG_ERROR, "DicomStringEncoder charset %s failed", charset.term);
      return QX_ERR_REQUEST_NOT_MET;
    }
    QX_RETURN_IF_ERROR(checkRoom(encoded->size));
    // A set without ranges accepts whatever its converter gives, and an exempt delimiter is not
    // held to the ranges of the Katakana set.
    if (!isExempt && !charset.ranges.empty() && !converter_.rangeOf(encoded->bytes())) {
      QXlog(QX_LOG_WARNING,
            "Encoding error, charset %s, encoded character 0x%x is not in a valid range",
            charset.term, character[0]);
      // With no substitute to be had, the bytes outside the ranges are written after all. The room
      // is checked again because a substitute may be longer than what it replaces.
      encoded = converter_.substitute().value_or(*encoded);
      QX_RETURN_IF_ERROR(checkRoom(encoded->size));
    }
    out_.append(encoded->bytes());
    return QX_OK;
  }

  QXStatus checkRoom(size_t count) const {
    if (out_.hasRoomFor(count)) return QX_OK;
    // The need is the total, not the shortfall: with 10 bytes of capacity, 9 written and 2 to
    // come, it logs 10 available and 11 needed.
    QXlog(QX_LOG_ERROR, "Buffer size not enough, available %zu bytes, need %zu bytes",
          out_.capacity(), out_.size() + count);
    return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
  }

  QXStatus checkNothingIsLost(Utf16 text, ByteBuffer& buffer) const {
    // `text` must not be empty, as the log below reads its first unit; QXI_EncodeStringValue
    // returns early for empty text.
    const auto decoded = converter_.decode({out_.written().data(), out_.size()}, buffer);
    if (decoded && std::ranges::equal(*decoded, text)) return QX_OK;
    QXlog(QX_LOG_ERROR, "DicomStringEncoder_encode failed to encode character 0x%x", text[0]);
    return QX_ERR_INVALID_CHARACTERS;
  }

  const Converter& converter_;
  BoundedOutput<char>& out_;
};

/// Encodes each character in a set that has it, and designates the sets as it goes.
class CodeExtensionEncoder {
 public:
  explicit CodeExtensionEncoder(BoundedOutput<char>& out) : out_(out) {}

  /// The first set is the initial one.
  QXStatus addSet(IcuSession& session, std::string_view given) {
    const std::string_view term = given.empty() ? kExtendedAsciiTerm : given;
    const std::optional<Converter> converter = Converter::findByTerm(session, term);
    // A set without an escape sequence could not be designated in the middle of a text, so it is
    // refused here.
    if (!converter || !converter->charset().hasEscape()) {
      QXlog(QX_LOG_ERROR, "Unsupported character set for code extensions: %.*s",
            QX_TEXT_PARTS(term));
      return QX_ERR_REQUEST_NOT_MET;
    }
    // There is no bound check here: QXI_EncodeStringValue refuses more than kMostTerms terms
    // before it adds the first.
    sets_[count_++] = converter;
    return QX_OK;
  }

  QXStatus encode(Utf16 text) {
    while (!text.empty()) {
      const Utf16 character = takeCharacter(text);
      QX_RETURN_IF_ERROR(isDelimiter(character) ? writeDelimiter(character) : write(character));
    }
    // The text must end with the initial set in force, just as each delimiter must find it so.
    return returnToInitialSet();
  }

 private:
  QXStatus writeDelimiter(Utf16 character) {
    QX_RETURN_IF_ERROR(returnToInitialSet());
    return append(encodeDelimiter(character).bytes());
  }

  QXStatus write(Utf16 character) {
    // Trying the current set first keeps a run of characters in one set behind a single escape
    // sequence.
    if (const auto encoded = sets_[current_]->encodeExactly(character)) {
      return append(encoded->bytes());
    }
    // The other sets are tried in the order they were named, so the earlier one wins where two
    // have the character. Nothing is substituted on this path.
    for (size_t index = 0; index < count_; ++index) {
      const auto encoded =
          index == current_ ? std::nullopt : sets_[index]->encodeExactly(character);
      if (!encoded) continue;
      current_ = index;
      // The escape must precede the bytes, and it is the one for the code range in which the
      // character was found.
      QX_RETURN_IF_ERROR(append(sets_[index]->charset().escapeFor(encoded->rangeIndex)));
      return append(encoded->bytes());
    }
    QXlog(QX_LOG_ERROR,
          "DicomStringEncoder_encodeWithCodeExtension failed to encode character 0x%x",
          character[0]);
    return QX_ERR_INVALID_CHARACTERS;
  }

  QXStatus returnToInitialSet() {
    if (current_ == 0) return QX_OK;
    const DicomCharset& left = sets_[std::exchange(current_, 0)]->charset();
    const DicomCharset& initial = sets_[0]->charset();
    // These two sets leave ASCII in G0, so no escape is needed to go back. current_ is 0 all the
    // same, so the next character from such a set gets its escape again, as it must after a
    // delimiter.
    const bool asciiIsStillInG0 =
        initial.is(kExtendedAsciiTerm) && (left.is(kKoreanTerm) || left.is(kChineseTerm));
    return asciiIsStillInG0 ? QX_OK : append(initial.escapeFor(0));
  }

  QXStatus append(std::string_view bytes) {
    if (!out_.hasRoomFor(bytes.size())) {
      return refuseForSize(out_.capacity(), out_.size() + bytes.size());
    }
    out_.append(bytes);
    return QX_OK;
  }

  BoundedOutput<char>& out_;
  std::array<std::optional<Converter>, kMostTerms> sets_;
  size_t count_ = 0;
  // Index of the set now in force. The initial set, 0, is in force at the start without an escape.
  size_t current_ = 0;
};

}  // namespace

QXStatus QXI_EncodeStringValue(std::span<const char* const> terms, Utf16 text,
                               BoundedOutput<char>& out) {
  // Declared before the converters, so it is destroyed after them.
  IcuSession session;
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  if (terms.size() > kMostTerms) {
    QXlog(QX_LOG_ERROR,
          "Encoding can't support more than 6 character sets in one message, total character set "
          "is ");
    return QX_ERR_REQUEST_NOT_MET;
  }
  // Empty text succeeds before any term is looked up, so an unsupported set goes unreported here.
  if (text.empty()) return QX_OK;
  if (terms.size() <= 1) {
    QX_ASSIGN_OR_RETURN(const Converter converter,
                        soleConverter(session, terms.empty() ? "" : textOrEmpty(terms[0])));
    return SingleSetEncoder(converter, out).encode(text);
  }
  CodeExtensionEncoder encoder(out);
  for (const char* term : terms) QX_RETURN_IF_ERROR(encoder.addSet(session, textOrEmpty(term)));
  return encoder.encode(text);
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Unicode_To_Byte(const char* const* characterSets, int32_t count,
                                    const uint16_t* text, uint32_t length, int32_t capacity,
                                    uint32_t* outLength, char* out) {
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  if (!outLength || !out) return QX_ERR_NULL_PARAMETER;
  *outLength = 0;
  // A negative capacity counts as 0. The length and the output are reset before the remaining
  // checks, so a later failure does not leave old results behind.
  BoundedOutput<char> output(out, std::max(capacity, 0));
  output.clear();
  // A null list is accepted when `count` is 0 or less; the text is then encoded as kAsciiTerm.
  if (!characterSets && count > 0) return QX_ERR_NULL_PARAMETER;
  const std::span terms(characterSets, std::max(count, 0));
  QX_ASSIGN_OR_RETURN(const Utf16 units, callersText(text, length));
  const QXStatus status = withoutExceptions(
      [&] { return QXI_EncodeStringValue(terms, units, output); }, QX_ERR_REQUEST_NOT_MET);
  // One set that lacks a character has still encoded the whole text.
  if (status == QX_OK || (status == QX_ERR_INVALID_CHARACTERS && terms.size() == 1)) {
    *outLength = static_cast<uint32_t>(output.size());
  }
  return status;
}

QXStatus QX_CALL QX_Unicode_Get_Substitution_Characters(const char* characterSet, uint8_t* out,
                                                        uint32_t* size) {
  // `size` holds the room on entry, which must exceed the length of the substitute, and that
  // length on success. A failure leaves it unchanged.
  return exported([&] {
    if (!out || !size) return QX_ERR_NULL_PARAMETER;
    IcuSession session;
    QX_RETURN_IF_ERROR(checkUnicodeLibrary());
    QX_ASSIGN_OR_RETURN(const Converter converter,
                        soleConverter(session, textOrEmpty(characterSet)));
    const std::optional<EncodedCharacter> substitute = converter.substitute();
    if (!substitute) return QX_ERR_REQUEST_NOT_MET;
    if (substitute->size >= *size) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    copyBytes(out, asBytes(substitute->bytes()));
    *size = static_cast<uint32_t>(substitute->size);
    return QX_OK;
  });
}

/*
 * Calls ICU to turn text into UTF-16 and back for one row of kDicomCharsets. A Converter is
 * obtained by term or by leading escape sequence and borrows its ICU converter from the session,
 * so it must not outlive that session. The public conversions go through fromUnicode and
 * toUnicode, which cap lengths and dump failing calls, and then judge the Outcome themselves. ICU
 * replaces what a set lacks instead of failing, so encodeExactly adds a round trip and a range
 * check, while encode accepts the replacement.
 */
#include "message/charset/converter.h"

#include <algorithm>
#include <cinttypes>
#include <limits>

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/value/character_sets.h"

namespace quexon {
namespace {

constexpr char kFromUnicode[] = "U_FROM_UCHARS";
constexpr char kToUnicode[] = "U_TO_UCHARS";
constexpr UErrorCode kIllegalArgumentError = 1;

/// ICU counts in 32 bits, and takes no buffer of 2 GiB.
constexpr size_t kMostAtOnce = std::numeric_limits<int32_t>::max() / sizeof(uint16_t);

template <class Element>
int32_t capacityOf(std::span<Element> out) {
  // A larger buffer is merely declared smaller, so the size never turns negative in ICU's 32-bit
  // count.
  return static_cast<int32_t>(std::min(out.size(), kMostAtOnce));
}

/// After an overflow, ICU's length is what it would have needed.
template <class Element>
Bytes writtenPart(std::span<Element> out, int32_t length) {
  // If 40 elements were needed and 17 fit, only 17 are dumped; a negative length dumps none.
  return asBytes(out.data(), std::min<size_t>(std::max(length, 0), out.size()) * sizeof(Element));
}

void dumpFailedCall(const char* call, UErrorCode status, int32_t length, Bytes input,
                    Bytes output) {
  if (!isLogged(QX_LOG_INFO)) return;
  QXlog(QX_LOG_INFO, "%s error status %d, len %d, Input: ", call, status, length);
  for (const uint8_t byte : input) QXlog(QX_LOG_INFO, "%02x, ", byte);
  QXlog(QX_LOG_INFO, "Output\n");
  for (const uint8_t byte : output) QXlog(QX_LOG_INFO, "%02x, ", byte);
}

}  // namespace

void resizeForConversion(ByteBuffer& buffer, uint64_t size) {
  try {
    buffer.clear();
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    QXlog(QX_LOG_ERROR, "Out of memory, failed to allocate %" PRIu64 " bytes", size);
    throw;
  }
}

std::span<uint16_t> roomForUnits(ByteBuffer& buffer, uint64_t count) {
  // The count is 64 bits wide, so doubling it for a length that came from 32 bits cannot wrap.
  resizeForConversion(buffer, count * sizeof(uint16_t));
  return {reinterpret_cast<uint16_t*>(buffer.data()), static_cast<size_t>(count)};
}

std::optional<Converter> Converter::open(IcuSession& session, const DicomCharset& charset) {
  UConverter* converter = session.converterOf(charset);
  if (!converter) return std::nullopt;
  return Converter(session.icu(), charset, *converter);
}

std::optional<Converter> Converter::findByTerm(IcuSession& session, std::string_view term) {
  for (const DicomCharset& charset : kDicomCharsets) {
    if (charset.is(term)) return open(session, charset);
  }
  return std::nullopt;
}

std::optional<Converter> Converter::findByEscape(IcuSession& session, std::string_view bytes) {
  // Rows without escape sequences yield an empty match and are passed over. Bytes that begin with
  // ESC $ ) C stop at ISO 2022 IR 149.
  for (const DicomCharset& charset : kDicomCharsets) {
    if (!charset.leadingEscape(bytes).empty()) return open(session, charset);
  }
  return std::nullopt;
}

Converter::Outcome Converter::fromUnicode(Utf16 text, std::span<char> out) const {
  if (text.size() > kMostAtOnce) return {0, kIllegalArgumentError};
  UErrorCode status = 0;
  const int32_t length = icu_->ucnv_fromUChars(converter_, out.data(), capacityOf(out), text.data(),
                                               static_cast<int32_t>(text.size()), &status);
  // Warnings are below zero and are dumped as well. One of them is ICU's notice that the output
  // filled the buffer exactly and left no room for a NUL.
  if (status != 0) {
    dumpFailedCall("u_fromUChars", status, length, asBytes(text.data(), text.size_bytes()),
                   writtenPart(out, length));
  }
  return {length, status};
}

Converter::Outcome Converter::toUnicode(std::string_view bytes, std::span<uint16_t> out) const {
  if (bytes.size() > kMostAtOnce) return {0, kIllegalArgumentError};
  UErrorCode status = 0;
  const int32_t length = icu_->ucnv_toUChars(converter_, out.data(), capacityOf(out), bytes.data(),
                                             static_cast<int32_t>(bytes.size()), &status);
  if (status != 0) {
    dumpFailedCall("u_toUChars", status, length, asBytes(bytes), writtenPart(out, length));
  }
  return {length, status};
}

void Converter::logFailure(const char* step, Outcome outcome) const {
  QXlog(QX_LOG_ERROR, "Error %s, charset %s, len %d, status %d (%s)", step, charset_->term,
        outcome.length, outcome.status, icu_->u_errorName(outcome.status));
}

std::optional<Utf16> Converter::decode(std::string_view bytes, ByteBuffer& buffer) const {
  // The extra unit is for ICU's NUL. Without it, three ASCII bytes would fill three units exactly,
  // ICU would answer with a warning, and gaveOutput would reject a good result.
  const std::span<uint16_t> units = roomForUnits(buffer, uint64_t{bytes.size()} + 1);
  const Outcome outcome = toUnicode(bytes, units);
  if (outcome.gaveOutput()) return units.first(outcome.length);
  logFailure(kToUnicode, outcome);
  return std::nullopt;
}

/// A stateful converter puts a designation before the character, and its return to ASCII after it.
void Converter::dropEscapes(EncodedCharacter& encoded) const {
  std::string_view bytes = encoded.bytes();
  if (charset_->form != CodeForm::Stateful || !bytes.starts_with(kEscape)) return;
  // For ESC $ B 30 21 ESC ( B the last ESC is at 5, so the tail goes first, then the three bytes
  // of the designation, and 30 21 remains. A designation of another set is not recognised by
  // leadingEscape and stays in front.
  if (const size_t last = bytes.rfind(kEscape); last > 0) bytes = bytes.substr(0, last);
  bytes.remove_prefix(charset_->leadingEscape(bytes).size());
  // Source and destination overlap in the same storage, which memcpy would not allow.
  std::memmove(encoded.storage.data(), bytes.data(), bytes.size());
  encoded.size = bytes.size();
}

std::optional<EncodedCharacter> Converter::encode(Utf16 character) const {
  EncodedCharacter encoded;
  const Outcome outcome = fromUnicode(character, encoded.storage);
  // Only the status is tested, not gaveOutput: a character that ICU drops gives length 0 and is
  // returned as an empty success.
  if (outcome.status != 0) {
    logFailure(kFromUnicode, outcome);
    return std::nullopt;
  }
  encoded.size = outcome.length;
  dropEscapes(encoded);
  return encoded;
}

// Tells a real encoding from a substitute: a substitute decodes to some other character than the
// one that went in.
bool Converter::decodesTo(std::string_view bytes, Utf16 character) const {
  std::array<uint16_t, kMostBytesPerUnit + 1> units{};
  const Outcome outcome = toUnicode(bytes, units);
  if (outcome.gaveOutput())
    return std::ranges::equal(Utf16(units).first(outcome.length), character);
  QXlog(QX_LOG_ERROR, "Error %s, charset %s, len %d, status %d", kToUnicode,
        charset_->converterName, outcome.length, outcome.status);
  return false;
}

std::optional<EncodedCharacter> Converter::encodeExactly(Utf16 character) const {
  EncodedCharacter encoded;
  const Outcome outcome = fromUnicode(character, encoded.storage);
  if (!outcome.gaveOutput()) {
    QXlog(QX_LOG_ERROR, "Error %s, charset %s, len %d, status %d", kFromUnicode,
          charset_->converterName, outcome.length, outcome.status);
    return std::nullopt;
  }
  encoded.size = outcome.length;
  // This must precede dropEscapes, because a stateful converter cannot read the bytes back without
  // their designation.
  if (!decodesTo(encoded.bytes(), character)) return std::nullopt;

  // A stateful converter serves several sets, and says by its designation which one it chose.
  if (charset_->form == CodeForm::Stateful && charset_->leadingEscape(encoded.bytes()).empty()) {
    return std::nullopt;
  }
  // From here on the bytes are bare codes, which is what rangeOf expects; it refuses any that
  // still begin with ESC.
  dropEscapes(encoded);
  if (charset_->ranges.empty()) return encoded;
  const std::optional<size_t> range = rangeOf(encoded.bytes());
  if (!range) return std::nullopt;
  // The index lets escapeFor pick the designation. In ISO 2022 IR 13 the byte B1 lies in range 1
  // and so calls for the G1 sequence, while 41 lies in range 0 and calls for G0.
  encoded.rangeIndex = *range;
  return encoded;
}

std::optional<std::string_view> Converter::encodeAtOnce(Utf16 text, ByteBuffer& buffer) const {
  constexpr uint64_t kWidestCharacter = 4;
  const bool isSingleByte = charset_->form == CodeForm::SingleByte;
  // The other forms are left to the caller to encode by character, since their codes may need
  // escape sequences or a range check.
  if (!isSingleByte && charset_->form != CodeForm::Unicode) return std::nullopt;
  // Ten units reserve 11 bytes for a single-byte set and 41 for a Unicode one, the last byte being
  // for ICU's NUL.
  resizeForConversion(buffer, text.size() * (isSingleByte ? 1 : kWidestCharacter) + 1);
  const Outcome outcome =
      fromUnicode(text, {reinterpret_cast<char*>(buffer.data()), buffer.size()});
  // An empty text also ends here, as its length is 0.
  if (!outcome.gaveOutput()) return std::nullopt;
  // ICU drops invisible characters that a set lacks.
  if (isSingleByte && static_cast<size_t>(outcome.length) != text.size()) return std::nullopt;
  return asText(buffer.bytes().first(outcome.length));
}

std::optional<size_t> Converter::rangeOf(std::string_view bytes) const {
  if (bytes.starts_with(kEscape)) return std::nullopt;
  const std::span<const CodeRange> ranges = charset_->ranges;
  std::optional<size_t> index;
  // Codes are read in pairs, and only a last odd byte stands alone. With the GB2312 ranges B0 A1
  // becomes B0A1 and gives index 1. Two single-byte characters in a row would be read as one code,
  // so such sets must be asked one character at a time. Empty bytes give nothing.
  for (Bytes rest = asBytes(upToNul(bytes)); !rest.empty();) {
    const bool isLone = rest.size() == 1;
    const uint16_t code = isLone ? rest[0] : load<uint16_t>(rest.data(), ByteOrder::Big);
    const auto range = std::ranges::find_if(
        ranges, [&](CodeRange each) { return code >= each.lowest && code <= each.highest; });
    if (range == ranges.end()) return std::nullopt;
    index = range - ranges.begin();
    rest = rest.subspan(isLone ? 1 : sizeof code);
  }
  return index;
}

std::optional<EncodedCharacter> Converter::substitute() const {
  // The converter behind this form knows more than the set, so its own substitute need not belong
  // to the set.
  if (charset_->form == CodeForm::Katakana) return EncodedCharacter::ofByte('?');
  EncodedCharacter encoded;
  // ICU reads this as the capacity and overwrites it with the length used.
  auto length = static_cast<int8_t>(encoded.storage.size());
  UErrorCode status = 0;
  icu_->ucnv_getSubstChars(converter_, encoded.storage.data(), &length, &status);
  if (status != 0) {
    QXlog(QX_LOG_ERROR, "Failed to get substitute characters, charset %s, status %d (%s)",
          charset_->term, status, icu_->u_errorName(status));
    return std::nullopt;
  }
  encoded.size = static_cast<size_t>(length);
  return encoded;
}

}  // namespace quexon

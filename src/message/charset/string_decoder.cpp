/*
 * Decodes a whole text value to UTF-16, switching character sets at escape sequences. The term
 * picks the initial converter; if its set has no escape sequences, the value is decoded in one
 * piece. Otherwise takeSegment cuts it at each ESC and decodeSegment appends the units to the
 * caller's output, stopping at the first failure.
 */
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/charset/string_codec.h"
#include "message/value/character_sets.h"

namespace quexon {
namespace {

Result<Converter> initialConverter(IcuSession& session, const char* given) {
  // No term means plain ASCII without code extensions, while an empty one means ASCII with them,
  // so escape sequences are followed only in the second case.
  const char* term = !given ? kAsciiTerm : *given == '\0' ? kExtendedAsciiTerm : given;
  if (const auto named = Converter::findByTerm(session, term)) return *named;
  if (const auto latin1 = Converter::findByTerm(session, kLatin1Term)) {
    QXlog(QX_LOG_WARNING, "Unknown character set %s. Decoding using charset %s", term, kLatin1Term);
    return *latin1;
  }
  QXlog(QX_LOG_ERROR, "Unknown character set %s. No default ISO_IR 100 charset to decode", term);
  return QX_ERR_REQUEST_NOT_MET;
}

/// Bytes that one converter decodes.
struct Segment {
  // Empty when no converter could be had, which decodeSegment reports as a failure.
  std::optional<Converter> converter;
  std::string_view bytes;
};

/// Takes the bytes up to the next escape sequence off the front of `rest`.
Segment takeSegment(IcuSession& session, const Converter& initial, std::string_view& rest) {
  // The search starts at 1 to pass over the ESC that opens this segment. AB ESC $ ) C xy gives AB
  // first, then the rest. `rest` must not be empty; each call then takes at least one byte, so the
  // caller's loop ends.
  const std::string_view bytes = rest.substr(0, rest.find(kEscape, 1));
  rest.remove_prefix(bytes.size());
  if (bytes.front() != kEscape) return {initial, bytes};

  const std::optional<Converter> designated = Converter::findByEscape(session, bytes);
  if (!designated) {
    QXlog(QX_LOG_WARNING, "Unknown escape sequence in string value, decoding as Unicode");
    // The escape sequence is not removed here, so its bytes appear in the output as characters.
    return {Converter::findByTerm(session, kUtf8Term), bytes};
  }
  const std::string_view characters =
      bytes.substr(designated->charset().leadingEscape(bytes).size());
  // ICU resets the converter at each call, so a stateful one must see the designation again. With
  // no characters after it, the empty view is returned instead, because decoding a lone
  // designation yields no units and would count as a failure.
  const bool needsDesignation =
      designated->charset().form == CodeForm::Stateful && !characters.empty();
  return {designated, needsDesignation ? bytes : characters};
}

QXStatus decodeSegment(const Segment& segment, const char* failureText, ByteBuffer& buffer,
                       BoundedOutput<uint16_t>& out) {
  if (segment.bytes.empty()) return QX_OK;
  const auto units =
      segment.converter ? segment.converter->decode(segment.bytes, buffer) : std::nullopt;
  if (!units) {
    QXlog(QX_LOG_ERROR, "%s", failureText);
    return QX_ERR_REQUEST_NOT_MET;
  }
  // A segment is appended whole or not at all; earlier ones stay in the output.
  if (!out.hasRoomFor(units->size())) {
    return refuseForSize(out.capacity(), out.size() + units->size());
  }
  out.append(*units);
  return QX_OK;
}

}  // namespace

QXStatus refuseForSize(size_t capacity, size_t needed) {
  QXlog(QX_LOG_ERROR, "Buffer size not enough, avail %zu, need %zu", capacity, needed);
  return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
}

QXStatus QXI_DecodeStringValue(const char* term, std::string_view bytes,
                               BoundedOutput<uint16_t>& out) {
  IcuSession session;
  // Checked under the session's lock, so the library cannot be unloaded between this check and the
  // decoding.
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  if (bytes.empty()) return QX_OK;
  QX_ASSIGN_OR_RETURN(const Converter initial, initialConverter(session, term));
  ByteBuffer buffer;
  if (!initial.charset().hasEscape()) {
    return decodeSegment({initial, bytes}, "Failed to decode string value", buffer, out);
  }
  // Only this path stops at the first NUL; the one above passes the value on in full.
  for (std::string_view rest = upToNul(bytes); !rest.empty();) {
    QX_RETURN_IF_ERROR(decodeSegment(takeSegment(session, initial, rest),
                                     "StringValueDecoder_decode failed", buffer, out));
  }
  return QX_OK;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Byte_To_Unicode(const char* characterSet, const void* bytes, uint32_t length,
                                    int32_t capacity, uint32_t* outLength, uint16_t* out) {
  QX_RETURN_IF_ERROR(checkUnicodeLibrary());
  if (!outLength || !out) return QX_ERR_NULL_PARAMETER;
  *outLength = 0;
  out[0] = 0;
  QX_ASSIGN_OR_RETURN(const auto value, callersText(static_cast<const uint8_t*>(bytes), length));
  // A negative capacity counts as none.
  BoundedOutput<uint16_t> output(out, std::max(capacity, 0));
  const QXStatus status =
      withoutExceptions([&] { return QXI_DecodeStringValue(characterSet, asText(value), output); },
                        QX_ERR_REQUEST_NOT_MET);
  out[output.size()] = 0;
  // After a failure the length stays 0, even if earlier segments have left text in `out`.
  if (status == QX_OK) *outLength = static_cast<uint32_t>(output.size());
  return status;
}

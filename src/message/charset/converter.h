// Conversion between UTF-16 and one character set.
#pragma once

#include <optional>

#include "foundation/memory/byte_buffer.h"
#include "message/charset/icu.h"

namespace quexon {

using Utf16 = std::span<const uint16_t>;

/// The most bytes that one unit can become, escape sequences included.
inline constexpr size_t kMostBytesPerUnit = 16;

/// Sizes a buffer; lack of memory is logged and thrown.
void resizeForConversion(ByteBuffer& buffer, uint64_t size);

/// The same for `count` units, which are returned.
std::span<uint16_t> roomForUnits(ByteBuffer& buffer, uint64_t count);

struct EncodedCharacter {
  static EncodedCharacter ofByte(char byte) { return {{byte}, 1}; }

  std::string_view bytes() const { return {storage.data(), size}; }

  std::array<char, kMostBytesPerUnit + 1> storage{};
  size_t size = 0;
  size_t rangeIndex = 0;  ///< Of the set's code ranges; set by encodeExactly.
};

/// A character set with its open converter; good while the session lives. Failures are logged.
class Converter {
 public:
  /// Nothing for an unknown term, or a set whose converter does not open.
  static std::optional<Converter> findByTerm(IcuSession& session, std::string_view term);

  /// The set that the escape sequence at the start of the bytes designates.
  static std::optional<Converter> findByEscape(IcuSession& session, std::string_view bytes);

  const DicomCharset& charset() const { return *charset_; }

  /// The units lie in `buffer`.
  std::optional<Utf16> decode(std::string_view bytes, ByteBuffer& buffer) const;

  /// The bytes of a character without escape sequences. For one that the converter lacks they are
  /// its substitute, or none at all.
  std::optional<EncodedCharacter> encode(Utf16 character) const;

  /// The same, but nothing unless the character is in the set.
  std::optional<EncodedCharacter> encodeExactly(Utf16 character) const;

  /// A whole text in one step, where that is sure to give what `encode` would. The bytes lie in
  /// `buffer`.
  std::optional<std::string_view> encodeAtOnce(Utf16 text, ByteBuffer& buffer) const;

  /// The index of the range of the last code, if all codes lie in the set's ranges.
  std::optional<size_t> rangeOf(std::string_view bytes) const;

  std::optional<EncodedCharacter> substitute() const;

 private:
  struct Outcome {
    int32_t length;
    UErrorCode status;

    bool gaveOutput() const { return status == 0 && length > 0; }
  };

  Converter(const IcuFunctions& icu, const DicomCharset& charset, UConverter& converter)
      : icu_(&icu), charset_(&charset), converter_(&converter) {}

  static std::optional<Converter> open(IcuSession& session, const DicomCharset& charset);

  Outcome fromUnicode(Utf16 text, std::span<char> out) const;
  Outcome toUnicode(std::string_view bytes, std::span<uint16_t> out) const;
  void logFailure(const char* step, Outcome outcome) const;
  bool decodesTo(std::string_view bytes, Utf16 character) const;
  void dropEscapes(EncodedCharacter& encoded) const;

  const IcuFunctions* icu_;
  const DicomCharset* charset_;
  UConverter* converter_;
};

}  // namespace quexon

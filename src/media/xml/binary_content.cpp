/*
 * Writes a binary value as hexadecimal or Base64 text while its blocks arrive, and turns such text
 * back into bytes. Blocks go through add, and finish must follow the last one, or the Base64 bytes
 * still held back are missing from the output. The two decoders take a whole text at once and
 * share no state with the writer.
 */
#include "media/xml/binary_content.h"

#include <algorithm>
#include <array>
#include <optional>

#include "foundation/base64.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr size_t kCharactersPerByte = 3;  // two digits and a blank

/// Bytes encoded at a time, so that the text of a large value passes through a small buffer.
constexpr size_t kHexPiece = 1024;
constexpr size_t kBase64Lines = 64;
// A multiple of the line length, so a cut between pieces falls on a line end.
constexpr size_t kBase64Piece = kBase64Lines * kBase64BytesPerLine;

std::optional<uint8_t> hexDigitValue(char c) {
  if (isDigit(c)) return static_cast<uint8_t>(c - '0');
  const char upper = toUpper(c);
  if (upper < 'A' || upper > 'F') return std::nullopt;
  return static_cast<uint8_t>(upper - 'A' + 10);
}

/// Two characters read as one hexadecimal number, which ends at the first that is not a digit.
uint8_t QXI_HexPairToByte(char high, char low) {
  // "4G" gives 4, not 0x40, and "G4" gives 0.
  const std::optional<uint8_t> first = hexDigitValue(high);
  if (!first) return 0;
  const std::optional<uint8_t> second = hexDigitValue(low);
  return second ? static_cast<uint8_t>(*first << 4 | *second) : *first;
}

}  // namespace

void BinaryContent::add(Bytes bytes) {
  if (form_ == BinaryForm::Hexadecimal) return addHexadecimal(bytes);
  addBase64(bytes);
}

void BinaryContent::addHexadecimal(Bytes bytes) {
  std::array<char, kHexPiece * kCharactersPerByte> text;
  while (!bytes.empty()) {
    const Bytes piece = bytes.first(std::min(bytes.size(), kHexPiece));
    char* end = text.data();
    for (const uint8_t byte : piece) {
      // The flag outlives the call, so a blank also joins two blocks: 0A and then FF give "0A FF".
      if (!std::exchange(isFirstByte_, false)) *end++ = ' ';
      *end++ = kHexDigits[byte >> 4];
      *end++ = kHexDigits[byte & 0xF];
    }
    output_.write(std::string_view(text.data(), static_cast<size_t>(end - text.data())));
    bytes = bytes.subspan(piece.size());
  }
}

// Base64 is written in whole lines, so that the value's text does not depend on its blocks.
void BinaryContent::addBase64(Bytes bytes) {
  // If the held bytes are 10 short of a line and 25 arrive, 10 complete it and 15 go on below.
  if (!heldBack_.empty()) {
    const size_t missing = kBase64BytesPerLine - heldBack_.size();
    heldBack_.append(bytes.first(std::min(missing, bytes.size())));
    bytes = bytes.subspan(std::min(missing, bytes.size()));
    if (heldBack_.size() < kBase64BytesPerLine) return;
    writeBase64Lines(heldBack_.bytes());
    heldBack_.clear();
  }
  // Nothing is held back at this point, so the remainder kept is always shorter than a line.
  const size_t whole = bytes.size() - bytes.size() % kBase64BytesPerLine;
  writeBase64Lines(bytes.first(whole));
  heldBack_.append(bytes.subspan(whole));
}

void BinaryContent::writeBase64Lines(Bytes bytes) {
  std::array<char, QXI_Base64Length(kBase64Piece)> text;
  while (!bytes.empty()) {
    const Bytes piece = bytes.first(std::min(bytes.size(), kBase64Piece));
    const size_t length = QXI_Base64Encode(piece, text.data(), LineBreaks::Yes);
    output_.write(std::string_view(text.data(), length));
    bytes = bytes.subspan(piece.size());
  }
}

void BinaryContent::finish() {
  if (form_ == BinaryForm::Hexadecimal) return;
  // Only this last line may be short; with nothing held back, nothing is written.
  writeBase64Lines(heldBack_.bytes());
  heldBack_.clear();
}

ByteBuffer decodeHexadecimal(std::string_view text) {
  // The last pair needs no separator: 5 characters give 2 bytes. With 4, the lone last digit is
  // dropped, which keeps the second index within the text.
  ByteBuffer bytes((text.size() + 1) / kCharactersPerByte);
  for (size_t index = 0; index < bytes.size(); ++index) {
    const size_t at = index * kCharactersPerByte;
    bytes.data()[index] = QXI_HexPairToByte(text[at], text[at + 1]);
  }
  return bytes;
}

ByteBuffer decodeBase64(std::string_view text) {
  constexpr uint64_t kGroupDigits = 4;
  constexpr uint64_t kGroupBytes = 3;
  // Room for the most the text can hold, rounded up to whole groups: 5 characters reserve 6 bytes.
  // The decoded count then trims it.
  ByteBuffer bytes((text.size() + kGroupDigits - 1) / kGroupDigits * kGroupBytes);
  bytes.resize(QXI_Base64Decode(text, bytes.data()));
  return bytes;
}

}  // namespace quexon

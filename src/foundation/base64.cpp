#include "foundation/base64.h"

#include <algorithm>
#include <array>

namespace quexon {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupDigits = 4;
constexpr uint8_t kForeign = 0xFF;

constexpr auto kDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kForeign);
  for (uint8_t value = 0; value < kAlphabet.size(); ++value) values[kAlphabet[value]] = value;
  return values;
}();

void encodeGroup(const uint8_t* bytes, char* digits) {
  const uint32_t bits = uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
  digits[0] = kAlphabet[bits >> 18];
  digits[1] = kAlphabet[bits >> 12 & 63];
  digits[2] = kAlphabet[bits >> 6 & 63];
  digits[3] = kAlphabet[bits & 63];
}

char* encodeLine(Bytes input, char* output) {
  for (; input.size() >= kGroupBytes; input = input.subspan(kGroupBytes), output += kGroupDigits) {
    encodeGroup(input.data(), output);
  }
  if (input.empty()) return output;
  uint8_t group[kGroupBytes] = {};
  copyBytes(group, input);
  encodeGroup(group, output);
  std::fill(output + input.size() + 1, output + kGroupDigits, kPadding);
  return output + kGroupDigits;
}

/// Writes the bytes that the first `count` digits of a group complete.
uint8_t* decodeGroup(uint32_t bits, size_t count, uint8_t* output) {
  bits <<= 6 * (kGroupDigits - count);
  for (size_t i = 1; i < count; ++i) *output++ = static_cast<uint8_t>(bits >> (24 - 8 * i));
  return output;
}

}  // namespace

size_t QXI_Base64Encode(Bytes input, char* output, LineBreaks lineBreaks) noexcept {
  char* end = output;
  while (!input.empty()) {
    const Bytes line = input.first(std::min(input.size(), kBase64BytesPerLine));
    input = input.subspan(line.size());
    end = encodeLine(line, end);
    if (lineBreaks == LineBreaks::Yes) end = std::copy_n("\r\n", 2, end);
  }
  return static_cast<size_t>(end - output);
}

size_t QXI_Base64Decode(std::string_view input, uint8_t* output) noexcept {
  uint8_t* end = output;
  uint32_t bits = 0;
  size_t digits = 0;
  size_t paddings = 0;
  for (const char c : input) {
    const uint8_t value = kDigitValues[static_cast<uint8_t>(c)];
    if (c == kPadding) {
      if (digits < 2) break;
      ++paddings;
    } else if (value != kForeign) {
      if (paddings > 0) break;
      bits = bits << 6 | value;
      ++digits;
    }
    if (digits + paddings < kGroupDigits) continue;
    end = decodeGroup(bits, digits, end);
    if (paddings > 0) break;
    bits = 0;
    digits = 0;
  }
  return static_cast<size_t>(end - output);
}

}  // namespace quexon

// Decodes a value and encodes the result again. The input begins with four bytes: three choose
// character sets, and one the capacity.
#include <vector>

#include "fuzz/fuzzing.h"
#include "message/charset/charset_table.h"

using quexon::test::require;

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kTermCount = 3;

// Data bytes are reduced by modulo, so no choice is out of range: an index of kKnown gives the
// null pointer, kKnown + 1 the empty term and kKnown + 2 the text "unknown".
const char* termOf(uint8_t choice) {
  constexpr size_t kKnown = std::size(quexon::kDicomCharsets);
  constexpr const char* kOthers[] = {nullptr, "", "unknown"};
  const size_t index = choice % (kKnown + std::size(kOthers));
  return index < kKnown ? quexon::kDicomCharsets[index].term : kOthers[index - kKnown];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool isOn = QX_Enable_Unicode_Conversion(1) == QX_OK;
  if (!isOn || size <= kHeaderSize) return 0;
  const char* terms[kTermCount] = {termOf(data[0]), termOf(data[1]), termOf(data[2])};
  const auto byteCount = static_cast<uint32_t>(size - kHeaderSize);
  const uint8_t smallCapacity = data[kTermCount];

  std::vector<uint16_t> units;
  uint32_t unitCount = 0;
  // The full capacity comes last, because the encoding below works on the units and the count that
  // the last pass leaves.
  for (const uint32_t capacity : {uint32_t{smallCapacity}, byteCount}) {
    // Filled with ones, so that a zero at unitCount must have been written by the call. The extra
    // unit is the terminator's, and at() throws for a count above the capacity.
    units = std::vector<uint16_t>(capacity + 1, 1);
    const QXStatus status = QX_Byte_To_Unicode(terms[0], data + kHeaderSize, byteCount, capacity,
                                               &unitCount, units.data());
    require(status != QX_OK || units.at(unitCount) == 0, "a terminator");
    require(status != QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER || capacity < byteCount, "enough room");
  }

  for (size_t count = 0; count <= kTermCount; ++count) {
    // The extra byte keeps the buffer from being empty when the capacity byte is 0.
    std::vector<char> bytes(smallCapacity + 1);
    uint32_t length = 0;
    QX_Unicode_To_Byte(terms, count, units.data(), unitCount, bytes.size(), &length, bytes.data());
    require(length <= bytes.size(), "the length");
  }
  return 0;
}

// Decodes hostile bytes twice, all at once and in blocks of ragged sizes, and requires the same
// outcome: the status, where it arose, and what is encoded of the result. The first byte chooses
// the kind of reading, the second the settings and a size of block, the third another size.
#include <string>
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::BlockSource;
using quexon::test::collectStream;
using quexon::test::kLastTag;
using quexon::test::require;

namespace {

constexpr size_t kChoiceBytes = 3;
constexpr QX_TRANSFER_SYNTAX kSyntaxes[] = {IMPLICIT_LITTLE_ENDIAN, EXPLICIT_LITTLE_ENDIAN,
                                            EXPLICIT_BIG_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN};
constexpr int kReadings = static_cast<int>(std::size(kSyntaxes)) + 1;  // and a file
constexpr int kSizeBits = 3;
constexpr QX_BOOL_KEY kSwitches[] = {ALLOW_OUT_OF_ORDER_TAGS, ALLOW_INVALID_LENGTH_FOR_VR,
                                     ALLOW_INVALID_PRIVATE_ATTRIBUTES,
                                     TREAT_VR_OF_NOT_IN_DICTIONARY_TAG_AS_UN, FORCE_DICM_IN_PREFIX};

struct Outcome {
  QXStatus status = QX_OK;
  uint32_t errorTag = 0;
  uint32_t offset = 0;
  std::string encoded;

  bool operator==(const Outcome&) const = default;
};

Outcome decode(int32_t application, int reading, std::string_view bytes,
               std::vector<size_t> sizes) {
  BlockSource source{bytes, std::move(sizes)};
  Outcome outcome;
  int32_t id = -1;
  if (reading < static_cast<int>(std::size(kSyntaxes))) {
    QX_Open_Empty_Message(&id);
    outcome.status =
        QX_Stream_To_Message_With_Offset(id, 0, kLastTag, kSyntaxes[reading], &outcome.errorTag,
                                         &outcome.offset, &source, BlockSource::readStream);
  } else {
    QX_Create_Empty_File(&id, "file");
    outcome.status = QX_Open_File(application, id, &source, BlockSource::readFile);
  }
  QX_Message_To_Stream(id, 0, kLastTag, EXPLICIT_LITTLE_ENDIAN, &outcome.encoded, collectStream);
  require(QX_Free_Message(&id) == QX_OK, "free");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t application = [] {
    quexon::test::startLibrary();
    int32_t id = -1;
    QX_Register_Application(&id, "CUTS");
    return id;
  }();
  // An odd block is refused as soon as it comes, so only even totals are cut alike.
  if (size < kChoiceBytes || (size - kChoiceBytes) % 2 != 0) return 0;
  const int reading = data[0] % kReadings;
  for (size_t bit = 0; bit < std::size(kSwitches); ++bit) {
    QX_Set_Bool_Config_Value(kSwitches[bit], data[1] >> (kSizeBits + bit) & 1);
  }
  const std::vector<size_t> sizes = {(size_t{data[1]} % (1 << kSizeBits) + 1) * 2,
                                     (size_t{data[2]} % 64 + 1) * 2};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + kChoiceBytes,
                               size - kChoiceBytes);
  require(decode(application, reading, bytes, {}) == decode(application, reading, bytes, sizes),
          "the same outcome however the blocks are cut");
  return 0;
}

// Reads hostile bytes as the dictionary file, and then asks it for the tags that the bytes hold,
// by tag and by creator, and decodes an implicit-VR stream of those tags, whose VRs only the
// dictionary knows.
#include <algorithm>
#include <array>
#include <string>

#include "foundation/bytes.h"
#include "foundation/dictionary/table.h"
#include "fuzz/fuzzing.h"

using quexon::test::kLastTag;
using quexon::test::require;

namespace {

constexpr char kInputFile[] = "dictionary_file_fuzzer.input";
/// Tags beyond these are looked up no more; they take the same paths.
constexpr size_t kMostTags = 512;
constexpr size_t kTagsInStream = 32;
constexpr char kValue[] = "1\\2 ";

void lookUp(uint32_t tag, const char* creator) {
  // A short buffer tests the cut, a long one takes any name.
  for (const int32_t size : {4, 128}) {
    std::string name(static_cast<size_t>(size), '\0');
    QX_VR_CODE vr{};
    uint16_t low = 0;
    uint16_t high = 0;
    QX_Get_Tags_Dict_Info(tag, name.data(), size, &vr, &low, &high);
    QX_Get_Tag_Keyword(tag, name.data(), size);
    QX_Get_pTags_Dict_Info(creator, static_cast<uint16_t>(tag >> 16), static_cast<uint8_t>(tag),
                           name.data(), size, &vr, &low, &high);
  }
}

/// Each tag with a four-byte value, in ascending order, as implicit VR little endian.
std::string streamOf(std::array<uint32_t, kTagsInStream> tags, size_t count) {
  std::sort(tags.begin(), tags.begin() + count);
  std::string stream;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t tag = tags[i];
    const uint8_t head[] = {uint8_t(tag >> 16),
                            uint8_t(tag >> 24),
                            uint8_t(tag),
                            uint8_t(tag >> 8),
                            sizeof kValue - 1,
                            0,
                            0,
                            0};
    stream.append(reinterpret_cast<const char*>(head), sizeof head).append(kValue);
  }
  return stream;
}

void decodeWithTags(const std::string& stream) {
  int32_t id = -1;
  require(QX_Open_Empty_Message(&id) == QX_OK, "a message");
  quexon::test::BlockSource source{stream};
  uint32_t ignored = 0;
  QX_Stream_To_Message(id, 0, kLastTag, IMPLICIT_LITTLE_ENDIAN, &ignored, &source,
                       quexon::test::BlockSource::readStream);
  QX_List_Message(id, quexon::test::kNullDevice);
  require(QX_Free_Message(&id) == QX_OK, "free");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool isSet = [] {
    quexon::test::startLibrary();
    return QX_Set_String_Config_Value(DICTIONARY_FILE, kInputFile) == QX_OK;
  }();
  require(isSet, "the dictionary's path");
  quexon::test::writeInputFile(kInputFile, data, size);
  quexon::QXI_LoadDictionary();

  // The records are not aligned, so every place may hold a tag.
  const std::string creator(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
  std::array<uint32_t, kTagsInStream> tags{};
  size_t tagCount = 0;
  for (size_t at = 0; at + 4 <= size && at < kMostTags; ++at) {
    const uint32_t tag = quexon::load<uint32_t>(data + at, quexon::ByteOrder::Big);
    lookUp(tag, creator.c_str());
    // Only tags that the stream may hold: none of the group of the command, and no delimiters.
    const bool fits =
        tag >> 16 > 2 && tag >> 16 != 0xFFFE &&
        std::find(tags.begin(), tags.begin() + tagCount, tag) == tags.begin() + tagCount;
    if (fits && tagCount < kTagsInStream) tags[tagCount++] = tag;
  }
  decodeWithTags(streamOf(tags, tagCount));
  return 0;
}

// Reads hostile text as XML into an object, writes that object as XML in both binary forms, reads
// the result into a second object, and frees both. The first byte chooses the kind of object and
// the settings, the second the size of the blocks. Unicode conversion is on throughout: ICU keeps
// data that it never frees each time it is loaded.
#include <string>
#include <vector>

#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

constexpr size_t kChoiceBytes = 2;
constexpr uint8_t kFileBit = 0x01;
constexpr uint8_t kItemBit = 0x02;
constexpr uint8_t kInvalidPrivateBit = 0x04;
constexpr uint32_t kEverything = QX_XML_BINARY_VALUES | QX_XML_PIXEL_DATA;

/// Each block has memory of its own, so that the sanitizer sees any use beyond it or after it.
struct Source {
  std::string_view text;
  size_t blockSize;
  size_t given = 0;
  std::vector<char> block;
};

QXStatus QX_CALL readText(int32_t, void* userInfo, uint32_t* length, void** data, int isFirst,
                          int* isLast) {
  Source& source = *static_cast<Source*>(userInfo);
  if (isFirst) source.given = 0;
  const std::string_view next = source.text.substr(source.given, source.blockSize);
  source.given += next.size();
  source.block = std::vector<char>(next.begin(), next.end());
  *length = static_cast<uint32_t>(next.size());
  *data = source.block.data();
  *isLast = source.given == source.text.size();
  return QX_OK;
}

QXStatus QX_CALL collect(int32_t, void* text, uint32_t size, const void* data, int, int) {
  static_cast<std::string*>(text)->append(static_cast<const char*>(data), size);
  return QX_OK;
}

int32_t openObject(uint8_t choice) {
  int32_t id = -1;
  if (choice & kFileBit) {
    QX_Create_Empty_File(&id, "file");
  } else if (choice & kItemBit) {
    QX_Open_Empty_Item(&id);
  } else {
    QX_Open_Empty_Message(&id);
  }
  require(id != -1, "an object");
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quexon::test::startLibrary();
  static const bool isConverting = QX_Enable_Unicode_Conversion(1) == QX_OK;
  require(isConverting, "conversion");
  if (size < kChoiceBytes) return 0;
  const uint8_t choice = data[0];
  QX_Set_Bool_Config_Value(ALLOW_INVALID_PRIVATE_ATTRIBUTES, (choice & kInvalidPrivateBit) != 0);
  Source source{{reinterpret_cast<const char*>(data) + kChoiceBytes, size - kChoiceBytes},
                data[1] == 0 ? SIZE_MAX : size_t{data[1]}};
  int32_t id = openObject(choice);
  QX_XML_To_Message(id, &source, readText);

  for (const uint32_t options : {kEverything, kEverything | QX_XML_BASE64}) {
    std::string xml;
    if (QX_Message_To_XML(id, &xml, options, collect) != QX_OK) continue;
    int32_t copy = openObject(choice);
    Source again{xml, SIZE_MAX};
    QX_XML_To_Message(copy, &again, readText);
    require(QX_Free_Message(&copy) == QX_OK, "free the copy");
  }
  require(QX_Free_Message(&id) == QX_OK, "free");
  return 0;
}

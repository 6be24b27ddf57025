// Reads hostile bytes as the message-information file: opens messages and items whose definitions
// it is asked for, validates them and sets a value in each, as an application would. A new
// initialization before each input forgets the definitions read before.
#include "fuzz/fuzzing.h"

using quexon::test::require;

namespace {

constexpr char kInputFile[] = "info_file_fuzzer.input";

struct Definition {
  const char* name;
  uint16_t command;  ///< 0 for an item
};

/// The services and items of the fixture's tables, and one that they lack.
constexpr Definition kDefinitions[] = {
    {"STANDARD_SEC_CAPTURE", C_STORE_RQ},
    {"STANDARD_SEC_CAPTURE", C_STORE_RSP},
    {"TEST_FIND", C_FIND_RQ},
    {"TEST_FIND", C_FIND_RSP},
    {"REF_SOP", 0},
    {"NO_SUCH_ITEM", 0},
};

void use(int32_t id) {
  ValErrObj* finding = nullptr;
  QX_Validate_Message(id, &finding, QX_VALIDATE_INFORMATION);
  for (int read = 0; read < 16 && QX_Get_Next_Validate_Error(id, &finding) == QX_OK; ++read) {
  }
  QX_Set_Value_From_String(id, QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.7");
  QX_Set_Value_From_String(id, QX_ATT_MODALITY, "OT");
  QX_List_Message(id, quexon::test::kNullDevice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quexon::test::restartOnFixture();
  quexon::test::writeInputFile(kInputFile, data, size);
  require(QX_Set_String_Config_Value(MSG_INFO_FILE, kInputFile) == QX_OK, "the file's path");
  for (const Definition& definition : kDefinitions) {
    int32_t id = -1;
    const bool isItem = definition.command == 0;
    const QXStatus opened = isItem ? QX_Open_Item(&id, definition.name)
                                   : QX_Open_Message(&id, definition.name, definition.command);
    if (opened != QX_OK) continue;
    use(id);
    require((isItem ? QX_Free_Item(&id) : QX_Free_Message(&id)) == QX_OK, "free");
  }
  return 0;
}

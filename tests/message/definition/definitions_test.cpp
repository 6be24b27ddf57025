/*
 * Tests the definitions that give opened messages and items their attributes. One suite walks the
 * shipped service profile and opens what it lists; the other uses a small fixture file and damaged
 * copies of it. Definitions stay in memory once read, so a test that changes the file has to
 * release and initialize the library before it opens a message.
 */
#include <sstream>

#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using ShippedDefinitions = LibraryTest;

TEST_F(ShippedDefinitions, EveryServiceCommandAndItemOpens) {
  const std::map<std::string, uint16_t> kinds = {
      {"C_STORE", C_STORE_RQ},   {"C_GET", C_GET_RQ},       {"C_FIND", C_FIND_RQ},
      {"C_MOVE", C_MOVE_RQ},     {"C_ECHO", C_ECHO_RQ},     {"C_CANCEL", C_CANCEL_RQ},
      {"N_GET", N_GET_RQ},       {"N_SET", N_SET_RQ},       {"N_ACTION", N_ACTION_RQ},
      {"N_CREATE", N_CREATE_RQ}, {"N_DELETE", N_DELETE_RQ}, {"N_EVENT_REPORT", N_EVENT_REPORT_RQ}};
  std::istringstream profile(readFile(shippedDir() / "services.pro"));
  std::string section, service;
  int messages = 0, items = 0;
  // Section and service carry over from earlier lines, so a NAME line has to precede the commands
  // that belong to it.
  for (std::string line; std::getline(profile, line);) {
    std::string key, equals, value;
    std::istringstream(line) >> key >> equals >> value;
    int32_t id = -1;
    if (key.starts_with('[')) section = key;
    if (key == "NAME") service = value;
    if (key.starts_with("COMMAND_")) {
      const uint16_t response = value.ends_with("_RSP") ? 0x8000 : 0;
      // Cutting at the last underscore turns N_EVENT_REPORT_RSP into N_EVENT_REPORT, and a
      // response is the request code with the top bit set. A kind that is not in the map makes
      // at() throw.
      const uint16_t command = kinds.at(value.substr(0, value.rfind('_'))) | response;
      ASSERT_OK(QX_Open_Message(&id, service.c_str(), command)) << service << ' ' << value;
      ++messages;
    } else if (section == "[ITEM_TABLE]" && equals == "=" && !key.starts_with("NUMBER_OF_ITEMS")) {
      ASSERT_OK(QX_Open_Item(&id, key.c_str())) << key;
      EXPECT_FALSE(tagsOf(id).empty()) << key;
      ++items;
    }
    QX_Free_Message(&id);
  }
  // Without these lower bounds a profile that yields no entries would pass.
  EXPECT_GE(messages, 2 * 237);
  EXPECT_GT(items, 500);
  EXPECT_THAT(logLines(), IsEmpty());
}

class Definitions : public FixtureDataTest {
 protected:
  static constexpr char kService[] = "STANDARD_SEC_CAPTURE";

  /// Opens the image from these bytes as the message-information file, with nothing cached.
  QXStatus openFrom(const std::string& bytes) {
    writeFile("edited.msg", bytes);
    EXPECT_OK(QX_Library_Release());
    EXPECT_OK(initialize());
    // Has to follow the initialization, and to come before the message is opened, which is when
    // the file is read.
    EXPECT_OK(QX_Set_String_Config_Value(MSG_INFO_FILE, "edited.msg"));
    int32_t id = -1;
    return QX_Open_Message(&id, kService, C_STORE_RQ);
  }

  const std::string original = readFile(fixtureDir() / "quexn3.msg");
};

TEST_F(Definitions, FillItemsAndPrivateBlocks) {
  int32_t id = -1;
  ASSERT_OK(QX_Open_Message(&id, kService, C_STORE_RQ));
  // The 11 characters of the creator are padded to an even 12, but the call below finds the block
  // by the unpadded name.
  EXPECT_EQ(textOf(id, 0x00090010), "QUEXON TEST ");
  EXPECT_OK(QX_Set_pValue_From_Int(id, "QUEXON TEST", 0x0009, 0x02, 7));

  ASSERT_OK(QX_Open_Item(&id, "REF_SOP"));
  EXPECT_THAT(tagsOf(id),
              ElementsAre(QX_ATT_REFERENCED_SOP_CLASS_UID, QX_ATT_REFERENCED_SOP_INSTANCE_UID));
  ASSERT_OK(QX_Set_Bool_Config_Value(FORCE_OPEN_EMPTY_ITEM, true));
  ASSERT_OK(QX_Open_Item(&id, "REF_SOP"));
  EXPECT_THAT(tagsOf(id), IsEmpty());
}

TEST_F(Definitions, AreReadOnceAndNotNeededWithoutADataSet) {
  int32_t id = -1;
  ASSERT_OK(QX_Open_Message(&id, kService, C_STORE_RQ));
  // From here on only definitions already in memory can be used: the same service still opens, the
  // echo has no data set to look up, and TEST_FIND fails.
  ASSERT_OK(QX_Set_String_Config_Value(MSG_INFO_FILE, "missing.msg"));
  EXPECT_OK(QX_Open_Message(&id, kService, C_STORE_RQ));
  EXPECT_OK(QX_Open_Message(&id, "STANDARD_ECHO", C_ECHO_RQ));
  EXPECT_EQ(QX_Open_Message(&id, "TEST_FIND", C_FIND_RQ), QX_ERR_MESSAGE_INFO_FILE);
  EXPECT_EQ(id, -1);
  EXPECT_THAT(logLines(), HasLine("Could not open message info file missing.msg"));
}

TEST_F(Definitions, ADamagedFileGivesItsReason) {
  using namespace std::string_literals;
  const std::string rowsType = "\x00\x28\x00\x10\x27\x0F\x00\x02"s + "1 ";
  const std::string rowsVr = "\x00\x28\x00\x10\x25\x1C\x00\x02"s + "US";
  // Each replacement is as long as what it replaces, so the rest of the file keeps its place and
  // only the changed spot can cause the error.
  const struct {
    std::string from, to;
    const char* reason;
  } cases[] = {
      {"\xF0\x03\xF0\x03", "DICM", "is not a valid Quexon-3 Message Info file."},
      {rowsType, rowsType.substr(0, 8) + "9 ", "Invalid Cond.Type in message."},
      {rowsType, "\x00\x28\x00\x10\x27\x00\x00\x02--"s, "No type code for tag 0x00280010"},
      {rowsType, "\x00\x01"s + rowsType.substr(2), "Message is not in tag/parm sequence"},
      {rowsType, rowsType.substr(0, 6) + "\xFF\xFF--", "edited.msg: Unexpected EOF"},
      {rowsVr, rowsVr.substr(0, 8) + "XX", "Unknown VR Code [XX] in message."},
  };
  for (const auto& [from, to, reason] : cases) {
    std::string bytes = original;
    // Stops the test if the fixture no longer holds the bytes to damage, as replace() would throw
    // for a position that was not found.
    ASSERT_NE(bytes.find(from), bytes.npos) << reason;
    bytes.replace(bytes.find(from), from.size(), to);
    EXPECT_EQ(openFrom(bytes), QX_ERR_MESSAGE_INFO_FILE) << reason;
    EXPECT_THAT(logLines(), HasLine(reason));
  }
  // Also cuts the file short at 0, 3, 6 and so on up to 63 bytes, the empty file included.
  for (size_t length = 0; length < 64; length += 3) {
    EXPECT_EQ(openFrom(original.substr(0, length)), QX_ERR_MESSAGE_INFO_FILE) << length;
  }
}

}  // namespace
}  // namespace quexon::test

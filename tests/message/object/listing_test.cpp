/*
 * Compares the text that QX_List_Message writes with the layout expected of it, for full, empty
 * and limited objects. Each test builds a message or file through the public calls and passes its
 * ID to listed, which goes by way of listing.txt and returns the text. Object IDs are part of the
 * expected text and start at 100, so the order in which a test opens messages and items matters.
 */
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::HasSubstr;
using testing::Not;

class Listing : public FixtureDataTest {
 protected:
  // Carriage returns are dropped so that one expected text fits whether or not the platform writes
  // them at line ends.
  static std::string listed(int32_t id) {
    QX_List_Message(id, "listing.txt");
    std::string text = readFile("listing.txt");
    std::erase(text, '\r');
    return text;
  }
};

TEST_F(Listing, ShowsEveryKindOfValue) {
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Set_Service_Command(id, "TEST_FIND", C_FIND_RQ));
  // The length in parentheses leaves out the backslashes between values: "A", "" and "B" make 2.
  setTexts(id, QX_ATT_IMAGE_TYPE, {"A", "", "B"});
  ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_MODALITY));
  ASSERT_OK(QX_Set_Value_To_NULL(addItem(id, QX_ATT_REFERENCED_IMAGE_SEQUENCE), QX_ATT_ROWS));
  ASSERT_OK(QX_Add_Private_Attribute(id, "OTHER CO", 0x0009, 0x01, QX_VR_SH));
  QX_Set_pValue_From_String(id, "OTHER CO", 0x0009, 0x01, "a\r\nb");
  // Text breaks after 50 characters, so these 60 fill one line and put 10 on a second, under a
  // single length of 60.
  setTexts(id, QX_ATT_PATIENT_ID, {std::string(60, 'x')});
  // 1048592 is 0x00100010, which the listing shows as group and element, 10,0010, without the
  // leading zeros of the group.
  setTexts(id, QX_ATT_FRAME_INCREMENT_POINTER, {"1048592"});
  ASSERT_OK(setBlocks(id, QX_ATT_PIXEL_DATA, {"abcd"}));

  EXPECT_EQ(listed(id), R"(==================================================================
MESSAGE ID: 100
     Service Supported: TEST_FIND (0003)
     Command Supported: C_FIND_RQ
MESSAGE Attributes:

0008,0008 Image Type                                         VR: CS  VM: 2-n
          (0000002) |A\<null>\B|
0008,1140 Referenced Image Sequence                          VR: SQ  VM: 1
    ==================================================================
    <Sequence: Item 101 of MESSAGE 100 (0008,1140)>
    ==================================================================
    ITEM ID: 101
    ITEM Attributes:

    0028,0010 Rows                                               VR: US  VM: 1
              (0000000) |<null>|
    ===== End of ITEM ID: 101 =====
MESSAGE ID: 100 (continued)
0009,0010 Private creator code                               VR: LO  VM: 1
          (0000008) |OTHER CO|
0009,1001 Other Label                                        VR: SH  VM: 1
          (0000004) |a\x0D\x0Ab|
0010,0020 Patient ID                                         VR: LO  VM: 1
          (0000060) |xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|
                    |xxxxxxxxxx|
0028,0009 Frame Increment Pointer                            VR: AT  VM: 1-n
          (0000004) |10,0010|
7FE0,0010 Pixel Data                                         VR: OW  VM: 1
          (0000004) |<OB, OW, OL, OD or OF data>|
===== End of MESSAGE ID: 100 =====
)");
  // An ID that is not open still produces a listing, whose one line reports the bad ID.
  EXPECT_EQ(listed(7), "Invalid message/item ID: 7\n");
}

TEST_F(Listing, ShowsAnEmptyObjectAndTheFileBlock) {
  EXPECT_EQ(listed(openEmptyMessage()),
            R"(==================================================================
MESSAGE ID: 100
     Service Supported: (Unknown Service)
     Command Supported: (null)
MESSAGE has no attributes.
===== End of MESSAGE ID: 100 =====
)");

  int32_t file = -1;
  ASSERT_OK(QX_Create_Empty_File(&file, "image.dcm"));
  uint8_t preamble[QX_PREAMBLE_SIZE] = {0x80};
  preamble[QX_PREAMBLE_SIZE - 1] = 0x0A;
  ASSERT_OK(QX_Set_File_Preamble(file, preamble));
  // One line of the preamble holds 32 bytes as 64 hex digits. Marking the first byte 80 and the
  // last 0A shows that all four lines, 128 bytes, come out in order.
  const std::string zeros(64, '0');
  const std::string indent(13, ' ');
  EXPECT_THAT(listed(file), HasSubstr("     Filename: image.dcm\n     Prefix: 80" +
                                      zeros.substr(2) + "\n" + indent + zeros + "\n" + indent +
                                      zeros + "\n" + indent + zeros.substr(2) + "0A\n"));
}

TEST_F(Listing, KeepsToItsLimits) {
  const int32_t id = openEmptyMessage();
  // With 50 characters to a line, "tail" starts the second line, which the value limit of 1 cuts
  // off.
  setTexts(id, QX_ATT_PATIENT_ID, {std::string(50, 'x') + "tail"});
  // The inner call returns item 101 and the outer one nests item 102 in it, one level beyond the
  // depth limit set below.
  addItem(addItem(id, QX_ATT_REFERENCED_IMAGE_SEQUENCE), QX_ATT_REFERENCED_IMAGE_SEQUENCE);
  ASSERT_OK(QX_Add_Private_Block(id, "OTHER CO", 0x0009));
  ASSERT_OK(QX_Set_Int_Config_Value(LIST_VALUE_LIMIT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(LIST_SQ_DEPTH_LIMIT, 1));
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_PRIVATE_ATTRIBUTES_TO_NETWORK, false));

  const std::string text = listed(id);
  EXPECT_THAT(text, HasSubstr("ITEM ID: 101"));
  for (const char* hidden : {"ITEM ID: 102", "tail", "OTHER CO"}) {
    EXPECT_THAT(text, Not(HasSubstr(hidden)));
  }
}

}  // namespace
}  // namespace quexon::test

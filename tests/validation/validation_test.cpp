/*
 * Validates messages and compares the findings, written as short texts, with the expected ones. A
 * test usually takes a sound image, spoils it in a known way and hands it to findingsOf, which
 * runs the validation and lets collect walk from the first finding to the end of the list.
 * Findings belong to the object and are fetched one after the other, so a walk must be finished
 * before the next validation of the same object.
 */
#include <cstdio>

#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;

/// A finding as "tag status", with " #value" and " in item" where they apply.
std::string finding(uint32_t tag, QXStatus status, uint32_t number = 0, int32_t item = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X ", tag);
  // A zero number or item is left out, as for a fault of the whole attribute: tag 0x00080060 with
  // number 1 gives "00080060 ", the status and " #1".
  return text + std::to_string(status) + (number ? " #" + std::to_string(number) : "") +
         (item ? " in " + std::to_string(item) : "");
}

std::vector<std::string> collect(int32_t id, QXStatus status, ValErrObj* found) {
  std::vector<std::string> findings;
  // The status and the pointer must agree: a first finding comes with a failed validation, and a
  // null pointer with one that validates.
  EXPECT_EQ(status, found ? QX_ERR_VALIDATION_FAILED : QX_VALIDATES);
  // The validation itself hands out the first finding, so the call for the next one comes only
  // after a finding is stored. Each call replaces the pointer.
  for (bool more = found; more; more = QX_Get_Next_Validate_Error(id, &found) == QX_OK) {
    // The object's own ID is turned into 0, so only findings inside items name an ID.
    findings.push_back(finding(found->tag, found->status, found->valueNumber,
                               found->msgID == id ? 0 : found->msgID));
  }
  EXPECT_EQ(QX_Get_Next_Validate_Error(id, &found), QX_END_OF_LIST);
  return findings;
}

std::vector<std::string> findingsOf(int32_t id, QX_VALIDATION_LEVEL level = QX_VALIDATE_WARNINGS) {
  ValErrObj* found = nullptr;
  const QXStatus status = QX_Validate_Message(id, &found, level);
  return collect(id, status, found);
}

class Validation : public FixtureDataTest {
 protected:
  /// A sound image, opened from its definition or given its service afterwards, as read ones are.
  static int32_t image(bool fromDefinition = true) {
    int32_t id = openEmptyMessage();
    if (fromDefinition) {
      EXPECT_OK(QX_Open_Message(&id, "STANDARD_SEC_CAPTURE", C_STORE_RQ));
    } else {
      EXPECT_OK(QX_Set_Service_Command(id, "STANDARD_SEC_CAPTURE", C_STORE_RQ));
      EXPECT_OK(QX_Add_Private_Block(id, "OTHER CO", 0x0009));
      EXPECT_OK(QX_Add_Private_Block(id, "QUEXON TEST", 0x0009));
    }
    setTexts(id, QX_ATT_SOP_CLASS_UID, {"1.2"});
    setTexts(id, QX_ATT_SOP_INSTANCE_UID, {"1.2.3"});
    // The spaces are part of the sound image: padding around a defined term must not lead to a
    // finding.
    setTexts(id, QX_ATT_MODALITY, {" OT "});
    // A NULL name is accepted here, whereas a NULL modality is a fault in the table below.
    setTexts(id, QX_ATT_PATIENT_NAME, {""});
    setTexts(id, QX_ATT_PATIENT_ID, {"7"});
    setTexts(id, QX_ATT_PATIENT_SEX, {"F"});
    setTexts(id, QX_ATT_SAMPLES_PER_PIXEL, {"1"});
    setTexts(id, QX_ATT_ROWS, {"2"});
    EXPECT_OK(setBlocks(id, QX_ATT_PIXEL_DATA, {"ab", "cd"}));
    return id;
  }

  static void set(int32_t id, uint32_t tag, const std::vector<const char*>& values) {
    // The status is ignored, since the attribute may already be there. The values are set
    // unchecked too, because many are meant to be faulty. No values and one empty text differ: for
    // the modality they lead to QX_ERR_VALUE_REQUIRED and QX_ERR_TYPE_1_IS_NULL.
    QX_Add_Standard_Attribute(id, tag);
    EXPECT_OK(QX_Set_Value_To_Empty(id, tag));
    for (const char* value : values) QX_Set_Next_Value_From_String(id, tag, value);
  }
};

TEST_F(Validation, FindsEachKindOfFault) {
  const struct {
    uint32_t tag;
    std::vector<const char*> values;
    // All findings in their order, so a sound value has an empty list and "f" for the sex has two.
    // The frame increment pointers are decimal tags: 1577059 is 0x00181063, and 1581088 is
    // 0x00182020, the second value, which is refused.
    std::vector<std::string> expected;
  } cases[] = {
      {QX_ATT_MODALITY, {"CT"}, {}},
      {QX_ATT_MODALITY, {}, {finding(QX_ATT_MODALITY, QX_ERR_VALUE_REQUIRED)}},
      {QX_ATT_MODALITY, {""}, {finding(QX_ATT_MODALITY, QX_ERR_TYPE_1_IS_NULL)}},
      {QX_ATT_MODALITY, {"MR"}, {finding(QX_ATT_MODALITY, QX_NOT_A_DEFINED_TERM, 1)}},
      {QX_ATT_PATIENT_ID, {}, {finding(QX_ATT_PATIENT_ID, QX_ERR_VALUE_REQUIRED)}},
      {QX_ATT_PATIENT_ID, {"1", "2"}, {finding(QX_ATT_PATIENT_ID, QX_ERR_TOO_MANY_VALUES)}},
      {QX_ATT_PATIENT_SEX,
       {"f"},
       {finding(QX_ATT_PATIENT_SEX, QX_ERR_INVALID_CHARACTERS, 1),
        finding(QX_ATT_PATIENT_SEX, QX_ERR_NOT_ENUMERATED_VALUE, 1)}},
      {QX_ATT_IMAGE_TYPE, {"DERIVED"}, {finding(QX_ATT_IMAGE_TYPE, QX_ERR_MORE_VALUES_NEEDED)}},
      {QX_ATT_IMAGE_TYPE,
       {"DERIVED", "DERIVED", "AXIAL", "ANYTHING"},
       {finding(QX_ATT_IMAGE_TYPE, QX_NOT_A_DEFINED_TERM, 2)}},
      {QX_ATT_SAMPLES_PER_PIXEL,
       {"0"},
       {finding(QX_ATT_SAMPLES_PER_PIXEL, QX_ERR_NOT_ENUMERATED_VALUE, 1)}},
      {QX_ATT_FRAME_INCREMENT_POINTER,
       {"1577059", "1581088"},
       {finding(QX_ATT_FRAME_INCREMENT_POINTER, QX_ERR_NOT_ENUMERATED_VALUE, 2)}},
      {QX_ATT_PLANAR_CONFIGURATION,
       {"0"},
       {finding(QX_ATT_PLANAR_CONFIGURATION, QX_ERR_ATTRIBUTE_NOT_ALLOWED)}},
      {QX_ATT_WINDOW_CENTER,
       {"40"},
       {finding(QX_ATT_WINDOW_CENTER, QX_ERR_ATTRIBUTE_NOT_IN_SERVICE)}},
  };
  // Both ways to get an image must lead to the same findings.
  for (const bool fromDefinition : {true, false}) {
    for (const auto& [tag, values, expected] : cases) {
      // A new image for each row keeps the faults of one row out of the next.
      const int32_t id = image(fromDefinition);
      set(id, tag, values);
      EXPECT_THAT(findingsOf(id), ElementsAreArray(expected)) << std::hex << tag;
    }
  }
}

TEST_F(Validation, FindsWhatIsMissingInTagOrder) {
  const int32_t id = image(false);
  set(id, QX_ATT_SAMPLES_PER_PIXEL, {"3"});
  ASSERT_OK(QX_Delete_Attribute(id, QX_ATT_PATIENT_NAME));
  ASSERT_OK(QX_Delete_Attribute(id, QX_ATT_PIXEL_DATA));
  // The planar configuration was never set. Three samples per pixel make it required, while with
  // the one sample of the sound image it is not allowed.
  EXPECT_THAT(findingsOf(id),
              ElementsAre(finding(QX_ATT_PATIENT_NAME, QX_ERR_ATTRIBUTE_REQUIRED),
                          finding(QX_ATT_PLANAR_CONFIGURATION, QX_ERR_ATTRIBUTE_REQUIRED),
                          finding(QX_ATT_PIXEL_DATA, QX_ERR_ATTRIBUTE_REQUIRED)));
  // At level 0 the same three faults are not reported, and the message validates.
  EXPECT_THAT(findingsOf(id, QX_VALIDATION_LEVEL{0}), IsEmpty());
}

TEST_F(Validation, KeepsAndLogsFindingsByLevel) {
  ASSERT_OK(QX_Set_Log_Destination(T5_MESSAGE, QX_LOG_TO_MEMORY));
  ASSERT_OK(QX_Set_String_Config_Value(NULL_TYPE3_VALIDATION, "WARN"));
  const int32_t id = image();
  set(id, QX_ATT_IMAGE_TYPE, {"ORIGINAL"});
  set(id, QX_ATT_MODALITY, {"MR"});
  // This run must come before the one at the information level, as the log has to be still empty
  // after it.
  EXPECT_THAT(findingsOf(id, QX_VALIDATE_ERRORS), IsEmpty());
  EXPECT_THAT(logLines(), IsEmpty());
  // The information level also reports conditions that could not be checked, so only two of the
  // findings are named.
  EXPECT_THAT(findingsOf(id, QX_VALIDATE_INFORMATION),
              testing::IsSupersetOf({finding(QX_ATT_SPECIFIC_CHARACTER_SET, QX_CONDITION_UNCHECKED),
                                     finding(QX_ATT_IMAGE_TYPE, QX_ERR_MORE_VALUES_NEEDED)}));
  EXPECT_THAT(logLines(), HasLine("(0008,0060) VW: [MR] Value not one of defined terms"));
}

TEST_F(Validation, DescendsIntoItemsAlsoWhenTheyAreAddedLater) {
  const int32_t id = image();
  EXPECT_THAT(findingsOf(id), IsEmpty());
  addItem(id, kSequence);
  EXPECT_THAT(findingsOf(id), IsEmpty()) << "an optional sequence may have an empty item";

  // The empty item from before stays in the sequence and still gives no finding. Once an item has
  // one attribute, its missing ones count, so this item is reported for the instance UID as well.
  const int32_t item = addItem(id, kSequence);
  set(item, QX_ATT_REFERENCED_SOP_CLASS_UID, {"1.x"});
  int32_t stranger = -1;
  ASSERT_OK(QX_Open_Item(&stranger, "STRANGER"));
  EXPECT_THAT(
      findingsOf(id),
      ElementsAre(finding(QX_ATT_REFERENCED_SOP_CLASS_UID, QX_ERR_INVALID_CHARACTERS, 1, item),
                  finding(QX_ATT_REFERENCED_SOP_INSTANCE_UID, QX_ERR_ATTRIBUTE_REQUIRED, 0, item)));
  // Replaces both items. The validation then ends with an error status instead of a list of
  // findings, so collect can't be used.
  ASSERT_OK(QX_Set_Value_From_Int(id, kSequence, stranger));
  ValErrObj* found = nullptr;
  EXPECT_EQ(QX_Validate_Message(id, &found, QX_VALIDATE_ERRORS), QX_ERR_MESSAGE_INFO_FILE);
}

TEST_F(Validation, KnowsAttributesThatWereAddedAgainOrRepeat) {
  const int32_t id = image();
  ASSERT_OK(QX_Delete_Attribute(id, QX_ATT_IMAGE_TYPE));
  set(id, QX_ATT_IMAGE_TYPE, {"DERIVED", "PRIMARY"});
  set(id, 0x60020010, {"1"});
  // Neither deleting an attribute and adding it again nor using group 6002 of the repeating
  // overlay groups may make it foreign to the service.
  EXPECT_THAT(findingsOf(id), IsEmpty());
}

TEST_F(Validation, ChecksOneAttribute) {
  const int32_t id = image(false);
  ASSERT_OK(QX_Delete_Attribute(id, QX_ATT_ROWS));
  set(id, QX_ATT_PATIENT_SEX, {"X"});
  ValErrObj* found = nullptr;
  const QXStatus status = QX_Validate_Attribute(id, QX_ATT_ROWS, &found, QX_VALIDATE_ERRORS);
  // The sex is changed to X as well, but only the attribute asked for may be reported. For the
  // deleted rows the status is QX_ERR_VALUE_REQUIRED, not the QX_ERR_ATTRIBUTE_REQUIRED that a
  // whole message gives.
  EXPECT_THAT(collect(id, status, found), ElementsAre(finding(QX_ATT_ROWS, QX_ERR_VALUE_REQUIRED)));
  EXPECT_EQ(QX_Validate_Attribute(id, 0x00220001, &found, QX_VALIDATE_ERRORS), QX_ERR_TAG);
  EXPECT_EQ(QX_Validate_File(openEmptyMessage(), &found, QX_VALIDATE_ERRORS),
            QX_ERR_MESSAGE_INFO_FILE);
  EXPECT_THAT(logLines(), HasLine("no service and command for message object."));
}

using ShippedValidation = LibraryTest;

TEST_F(ShippedValidation, FindsAFaultDeepInAReportAndStopsAtTheDepthLimit) {
  int32_t report = -1;
  ASSERT_OK(QX_Open_Message(&report, "STANDARD_BASIC_TEXT_SR", C_STORE_RQ));
  int32_t node = report;
  // Captures node by reference, so a second call goes on from the deepest item and the levels add
  // up.
  const auto deepen = [&](int levels) {
    while (levels-- > 0) {
      node = addItem(node, QX_ATT_CONTENT_SEQUENCE);
      setTexts(node, QX_ATT_RELATIONSHIP_TYPE, {"CONTAINS"});
      setTexts(node, QX_ATT_VALUE_TYPE, {"TEXT"});
    }
  };
  deepen(20);
  // Every added item lacks its text value, so there are more findings than this one; the test
  // looks for that of the deepest item.
  EXPECT_THAT(findingsOf(report),
              testing::Contains(finding(QX_ATT_TEXT_VALUE, QX_ERR_ATTRIBUTE_REQUIRED, 0, node)));
  // Makes 320 levels in all. The limit lies somewhere above 20 and is passed by then; the test
  // does not fix its exact number.
  deepen(300);
  ValErrObj* found = nullptr;
  EXPECT_EQ(QX_Validate_Message(report, &found, QX_VALIDATE_ERRORS), QX_ERR_SYSTEM);
}

}  // namespace
}  // namespace quexon::test

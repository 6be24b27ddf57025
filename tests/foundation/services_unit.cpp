/*
 * Checks how service names and UIDs are translated into each other, and how the service and item
 * tables are read from a profile. The library is initialized anew in each test, in some on a
 * services.pro written just before. A lookup leaves the entry it found behind, and that entry can
 * decide a later lookup, so the order of calls within a test matters.
 */
#include "foundation/services.h"

#include "foundation/standard_services.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

class Services : public LibraryFixture {
 protected:
  QXStatus initializeWith(std::string_view profile) {
    useData(fixtureDir());
    writeFile(configDir() / "services.pro", profile);
    return initialize();
  }
};

TEST_F(Services, AllStandardOnesAreFoundByNameAndByUid) {
  ASSERT_OK(initialize());
  ASSERT_EQ(std::size(kStandardServiceNames), 237U);
  for (const std::string_view standard : kStandardServiceNames) {
    char uid[65] = "";
    char name[QX_SERVICE_NAME_SIZE] = "";
    EXPECT_OK(QX_Get_UID_From_Quexon_Service(standard.data(), uid, sizeof uid)) << standard;
    QXI_GetSOPEntryByName("STANDARD_ECHO");  // So that the last lookup cannot help.
    EXPECT_OK(QX_Get_Quexon_Service_From_UID(uid, name, sizeof name));
    EXPECT_EQ(name, standard);
  }
}

TEST_F(Services, TheThreeTranslationsDifferInStatusAndCutting) {
  useData(fixtureDir());
  ASSERT_OK(initialize());
  constexpr const char* kEcho = "1.2.840.10008.1.1";
  char text[32] = "untouched";
  // With no room at all, a known UID is a size error while an unknown one is still reported as
  // unknown, and neither call touches the text.
  EXPECT_EQ(QX_Get_Quexon_Service(kEcho, text, 0), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_Quexon_Service("9.9", text, 0), QX_ERR_SOP_CLASS_UID);
  // STANDARD_ECHO has 13 characters, so 13 bytes leave no room for the terminating null. In the
  // same way the 17 bytes given below are one too few for the UID of 17 characters.
  EXPECT_EQ(QX_Get_Quexon_Service_From_UID(kEcho, text, 13), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_Quexon_Service_From_UID("2.25.1", text, 32), QX_ERR_SERVICE_NOT_CONFIGURED);
  EXPECT_EQ(QX_Get_Quexon_Service_From_UID(nullptr, text, 32), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Get_UID_From_Quexon_Service("STANDARD_ECHO", text, 17),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_UID_From_Quexon_Service("standard_echo", text, 32),
            QX_ERR_SERVICE_NOT_CONFIGURED);
  EXPECT_STREQ(text, "untouched");

  // This call knows 2.25.1, which the _From_UID call above does not, and it cuts where the others
  // refuse: four characters and the null fill the five bytes.
  EXPECT_EQ(QX_Get_Quexon_Service("2.25.1", text, 5), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_STREQ(text, "TEST");
  EXPECT_EQ(QX_Get_Quexon_Service("9.9", text, 32), QX_ERR_SOP_CLASS_UID);
  EXPECT_STREQ(text, "");

  EXPECT_OK(QXI_CheckServiceCommand("STANDARD_ECHO", C_CANCEL_RQ));
  EXPECT_EQ(QXI_CheckServiceCommand("STANDARD_ECHO", 2), QX_ERR_COMMAND);
  EXPECT_EQ(QXI_CheckServiceCommand("NONE", 2), QX_ERR_SERVICE_NOT_CONFIGURED);
}

TEST_F(Services, TheLastOneFoundDecidesBetweenTwoWithOneUid) {
  ASSERT_OK(
      initializeWith("[SERVICE_TABLE]\nA 1\nB 2\n[1]\nNAME A\nUID 1.2\n[2]\nNAME B\nUID 1.2"));
  EXPECT_STREQ(QXI_GetSOPEntryByUID("1.2")->name, "A");
  // Finding entry 2 by its number makes B the last one found, so the UID that gave A now gives B.
  QXI_GetSOPEntryByNumber(2);
  EXPECT_STREQ(QXI_GetSOPEntryByUID("1.2")->name, "B");
}

TEST_F(Services, AnUntidyProfileIsReadAsFarAsItMakesSense) {
  ASSERT_OK(initializeWith(R"(
[SERVICE_TABLE]
NUMBER_OF_SERVICES_SUPPORTED = 9
META = 1
NEGATIVE = -5
UNDESCRIBED = 2000000000
[ITEM_TABLE]
NUMBER_OF_ITEMS_SUPPORTED = 2
ITEM = 4
ITEM = 5
WITHDRAWN = -1
[0007]
NAME = ONLY_INCLUDED
TYPE = odd
COMMAND_1 = c_cancel_move_rq
COMMAND_2 = C_SING_RQ
[0001]
NAME = META
TYPE = meta
SOP_CLASSES_INCLUDED = 1
SOP_CLASS_1 = 7
SOP_CLASS_2 = 7
[0007]
UID = 1.7
[0009]
NAME = NOT_LISTED
[-5]
NAME = NEGATIVE
)"));
  EXPECT_THAT(QXI_GetSOPEntryByName("META")->included, ElementsAre(7));
  // Entry 7 is not in SERVICE_TABLE and is loaded only because META includes it. Its name comes
  // from the first [0007] section and its UID from the second.
  const SopObj* included = QXI_GetSOPEntryByUID("1.7");
  ASSERT_NE(included, nullptr);
  EXPECT_STREQ(included->name, "ONLY_INCLUDED");
  EXPECT_EQ(included->commandMask, 0x10U);
  EXPECT_THAT(logLines(), HasLine("Invalid type code \"odd\" in [0007] section, using BASE."));
  EXPECT_THAT(logLines(), HasLine("Invalid command (C_SING_RQ) ignored in [0007] section"));
  // NOT_LISTED has a section but no table entry, NEGATIVE has both but a number below zero, and
  // UNDESCRIBED has a number but no section.
  for (const char* name : {"NOT_LISTED", "NEGATIVE", "UNDESCRIBED", ""}) {
    EXPECT_EQ(QXI_GetSOPEntryByName(name), nullptr) << name;
  }

  // Of the two lines for ITEM the first one counts.
  EXPECT_EQ(itemNumber("ITEM"), 4);
  EXPECT_OK(QXI_CheckItemName("ITEM"));
  for (const char* name : {"item", "WITHDRAWN", "NUMBER_OF_ITEMS_SUPPORTED"}) {
    EXPECT_EQ(QXI_CheckItemName(name), QX_ERR_ITEM_NOT_CONFIGURED) << name;
  }
}

}  // namespace
}  // namespace quexon::test

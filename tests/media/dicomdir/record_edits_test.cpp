/*
 * Checks that the records of a DICOMDIR can be added, deleted, sorted, streamed and linked to an
 * MRDR without harm to the tree. The fixture reads a sample directory and keeps the IDs of its
 * records, and the tests pass these to the QX_Dir calls. The outcome is often compared as one
 * string, in which a record's lower entity follows it in parentheses; counts, statuses and log
 * lines cover what that string leaves out. The IDs are taken once, before any edit, so a test can
 * go on naming a record by its old index after the sequence has changed.
 */
#include "support/directories.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kNext = QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD;
constexpr uint32_t kLower = QX_ATT_OFFSET_OF_REFERENCED_LOWER_LEVEL_DIRECTORY_ENTITY;
constexpr uint32_t kRecords = QX_ATT_DIRECTORY_RECORD_SEQUENCE;

class RecordEdits : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    directory = createDicomdir();
    ASSERT_OK(readInto(directory, sampleDirectory(false)));
    records = itemsOf(directory, kRecords);
    root = rootEntityOf(directory);
  }

  /// The tree, which must survive being written and read.
  std::string tree() const {
    // The comparison with the file comes first, so that links which are right in memory but wrong
    // once written as offsets fail in every test that asks for the tree.
    writeFile("DICOMDIR", written(directory));
    EXPECT_EQ(treeOfFile("DICOMDIR"), treeInMemory(directory));
    return treeInMemory(directory);
  }

  uint32_t count() const {
    uint32_t all = 0;
    EXPECT_OK(QX_Dir_Root_Count(directory, &all));
    return all;
  }

  // Indexes into records, in the order of the sample's sequence: a record, then its whole lower
  // entity, then its next sibling.
  enum { kPatientA, kStudy, kSeries, kImage1, kImage2, kPatientB, kPatientC };
  int32_t directory = -1;
  int32_t root = 0;
  std::vector<int32_t> records;
};

// Covers the first record of a chain (image 1), one in the middle (patient b), the only one left
// (image 2) and the last (patient c). Patient d must then follow patient a, the new end of the
// root's chain.
TEST_F(RecordEdits, DeleteAtEveryPlaceOfAChain) {
  ASSERT_EQ(tree(), kSampleTree);
  ASSERT_OK(QX_Dir_Delete_Record(directory, records[kImage1]));
  ASSERT_OK(QX_Dir_Delete_Record(directory, records[kPatientB]));
  EXPECT_EQ(tree(), "PATIENT a(STUDY s(SERIES 1(IMAGE 2)))PATIENT c");
  ASSERT_OK(QX_Dir_Delete_Record(directory, records[kImage2]));
  ASSERT_OK(QX_Dir_Delete_Record(directory, records[kPatientC]));
  addRecord(directory, 0, root, "PATIENT", "d");
  EXPECT_EQ(tree(), "PATIENT a(STUDY s(SERIES 1))PATIENT d");
  EXPECT_EQ(count(), 4U);

  ASSERT_OK(QX_Dir_Delete_Referenced_Entity(directory, records[kPatientA]));
  EXPECT_FALSE(isOpen(records[kSeries]));
  for (const int32_t patient : itemsOf(directory, kRecords)) {
    ASSERT_OK(QX_Dir_Delete_Record(directory, patient));
  }
  EXPECT_EQ(tree(), "");
  EXPECT_EQ(count(), 0U);
  EXPECT_EQ(textOf(directory, kRecords), "<4071>");
}

TEST_F(RecordEdits, AMisplacedRecordIsReportedButAdded) {
  int32_t entity = 0;
  int32_t record = 0;
  EXPECT_EQ(QX_Dir_Add_Entity(directory, records[kStudy], "DIR_REC_SERIES", &entity, &record),
            QX_ERR_ENTITY_EXISTS);
  EXPECT_EQ(record, records[kSeries]);
  EXPECT_EQ(QX_Dir_Add_Entity(directory, records[kImage1], "DIR_REC_STUDY", &entity, &record),
            QX_ERR_LOWER_RECORD_TYPE);
  EXPECT_THAT(logLines(),
              HasLine("DIR_REC_STUDY is NOT a valid lower-level record type for IMAGE"));
  setTexts(records[kImage1], QX_ATT_DIRECTORY_RECORD_TYPE, {"FOO"});
  EXPECT_EQ(QX_Dir_Add_Record(directory, entity, "DIR_REC_PRIVATE", &record), QX_ERR_RECORD_TYPE);
  // Both errors came with a record added all the same: the sample's 7, the STUDY below the image
  // and the PRIVATE beside it make 9.
  EXPECT_EQ(count(), 9U);
}

TEST_F(RecordEdits, ARefusedChangeLeavesEverythingAlone) {
  int32_t entity = 0;
  int32_t record = 0;
  const int32_t other = createDicomdir();
  const int32_t message = openEmptyMessage();
  EXPECT_EQ(QX_Dir_Add_Entity(other, records[kPatientB], "DIR_REC_STUDY", &entity, &record),
            QX_ERR_ITEM_ID);
  // A patient of the root has no parent record: it is added to the root entity.
  for (const int32_t noRecord : {0, directory}) {
    EXPECT_EQ(QX_Dir_Add_Entity(directory, noRecord, "DIR_REC_PATIENT", &entity, &record),
              QX_ERR_ITEM_ID);
  }
  EXPECT_EQ(QX_Dir_Delete_Record(other, records[kPatientB]), QX_ERR_SYSTEM);
  EXPECT_EQ(QX_Dir_Reference_MRDR(directory, records[kImage1], message), QX_ERR_MRDR_ID);
  EXPECT_EQ(QX_Dir_Reference_MRDR(directory, records[kImage1], records[kImage2]), QX_ERR_MRDR_ID);
  // This item type has no place for the links.
  EXPECT_EQ(QX_Dir_Add_Entity(directory, records[kPatientB], "REF_SOP", &entity, &record),
            QX_ERR_SYSTEM);
  EXPECT_EQ(tree(), kSampleTree);

  // The assignment yields entity itself, where addRecord leaves the new entity for the
  // QX_Dir_Add_Record call below.
  addRecord(directory, records[kPatientB], entity = 0, "STUDY", "t");
  ASSERT_OK(QX_Set_Value_To_Empty(records[kPatientB], QX_ATT_DIRECTORY_RECORD_TYPE));
  EXPECT_EQ(QX_Dir_Add_Record(directory, entity, "DIR_REC_STUDY", &record), QX_ERR_DICOMDIR_ITEM);
  EXPECT_THAT(treeInMemory(directory), testing::HasSubstr("(STUDY t)PATIENT c"));
}

TEST_F(RecordEdits, LinksInACircleEndEveryWalk) {
  // Image 2 leads back first to image 1 as its next sibling, then to the study above it as its
  // lower entity. Both circles lie below patient a, so deleting that patient has to walk them. The
  // link is set back to 0 after each, so that only one circle exists at a time.
  for (const auto& [from, link, to] :
       {std::tuple{kImage2, kNext, kImage1}, {kImage2, kLower, kStudy}}) {
    ASSERT_OK(QX_Set_Value_From_Int(records[from], link, records[to]));
    EXPECT_EQ(QX_Dir_Sort(directory), QX_ERR_SYSTEM);
    EXPECT_EQ(QX_Dir_Delete_Record(directory, records[kPatientA]), QX_ERR_SYSTEM);
    ASSERT_OK(QX_Set_Value_From_Int(records[from], link, 0));
  }
  EXPECT_EQ(tree(), kSampleTree);
}

TEST_F(RecordEdits, AnMrdrLivesAsLongAsItsReferences) {
  int32_t mrdr = 0;
  ASSERT_OK(QX_Dir_Open_MRDR(directory, records[kImage1], "DIR_REC_MRDR", &mrdr));
  setTexts(mrdr, QX_ATT_DIRECTORY_RECORD_TYPE, {"MRDR"});
  ASSERT_OK(QX_Dir_Reference_MRDR(directory, records[kImage1], mrdr)) << "changes nothing";
  ASSERT_OK(QX_Dir_Reference_MRDR(directory, records[kImage2], mrdr));
  EXPECT_EQ(textOf(mrdr, QX_ATT_NUMBER_OF_REFERENCES), "2");
  ASSERT_OK(QX_Dir_Sort(directory));
  EXPECT_EQ(itemsOf(directory, kRecords).back(), mrdr);
  EXPECT_EQ(tree(), kSampleTree);

  ASSERT_OK(QX_Dir_Remove_Ref_MRDR(directory, records[kImage1]));
  EXPECT_EQ(QX_Dir_Remove_Ref_MRDR(directory, records[kImage1]), QX_ERR_DICOMDIR_ITEM);
  EXPECT_EQ(textOf(mrdr, QX_ATT_NUMBER_OF_REFERENCES), "1");
  // Image 2 holds the last reference and goes with its study, which takes the count from 1 to 0
  // and closes the MRDR.
  ASSERT_OK(QX_Dir_Delete_Record(directory, records[kStudy]));
  EXPECT_FALSE(isOpen(mrdr));
}

TEST_F(RecordEdits, SortGoesByTypeThenByKeysAndIsStable) {
  // Case does not count: alpha comes before Zeta, though Z has the lower character code.
  setTexts(records[kPatientA], QX_ATT_PATIENT_NAME, {"Zeta"});
  setTexts(records[kPatientC], QX_ATT_PATIENT_NAME, {"alpha"});
  int32_t entity = 0;
  const int32_t series = records[kSeries];
  ASSERT_OK(QX_Dir_Delete_Referenced_Entity(directory, series));
  // Instance numbers compare by value, so 9 precedes 10; 9 and +9 are equal and keep the order in
  // which they were added; the image without a number follows the numbered ones.
  const std::pair<const char*, const char*> added[] = {
      {"PRIVATE", ""}, {"SR DOCUMENT", "2"}, {"IMAGE", ""},   {"IMAGE", "10"},
      {"IMAGE", "9"},  {"SR DOCUMENT", "1"}, {"IMAGE", "+9"}, {"PRESENTATION", "1"}};
  for (const auto& [type, label] : added) addRecord(directory, series, entity, type, label);

  ASSERT_OK(QX_Dir_Sort(directory));
  EXPECT_EQ(tree(),
            "PATIENT cPATIENT a(STUDY s(SERIES 1(IMAGE 9IMAGE +9IMAGE 10IMAGE PRESENTATION 1"
            "SR DOCUMENT 1SR DOCUMENT 2PRIVATE )))PATIENT b");
  const std::vector<int32_t> sorted = itemsOf(directory, kRecords);
  EXPECT_THAT((std::vector{sorted[0], sorted[3], sorted.back()}),
              ElementsAre(records[kPatientC], series, records[kPatientB]));

  // Index 4 is now the image numbered 9, after patient c, patient a, the study and the series.
  QX_Set_Value_From_String(sorted[4], QX_ATT_INSTANCE_NUMBER, "x");
  EXPECT_EQ(QX_Dir_Sort(directory), QX_ERR_VALUE_INCOMPATIBLE);
  EXPECT_THAT(logLines(), HasLine("for tag 0x200013"));
}

TEST_F(RecordEdits, AStreamedRecordKeepsItsKeys) {
  const std::string before = written(directory);
  // Patient a comes twice, so a record that has been streamed already must be accepted again.
  for (const int32_t record : {records[kPatientA], records[kPatientA], records[kImage2]}) {
    ASSERT_OK(QX_Dir_Stream_Directory_Record(directory, record));
  }
  EXPECT_EQ(written(directory), before);
  EXPECT_EQ(tree(), kSampleTree);
  EXPECT_EQ(QX_Dir_Stream_Directory_Record(directory, openEmptyItem()), QX_ERR_ITEM_ID);
}

}  // namespace
}  // namespace quexon::test

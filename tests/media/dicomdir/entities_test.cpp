// Reading, walking and writing a DICOMDIR that is held in memory.
#include "support/directories.h"
#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

constexpr uint32_t kNext = QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD;
constexpr uint32_t kRecords = QX_ATT_DIRECTORY_RECORD_SEQUENCE;

/// Links are the numbers of records, from 1; 0 is none. Types have 12 characters.
struct Record {
  int next;
  int lower;
  // `directoryFile` computes offsets from one common record size, so a type of another length
  // would shift the links that follow it.
  std::string type = "IMAGE       ";
};

const std::vector<Record> kTree = {{5, 2, "PATIENT     "},
                                   {0, 3, "STUDY       "},
                                   {4, 0, "SR DOCUMENT "},
                                   {0, 0},
                                   {0, 0, "PATIENT     "}};

/// Each record has its number as its Patient ID, and `tail` after that.
std::string directoryFile(const std::vector<Record>& records, bool isExplicit = true,
                          const std::string& tail = "") {
  const auto vr = [&](const char* name) { return isExplicit ? name : ""; };
  // `offsetOf` is a parameter so that the same code can first measure a record with plain `u32`
  // and then write it with real offsets. Adding 100000 gives each Patient ID six digits, so the
  // number does not change the size.
  const auto encode = [&](const Record& record, int number, auto offsetOf) {
    return delimitedItem(element(kNext, vr("UL"), offsetOf(record.next)) +
                         element(0x00041420, vr("UL"), offsetOf(record.lower)) +
                         element(QX_ATT_DIRECTORY_RECORD_TYPE, vr("CS"), record.type) +
                         element(QX_ATT_PATIENT_ID, vr("LO"), std::to_string(100000 + number)) +
                         tail);
  };
  const std::string start = fileHeader(isExplicit ? kExplicitUid : kImplicitUid);
  // The two offset elements before the sequence take 12 bytes each in either encoding, hence 24.
  // The length of the sequence header depends on the encoding, so it is measured.
  const size_t first = start.size() + 24 + header(kRecords, vr("SQ"), 0).size();
  const size_t size = encode({}, 0, u32).size();
  const auto offsetOf = [&](int number) {
    return u32(number == 0 ? 0 : first + (number - 1) * size);
  };
  std::string items;
  int number = 0;
  for (const Record& record : records) items += encode(record, ++number, offsetOf);
  return start + element(0x00041200, vr("UL"), offsetOf(number != 0)) +
         element(0x00041202, vr("UL"), offsetOf(number)) + delimited(kRecords, vr("SQ"), items);
}

class Dicomdir : public LibraryTest {
 protected:
  static int32_t read(const std::string& file, QXStatus expected = QX_OK) {
    const int32_t id = createDicomdir();
    EXPECT_EQ(readInto(id, file, {34}), expected);
    return id;
  }

  /// The records as "1:PATIENT(2:STUDY) 3:PATIENT".
  static std::string outline(int32_t directory, int32_t parent = 0) {
    int32_t entity = 0, record = 0;
    const char* name = nullptr;
    int isLast = 0;
    // Parent 0 asks for the root. A record with nothing below it must still give QX_OK and leave
    // `record` at 0, which ends the recursion.
    EXPECT_OK(parent == 0
                  ? QX_Dir_Root_Entity(directory, &entity, &record, &name, &isLast)
                  : QX_Dir_Next_Entity(directory, parent, &entity, &record, &name, &isLast));
    std::string text;
    // `EXPECT_OK` does not leave the function, so the check for failures keeps a broken list from
    // looping on. It also sees failures from earlier in the test, after which the outline stays
    // empty.
    while (record != 0 && !HasFailure()) {
      const std::string below = outline(directory, record);
      // Patient ID 100003 gives "3": only the last digit is taken, so the outline suits up to nine
      // records. `isLast` must be read here, before the next call overwrites it.
      text += textOf(record, QX_ATT_PATIENT_ID).substr(5) + ":" + std::string(trimmed(name)) +
              (below.empty() ? "" : "(" + below + ")") + (isLast ? "" : " ");
      EXPECT_OK(QX_Dir_Next_Record(directory, entity, &record, &name, &isLast));
    }
    return text;
  }

  static uint32_t recordCount(int32_t directory) {
    uint32_t count = 0;
    EXPECT_OK(QX_Dir_Root_Count(directory, &count));
    return count;
  }

  const std::string kOutline = "1:PATIENT(2:STUDY(3:SR_DOCUMENT 4:IMAGE)) 5:PATIENT";

 private:
  static std::string_view trimmed(std::string_view name) {
    EXPECT_TRUE(name.starts_with("DIR_REC_"));
    // In "DIR_REC_STUDY" the last character that is no underscore is at 12, so 12 - 7 = 5
    // characters are taken. Underscores inside a name, as in SR_DOCUMENT, stay.
    return name.substr(8, name.find_last_not_of('_') - 7);
  }
};

TEST_F(Dicomdir, IsWalkedAndCounted) {
  const int32_t id = read(directoryFile(kTree));
  EXPECT_EQ(outline(id), kOutline);
  EXPECT_EQ(recordCount(id), 5U);

  int32_t root = 0, record = 0;
  const char* name = nullptr;
  int isLast = 0;
  uint32_t count = 0;
  ASSERT_OK(QX_Dir_Root_Entity(id, &root, &record, &name, &isLast));
  EXPECT_EQ(root, 101) << "the empty directory had entity 100";
  EXPECT_OK(QX_Dir_Entity_Count(id, root, &count));
  // Only records 1 and 5, which are directly in the root entity, whereas `recordCount` sees all
  // levels.
  EXPECT_EQ(count, 2U);
  EXPECT_OK(QX_Dir_Item_Count(id, record, &count));
  // Record 1 counts itself and the three below it.
  EXPECT_EQ(count, 4U);
  // Entities are numbered in a row here: 101 holds the patients, 102 the study, and 103 records 3
  // and 4.
  EXPECT_OK(QX_Dir_First_Record(id, root + 2, &record, &name, &isLast));
  EXPECT_STREQ(name, "DIR_REC_SR_DOCUMENT");
  EXPECT_EQ(QX_Dir_First_Record(id, 99, &record, &name, &isLast), QX_ERR_ENTITY_ID);
  EXPECT_EQ(QX_Dir_Root_Count(createEmptyFile(), &count), QX_ERR_DICOMDIR_ID);
}

TEST_F(Dicomdir, IsWrittenWithNewOffsetsAndItsOwnUids) {
  const int32_t id = read(directoryFile(kTree));
  // The longer study record moves records 3 to 5, so offsets taken over from the file that was
  // read would no longer fit.
  setTexts(itemsOf(id, kRecords).at(1), QX_ATT_STUDY_DESCRIPTION, {"moves all that follows"});
  for (const bool undefinedLengths : {true, false}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ_IN_DICOMDIR, undefinedLengths));
    EXPECT_EQ(outline(read(written(id, 128))), kOutline);
  }
  EXPECT_EQ(textOf(id, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID), "1.2.840.10008.1.3.10");
  const std::string uid = textOf(id, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID);
  EXPECT_EQ(uid.size(), 64U);
  EXPECT_THAT(logLines(), testing::IsEmpty()) << uid;

  // In memory a link holds the ID of an item, not an offset. This item is not in the record
  // sequence, so there is no offset to write for it and writing must fail.
  ASSERT_OK(QX_Set_Value_From_Int(itemsOf(id, kRecords).at(4), kNext, openEmptyItem()));
  MemorySink sink;
  EXPECT_EQ(QX_Write_File(id, 0, &sink, MemorySink::writeFile), QX_ERR_ITEM_ID);
  EXPECT_FALSE(sink.isComplete);
}

TEST_F(Dicomdir, StartsAfreshWithEachReadingAndWhenEmptied) {
  const int32_t id = read(directoryFile(kTree));
  const int32_t oldRecord = itemsOf(id, kRecords).at(0);
  ASSERT_OK(readInto(id, directoryFile({{0, 0}})));
  EXPECT_EQ(outline(id), "1:IMAGE");
  EXPECT_EQ(recordCount(id), 1U);
  EXPECT_FALSE(isOpen(oldRecord));

  MemorySource source(directoryFile(kTree));
  uint32_t offset = 0;
  // Reading stops before the record sequence, so a tree that still showed would be left from the
  // reading before.
  ASSERT_OK(QX_Open_File_Upto_Tag(testApplication(), id, &source, kRecords - 1, &offset,
                                  MemorySource::readFile));
  EXPECT_EQ(outline(id), "");

  ASSERT_OK(readInto(id, directoryFile(kTree)));
  ASSERT_OK(QX_Empty_File(id));
  EXPECT_EQ(recordCount(id), 0U);
  setTexts(id, QX_ATT_TRANSFER_SYNTAX_UID, {kExplicitUid});
  EXPECT_EQ(outline(read(written(id))), "");
}

TEST_F(Dicomdir, GivesEachEntityItsOwnIdAlsoBeyondTheCounter) {
  // The counter gives IDs up to 31000: more entities take IDs above, also after emptying.
  const int32_t id = createDicomdir();
  // Each patient gets one study entity, so with IDs from about 100 on, both rounds pass 31000: 100
  // + 30905 is already 31005.
  for (const uint32_t kPatients : {30905U, 30910U}) {
    ASSERT_OK(QX_Empty_File(id));
    const int32_t root = rootEntityOf(id);
    for (uint32_t added = 0; added < kPatients; ++added) {
      int32_t patient = 0, entity = 0, study = 0;
      ASSERT_OK(QX_Dir_Add_Record(id, root, "DIR_REC_PATIENT", &patient));
      ASSERT_OK(QX_Set_Value_From_String(patient, QX_ATT_DIRECTORY_RECORD_TYPE, "PATIENT"));
      ASSERT_OK(QX_Dir_Add_Entity(id, patient, "DIR_REC_STUDY", &entity, &study));
      ASSERT_NE(entity, root);
    }
    uint32_t count = 0;
    ASSERT_OK(QX_Dir_Entity_Count(id, root, &count));
    EXPECT_EQ(count, kPatients);
    EXPECT_EQ(recordCount(id), 2 * kPatients);
  }
}

TEST_F(Dicomdir, RefusesLinksThatFormNoTree) {
  // Link 3 points just past record 2, the last one.
  read(directoryFile({{3, 0}, {0, 0}}), QX_ERR_RECORD_OFFSET);
  EXPECT_THAT(logLines(), HasLine("Invalid Directory Record Offset"));

  // The second record either follows itself or has its own parent below it. The records can still
  // be reached after the refusal, and counting must end with an error instead of running on.
  for (const Record& second : {Record{2, 0}, Record{0, 1}}) {
    const int32_t id = read(directoryFile({{0, 2}, second}), QX_ERR_SYSTEM);
    uint32_t count = 0;
    EXPECT_EQ(QX_Dir_Item_Count(id, itemsOf(id, kRecords).at(0), &count), QX_ERR_SYSTEM);
  }
  EXPECT_THAT(logLines(), HasLine("Circular reference in DICOMDIR!"));

  // A chain of 300 levels without any loop is refused too, so depth itself is limited.
  std::vector<Record> deep;
  for (int number = 1; number < 300; ++number) deep.push_back({0, number + 1});
  deep.push_back({0, 0});
  read(directoryFile(deep), QX_ERR_SYSTEM);
}

TEST_F(Dicomdir, NeverTakesAStrayOffsetForAnotherObject) {
  // Every offset of the file is then also the ID of an item.
  while (openEmptyItem() < 1000) {
  }
  const std::string file = directoryFile(kTree);
  // After this failure a link may still hold a file offset. That number is also the ID of an
  // unrelated item, and following it must fail rather than reach that item.
  const int32_t id = read(file.substr(0, file.size() - 100), QX_ERR_INVALID_VALUE);
  EXPECT_EQ(recordCount(id), 1U);
  int32_t entity = 0, record = 0;
  const char* name = nullptr;
  int isLast = 0;
  EXPECT_EQ(QX_Dir_Next_Entity(id, itemsOf(id, kRecords).at(0), &entity, &record, &name, &isLast),
            QX_ERR_ITEM_ID);
}

TEST_F(Dicomdir, KeepsRecordsAsBytesUntilTheyAreNeeded) {
  for (const bool isExplicit : {true, false}) {
    const std::string icon =
        delimited(QX_ATT_ICON_IMAGE_SEQUENCE, isExplicit ? "SQ" : "",
                  delimitedItem(element(QX_ATT_ROWS, isExplicit ? "US" : "", u16(7))));
    const std::string file = directoryFile(kTree, isExplicit, icon);
    ASSERT_OK(QX_Set_Bool_Config_Value(DICOMDIR_STREAM_STORAGE, 0));
    const std::string record = encoded(itemsOf(read(file), kRecords).at(2));

    ASSERT_OK(QX_Set_Bool_Config_Value(DICOMDIR_STREAM_STORAGE, 1));
    const int32_t id = read(file);
    // IDs are given in a row: the directory has `id` and its five records the next five. Decoded
    // icons would have taken five more. Nothing may open an item between the reading and this
    // line.
    EXPECT_EQ(openEmptyItem(), id + 6) << "the icons have no items yet";
    EXPECT_EQ(outline(read(written(id))), kOutline);
    // Leaves out the two link elements of 12 bytes each, since they hold item IDs, which differ
    // between the two readings.
    EXPECT_EQ(encoded(itemsOf(id, kRecords).at(2)).substr(24), record.substr(24));

    setTexts(id, QX_ATT_TRANSFER_SYNTAX_UID, {kBigEndianUid});
    MemorySink sink;
    EXPECT_NE(QX_Write_File(id, 0, &sink, MemorySink::writeFile), QX_OK);
    EXPECT_THAT(logLines(), HasLine("Transfer syntax of saved data does not match"));
  }
}

TEST_F(Dicomdir, ARecordThatCannotBeDecodedStaysAsItWas) {
  ASSERT_OK(QX_Set_Bool_Config_Value(DICOMDIR_STREAM_STORAGE, 1));
  // A number of invalid length, which the shipped profile keeps, is refused by the default.
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 0));
  // FD values take 8 bytes each, so these 4 are invalid. The reading still succeeds, as the record
  // is not decoded yet.
  const int32_t id =
      read(directoryFile({{0, 0}}, true, element(QX_ATT_DIFFUSION_B_VALUE, "FD", "abcd")));
  const std::string before = written(id);
  // The first access decodes the record and fails; `textOf` then shows the status in angle
  // brackets. The stored bytes must survive that, so both writings agree.
  EXPECT_EQ(textOf(itemsOf(id, kRecords).at(0), QX_ATT_PATIENT_ID), "<4035>");
  EXPECT_EQ(written(id), before);
}

}  // namespace
}  // namespace quexon::test

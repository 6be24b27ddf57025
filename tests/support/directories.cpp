/*
 * Builds DICOMDIR contents for tests and turns them into one line of text, so that whole trees
 * compare as strings. The same notation comes from two ways of reading, the directory calls and
 * the directory handler, and treeOfFile expects both to agree on one file. Records are added from
 * the top down, as each needs the id of its parent.
 */
#include "support/directories.h"

#include <algorithm>

#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

// Types not named here, such as IMAGE, are labelled by their instance number.
uint32_t labelTagOf(const std::string& type) {
  if (type == "PATIENT") return QX_ATT_PATIENT_ID;
  if (type == "STUDY") return QX_ATT_STUDY_ID;
  return type == "SERIES" ? QX_ATT_SERIES_NUMBER : QX_ATT_INSTANCE_NUMBER;
}

// Gives for example "SERIES 1(IMAGE 1IMAGE 2)": siblings follow each other without a separator. A
// text that begins with '<' is not used as a label.
std::string described(int32_t record, const std::string& below) {
  const std::string type = textOf(record, QX_ATT_DIRECTORY_RECORD_TYPE);
  const std::string label = textOf(record, labelTagOf(type));
  return type + " " + (label.starts_with('<') ? "" : label) +
         (below.empty() ? "" : "(" + below + ")");
}

// Parent 0 stands for the root. Each record's subtree is described before the walk moves on to its
// sibling.
std::string chainBelow(int32_t directory, int32_t parent) {
  int32_t entity = 0;
  int32_t record = 0;
  const char* name = nullptr;
  int isLast = 0;
  EXPECT_OK(parent == 0 ? QX_Dir_Root_Entity(directory, &entity, &record, &name, &isLast)
                        : QX_Dir_Next_Entity(directory, parent, &entity, &record, &name, &isLast));
  std::string text;
  uint32_t count = 0;
  // Stops at the first failure, since a call that fails might leave record as it was and the loop
  // would not end.
  for (; record != 0 && !testing::Test::HasFailure(); ++count) {
    // Kept because the next call overwrites isLast. The flag has to agree with whether another
    // record follows.
    const bool wasLast = isLast != 0;
    text += described(record, chainBelow(directory, record));
    EXPECT_OK(QX_Dir_Next_Record(directory, entity, &record, &name, &isLast));
    EXPECT_EQ(record == 0, wasLast);
  }
  // Without an entity there is nothing below and no count to compare.
  if (uint32_t counted = 0; entity != 0) {
    EXPECT_OK(QX_Dir_Entity_Count(directory, entity, &counted));
    EXPECT_EQ(counted, count);
  }
  return text;
}

}  // namespace

std::string treeInMemory(int32_t directory) { return chainBelow(directory, 0); }

// Takes a record or, for the whole tree, the id of the opened file, as treeOfFile does.
std::string treeOfHandler(int32_t parent) {
  std::string text;
  int32_t record = 0;
  EXPECT_OK(QX_DDH_Get_First_Lower_Record(parent, &record));
  while (record != 0) {
    text += described(record, treeOfHandler(record));
    EXPECT_OK(QX_DDH_Get_Next_Record(record, &record));
  }
  return text;
}

std::string treeOfFile(const std::string& path) {
  int32_t inMemory = createDicomdir();
  int32_t handled = -1;
  EXPECT_OK(readInto(inMemory, readFile(path)));
  EXPECT_OK(QX_DDH_Open(path.c_str(), &handled));
  const std::string tree = treeInMemory(inMemory);
  EXPECT_EQ(treeOfHandler(handled), tree);
  QX_Free_File(&inMemory);
  QX_Free_File(&handled);
  return tree;
}

int32_t addHandlerRecord(int32_t parent, const std::string& type, const std::string& label) {
  int32_t record = 0;
  EXPECT_OK(QX_DDH_Add_Record(parent, type.c_str(), &record));
  setTexts(record, labelTagOf(type), {label});
  return record;
}

// With entity 0 the first record creates the entity and stores its id in the caller's variable;
// siblings passed the same variable join it.
int32_t addRecord(int32_t directory, int32_t parent, int32_t& entity, const std::string& type,
                  const std::string& label) {
  std::string name = "DIR_REC_" + type;
  // The item name has underscores where the type has spaces; the attribute below keeps the spaces.
  std::replace(name.begin(), name.end(), ' ', '_');
  int32_t record = 0;
  EXPECT_OK(entity == 0 ? QX_Dir_Add_Entity(directory, parent, name.c_str(), &entity, &record)
                        : QX_Dir_Add_Record(directory, entity, name.c_str(), &record));
  setTexts(record, QX_ATT_DIRECTORY_RECORD_TYPE, {type});
  // 65535 is 0xFFFF, the value of a record in use.
  setTexts(record, QX_ATT_RECORD_IN_USE_FLAG, {"65535"});
  if (!label.empty()) setTexts(record, labelTagOf(type), {label});
  return record;
}

int32_t rootEntityOf(int32_t directory) {
  int32_t entity = 0;
  int32_t record = 0;
  const char* name = nullptr;
  int isLast = 0;
  EXPECT_OK(QX_Dir_Root_Entity(directory, &entity, &record, &name, &isLast));
  return entity;
}

// Positions count from 0: {0, 2} leads to the first record and then to the third one below it. An
// empty path gives the directory itself.
int32_t handlerRecordAt(int32_t directory, const std::vector<int>& path) {
  int32_t record = directory;
  for (int position : path) {
    EXPECT_OK(QX_DDH_Get_First_Lower_Record(record, &record));
    while (position-- > 0) EXPECT_OK(QX_DDH_Get_Next_Record(record, &record));
  }
  return record;
}

// The tree reads "PATIENT a(STUDY s(SERIES 1(IMAGE 1IMAGE 2)))PATIENT bPATIENT c".
std::string sampleDirectory(bool withUndefinedLengths) {
  int32_t directory = createDicomdir();
  int32_t root = rootEntityOf(directory);
  // One variable for each level, 0 until the first record there creates its entity.
  int32_t studies = 0;
  int32_t series = 0;
  int32_t images = 0;
  const int32_t patient = addRecord(directory, 0, root, "PATIENT", "a");
  const int32_t study = addRecord(directory, patient, studies, "STUDY", "s");
  const int32_t oneSeries = addRecord(directory, study, series, "SERIES", "1");
  for (const char* number : {"1", "2"}) addRecord(directory, oneSeries, images, "IMAGE", number);
  for (const char* id : {"b", "c"}) addRecord(directory, 0, root, "PATIENT", id);
  setTexts(directory, QX_ATT_FILE_SET_ID, {"SAMPLE"});
  setTexts(directory, QX_ATT_FILE_SET_CONSISTENCY_FLAG, {"0"});
  setTexts(directory, QX_ATT_TRANSFER_SYNTAX_UID, {kExplicitUid});
  // Has to be set before the directory is written, as it decides how the sequences are encoded.
  EXPECT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ_IN_DICOMDIR, withUndefinedLengths));
  std::string bytes = written(directory);
  QX_Free_File(&directory);
  return bytes;
}

}  // namespace quexon::test

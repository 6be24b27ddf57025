/*
 * Tests the editing of a DICOMDIR on disk through a handler that can read records when they are
 * asked for and writes changes at an update. The `Handler` fixture writes a sample file, with
 * defined or undefined lengths, and opens it. Its tests reach records by path, change or walk
 * them, and often compare the tree in the handler with the one read back from the file. Damaged
 * files are made by patching or cutting the sample. The last test copies values between objects
 * and needs no directory.
 */
#include <functional>

#include "support/directories.h"
#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

constexpr char kPath[] = "DICOMDIR";
constexpr uint32_t kNext = QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD;
constexpr uint32_t kLower = QX_ATT_OFFSET_OF_REFERENCED_LOWER_LEVEL_DIRECTORY_ENTITY;

/// The parameter says whether sequence and items have undefined length.
class Handler : public LibraryTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    sample = sampleDirectory(GetParam());
    ASSERT_OK(open(sample));
  }

  QXStatus open(const std::string& bytes) {
    // The old handler is freed before its file is replaced under it.
    QX_Free_File(&directory);
    writeFile(kPath, bytes);
    return QX_DDH_Open(kPath, &directory);
  }

  int32_t at(const std::vector<int>& path) const { return handlerRecordAt(directory, path); }

  /// Updates; the file must then have the tree that the handler shows.
  std::string updated() const {
    EXPECT_OK(QX_DDH_Update(directory));
    const std::string tree = treeOfFile(kPath);
    EXPECT_EQ(treeOfHandler(directory), tree);
    return tree;
  }

  using Visit = std::function<QX_TRAVERSAL(int32_t)>;

  /// The first letters of the types visited, and then the status.
  std::string traverse(const Visit& visit) const {
    struct Walk {
      const Visit& visit;
      std::string seen;
      static QX_TRAVERSAL QX_CALL step(int32_t record, void* self) {
        auto& walk = *static_cast<Walk*>(self);
        // The type is read before `visit`, as the callback may free the record.
        walk.seen += textOf(record, QX_ATT_DIRECTORY_RECORD_TYPE).substr(0, 2) + " ";
        return walk.visit(record);
      }
    } walk{visit, ""};
    const QXStatus status = QX_DDH_Traverse_Records(directory, &walk, Walk::step);
    return walk.seen + std::to_string(status);
  }

  /// The sample with the link of its n-th record changed.
  std::string withLink(int n, uint32_t link, size_t target) const {
    std::string bytes = sample;
    // Searches from the start of record `n`, skips the 8 bytes of tag, VR and length, and
    // overwrites the 4 bytes of the value. The file keeps its size, so the other offsets still
    // hold.
    return bytes.replace(bytes.find(header(link, "UL", 4), offsetOf(n)) + 8, 4, u32(target));
  }

  size_t offsetOf(int n) const {
    size_t offset = 0;
    // Counts item tags, so `n` = 0 searches once and gives the first record. In the sample 0 is
    // patient a, 1 the study, 2 the series, 3 and 4 the images, 5 and 6 patients b and c.
    do offset = sample.find(u16(0xFFFE) + u16(0xE000), offset + 1);
    while (n-- > 0);
    return offset;
  }

  std::string sample;
  int32_t directory = -1;
};

INSTANTIATE_TEST_SUITE_P(Lengths, Handler, testing::Bool());

QX_RECORD_TYPE typeOf(int32_t record) {
  QX_RECORD_TYPE type{};
  QX_DDH_Get_Record_Type(record, &type);
  return type;
}

TEST_P(Handler, AddsAndDeletesInPlace) {
  ASSERT_OK(QX_DDH_Update(directory));
  EXPECT_EQ(readFile(kPath), sample);

  addHandlerRecord(at({0, 0, 0}), "IMAGE", "3");
  addHandlerRecord(addHandlerRecord(at({1}), "STUDY", "t"), "SERIES", "2");
  addHandlerRecord(directory, "PATIENT", "d");
  ASSERT_OK(QX_DDH_Delete_Record(addHandlerRecord(directory, "PATIENT", "never written")));
  EXPECT_EQ(updated(),
            "PATIENT a(STUDY s(SERIES 1(IMAGE 1IMAGE 2IMAGE 3)))PATIENT b(STUDY t(SERIES 2))"
            "PATIENT cPATIENT d");

  // Each path is looked up after the deletions before it. Patient d at {3} goes before c at {2};
  // the other way round, d would move up to {2} and {3} would find nothing.
  for (const std::vector<int>& path : {std::vector{0, 0, 0, 0}, {1, 0, 0}, {3}, {2}}) {
    ASSERT_OK(QX_DDH_Delete_Record(at(path)));
  }
  addHandlerRecord(directory, "PATIENT", "e");
  EXPECT_EQ(updated(), "PATIENT a(STUDY s(SERIES 1(IMAGE 2IMAGE 3)))PATIENT b(STUDY t)PATIENT e");

  ASSERT_OK(open(readFile(kPath)));
  ASSERT_OK(QX_DDH_Delete_Record(at({0}))) << "while the others are unread";
  EXPECT_EQ(updated(), "PATIENT b(STUDY t)PATIENT e");
  while (at({0}) != 0) ASSERT_OK(QX_DDH_Delete_Record(at({0})));
  EXPECT_EQ(updated(), "");
  addHandlerRecord(directory, "PATIENT", "f");
  EXPECT_EQ(updated(), "PATIENT f");
}

TEST_P(Handler, KeepsWhatFollowsTheRecordsAndTheGroupLength) {
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_GROUP_LENGTHS_TO_MEDIA, true));
  const int32_t source = createDicomdir();
  ASSERT_OK(readInto(source, sample));
  ASSERT_OK(QX_Add_Standard_Attribute(source, 0x00040000));
  setTexts(source, 0x00040000, {"0"});
  // Group 0009 comes after the records in group 0004, so an update that lengthens the records has
  // to move it.
  const std::string trailer = element(0x00090010, "LO", "AFTER THE RECORDS ");
  ASSERT_OK(open(written(source) + trailer));
  const size_t size = readFile(kPath).size();
  const size_t groupLength = std::stoul(textOf(directory, 0x00040000));

  addHandlerRecord(directory, "PATIENT", "d");
  EXPECT_EQ(updated(), std::string(kSampleTree) + "PATIENT d");
  const std::string bytes = readFile(kPath);
  EXPECT_TRUE(bytes.ends_with(trailer));
  // The trailer keeps its size, so the whole growth of the file lies in group 0004, and the group
  // length must rise by the same number.
  EXPECT_EQ(textOf(opened(bytes), 0x00040000), std::to_string(groupLength + bytes.size() - size));
}

TEST_P(Handler, CreatesAnEmptyDirectory) {
  const int32_t source = directory;
  ASSERT_OK(QX_DDH_Create("copy", nullptr, source, &directory));
  EXPECT_EQ(textOf(directory, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID),
            textOf(source, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID));
  EXPECT_EQ(textOf(directory, QX_ATT_FILE_SET_ID), "<4071>");
  EXPECT_EQ(QX_DDH_Create("no/such/folder", "X", 0, &directory), QX_ERR_CALLBACK_FAILED);
  EXPECT_EQ(directory, -1);

  ASSERT_OK(QX_DDH_Create("new", "NEW", 0, &directory));
  EXPECT_EQ(textOf(directory, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID).size(), 60U);
  int32_t record = directory;
  // `record` is both parent and result, so each record goes below the one before. Without a type,
  // the level decides it.
  for (int depth = 0; depth < 5; ++depth) ASSERT_OK(QX_DDH_Add_Record(record, nullptr, &record));
  ASSERT_OK(QX_DDH_Update(directory));
  EXPECT_EQ(treeOfFile("new"), "PATIENT (STUDY (SERIES (IMAGE (PRIVATE ))))");
}

TEST_P(Handler, TakesTypesByNameOrSopClass) {
  const int32_t series = at({0, 0, 0});
  // Among the refusals, an unknown UID and an image directly below a patient give the same error,
  // a CURVE takes not even PRIVATE below it, and an item outside the directory is no record.
  const struct {
    int32_t parent;
    const char* type;
    QXStatus status;
    QX_RECORD_TYPE added = QX_RECORD_UNKNOWN;
  } cases[] = {
      {series, "RT DOSE", QX_OK, QX_RECORD_RT_DOSE},
      {series, "1.2.840.10008.5.1.4.1.1.88.59", QX_OK, QX_RECORD_KEY_OBJECT_DOC},
      {series, "1.2.840.10008.5.1.4.1.1.66.4", QX_OK, QX_RECORD_IMAGE},
      {series, "1.2.840.10008.5.1.4.1.1.88.34", QX_OK, QX_RECORD_SR_DOCUMENT},
      {series, "1.2.840.10008.5.1.4.1.1.481.8", QX_OK, QX_RECORD_RT_PLAN},
      {series, "1.2.840.10008.5.1.4.1.1.200.1", QX_OK, QX_RECORD_PRIVATE},
      {directory, "IMPLANT GROUP", QX_OK, QX_RECORD_IMPLANT_GROUP},
      {series, "1.2.3", QX_ERR_LOWER_RECORD_TYPE},
      {at({0}), "1.2.840.10008.5.1.4.1.1.2", QX_ERR_LOWER_RECORD_TYPE},
      {addHandlerRecord(series, "CURVE", "1"), "PRIVATE", QX_ERR_RECORD_TYPE},
      {openEmptyItem(), "PRIVATE", QX_ERR_RECORD_ID},
  };
  for (const auto& [parent, type, status, added] : cases) {
    int32_t record = -1;
    EXPECT_EQ(QX_DDH_Add_Record(parent, type, &record), status) << type;
    EXPECT_EQ(typeOf(record), added) << type;
  }
}

TEST_P(Handler, ReadsAReleasedRecordAgain) {
  int32_t study = at({0, 0});
  const int32_t image = at({0, 0, 0, 1});
  addHandlerRecord(study, "SERIES", "9");
  // Releasing the study also ends the IDs below it and drops the series that was added but not
  // written, so the update leaves the tree unchanged.
  ASSERT_OK(QX_DDH_Release_Record(study));
  int32_t parent = -1;
  EXPECT_EQ(QX_DDH_Get_Parent_Record(image, &parent), QX_ERR_RECORD_ID);
  EXPECT_EQ(updated(), kSampleTree);

  study = at({0, 0});
  ASSERT_OK(QX_DDH_Get_Parent_Record(study, &parent));
  EXPECT_EQ(parent, at({0}));
  ASSERT_OK(QX_DDH_Get_Parent_Record(parent, &parent));
  EXPECT_EQ(parent, 0);
  ASSERT_OK(QX_Free_File(&directory));
  EXPECT_FALSE(isOpen(study));
}

TEST_P(Handler, TraversesAsTheCallbackSays) {
  const auto answering = [](QX_RECORD_TYPE type, int answer) {
    // One type gets the answer; other records get 0, which goes on into the lower level. A stop by
    // request still ends with status 1, as a full walk does, but 7 is no valid answer and gives
    // 4006.
    return [=](int32_t record) { return QX_TRAVERSAL(typeOf(record) == type ? answer : 0); };
  };
  EXPECT_EQ(traverse(answering(QX_RECORD_UNKNOWN, 0)), "PA ST SE IM IM PA PA 1");
  EXPECT_EQ(traverse(answering(QX_RECORD_IMAGE, QX_TRAVERSE_LEAVE_LEVEL)), "PA ST SE IM PA PA 1");
  EXPECT_EQ(traverse(answering(QX_RECORD_STUDY, QX_TRAVERSE_SKIP_LOWER)), "PA ST PA PA 1");
  EXPECT_EQ(traverse(answering(QX_RECORD_STUDY, QX_TRAVERSE_STOP)), "PA ST 1");
  EXPECT_EQ(traverse(answering(QX_RECORD_STUDY, 7)), "PA ST 4006");
}

TEST_P(Handler, TraversalSurvivesWhatTheCallbackFrees) {
  const auto atImage = [](const std::function<void(int32_t)>& act) {
    return [act](int32_t record) {
      if (typeOf(record) == QX_RECORD_IMAGE) act(record);
      return QX_TRAVERSE_DESCEND;
    };
  };
  // An image may release itself and its sibling is still visited. If patient a is released from
  // within, its second image is skipped, but the walk goes on with b and c.
  EXPECT_EQ(traverse(atImage(QX_DDH_Release_Record)), "PA ST SE IM IM PA PA 1");
  EXPECT_EQ(traverse(atImage([&](int32_t) { QX_DDH_Release_Record(at({0})); })),
            "PA ST SE IM PA PA 1");
  EXPECT_EQ(traverse(atImage([&](int32_t) {
              QX_DDH_Delete_Record(at({0}));
              QX_DDH_Update(directory);
            })),
            "PA ST SE IM PA PA 1");
  // The file has lost patient a by now, so the sample is written again.
  ASSERT_OK(open(sample));
  EXPECT_EQ(traverse(atImage([&](int32_t) { QX_Free_File(&directory); })), "PA ST SE IM 1");
}

TEST_P(Handler, DamagedLinksFailOnlyTheCallThatMeetsThem) {
  const auto descend = [](int32_t) { return QX_TRAVERSE_DESCEND; };
  // In turn: the second image is followed by the first, an image has patient a below it, an offset
  // falls inside an item tag, an offset lies beyond the file, and the file ends right after the
  // tag of the series.
  const std::pair<std::string, const char*> cases[] = {
      {withLink(4, kNext, offsetOf(3)), "PA ST SE IM IM 4097"},
      {withLink(3, kLower, offsetOf(0)), "PA ST SE IM 4097"},
      {withLink(1, kLower, offsetOf(2) + 2), "PA ST 4097"},
      {withLink(1, kLower, 0xFFFFFFF8), "PA ST 4087"},
      {sample.substr(0, offsetOf(2) + 4), "PA ST 4087"},
  };
  for (const auto& [bytes, expected] : cases) {
    ASSERT_OK(open(bytes));
    EXPECT_EQ(traverse(descend), expected);
    EXPECT_EQ(typeOf(at({0, 0})), QX_RECORD_STUDY);
  }
}

TEST_P(Handler, DoesNotWriteIntoAFileThatItCannotMakeOut) {
  std::string tooLong = sample;
  // With undefined lengths this is the length of the last record, 4 bytes after its start. With
  // defined ones it is the length of the sequence, just before the first item.
  tooLong.replace(offsetOf(GetParam() ? 6 : 0) + (GetParam() ? 4 : -4), 4, u32(0xFFFFFFF8));
  // In the second file the last two patients follow each other in a loop.
  for (const std::string& bytes : {tooLong, withLink(6, kNext, offsetOf(5))}) {
    ASSERT_OK(open(bytes));
    addHandlerRecord(at({0}), "STUDY", "t");
    EXPECT_EQ(QX_DDH_Update(directory), QX_ERR_RECORD_OFFSET);
    EXPECT_EQ(readFile(kPath), bytes);
  }

  EXPECT_EQ(QX_DDH_Open("missing", &directory), QX_ERR_CALLBACK_FAILED);
  EXPECT_THAT(logLines(), HasLine("Can't open file in rb mode, missing"));
  const std::string start = fileHeader(kExplicitUid) + element(0x00041200, "UL", u32(0));
  EXPECT_EQ(open(start + element(0x00080018, "UI", "1.23")), QX_ERR_NOT_A_DICOM_FILE);
  EXPECT_EQ(directory, -1);
}

using CopyValues = LibraryTest;

TEST_F(CopyValues, TakesTheListedKeysButNoLinks) {
  const int32_t source = createEmptyFile();
  setTexts(source, kNext, {"77"});
  setTexts(source, QX_ATT_MODALITY, {"CT"});
  setTexts(source, QX_ATT_PATIENT_NAME, {"Doe"});
  setTexts(source, QX_ATT_PATIENT_ID, {"7"});
  setTexts(addItem(source, QX_ATT_ICON_IMAGE_SEQUENCE), QX_ATT_ROWS, {"64"});

  const int32_t record = openEmptyItem();
  // The final 0 ends the list. 0x00100000 stands for the whole group 0010, so it brings both name
  // and ID. The link is left out although it is listed, the modality because it is not.
  const uint32_t tags[] = {kNext, 0x00100000, QX_ATT_ICON_IMAGE_SEQUENCE, 0};
  ASSERT_OK(QX_DDH_Copy_Values(source, record, tags));
  EXPECT_THAT(tagsOf(record),
              ElementsAre(QX_ATT_PATIENT_NAME, QX_ATT_PATIENT_ID, QX_ATT_ICON_IMAGE_SEQUENCE));

  const int32_t file = createEmptyFile();
  // A null list makes no selection, and the icon comes over with its nested item.
  ASSERT_OK(QX_DDH_Copy_Values(record, file, nullptr));
  EXPECT_EQ(textOf(itemsOf(file, QX_ATT_ICON_IMAGE_SEQUENCE).at(0), QX_ATT_ROWS), "64");
  EXPECT_OK(QX_DDH_Copy_Values(openEmptyItem(), file, nullptr));
}

}  // namespace
}  // namespace quexon::test

/*
 * Updates a directory under a growing limit on file size, which acts like a disk that fills up at
 * one point after another. The same handler is kept through the failures, so a failed update must
 * leave both the file and the pending changes intact.
 */
#include "support/directories.h"
#include "support/file_size_limit_posix.h"

namespace quexon::test {
namespace {

class HandlerOnAFullDisk : public LibraryTest {
 protected:
  // The limit would stop the log file too.
  HandlerOnAFullDisk() { addToStartupFile("LOG_FILE = /dev/null"); }
};

TEST_F(HandlerOnAFullDisk, LeavesTheFileAsItWasAndCanTryAgain) {
  for (const bool withUndefinedLengths : {false, true}) {
    const std::string before = sampleDirectory(withUndefinedLengths);
    writeFile("DICOMDIR", before);
    int32_t directory = -1;
    ASSERT_OK(QX_DDH_Open("DICOMDIR", &directory));
    ASSERT_OK(QX_DDH_Delete_Record(handlerRecordAt(directory, {0})));
    addHandlerRecord(addHandlerRecord(directory, "PATIENT", "d"), "STUDY", "t");

    const auto update = [&] { return QX_DDH_Update(directory); };
    size_t limit = before.size() - 16;
    // From 16 bytes under the old size, the limit rises byte by byte until the update fits. It
    // must then equal the new file size, so no extra room was needed.
    for (QXStatus status; (status = withFileSizeLimit(limit, update)) != QX_OK; ++limit) {
      ASSERT_EQ(status, QX_ERR_NOT_A_DICOM_FILE);
      ASSERT_EQ(readFile("DICOMDIR"), before) << limit;
    }
    EXPECT_EQ(limit, readFile("DICOMDIR").size());
    EXPECT_EQ(treeOfFile("DICOMDIR"), "PATIENT bPATIENT cPATIENT d(STUDY t)");
  }

  int32_t created = 0;
  EXPECT_EQ(withFileSizeLimit(100, [&] { return QX_DDH_Create("new", "X", 0, &created); }),
            QX_ERR_CALLBACK_FAILED);
}

}  // namespace
}  // namespace quexon::test

/*
 * Checks the temporary file of a large value on a POSIX system: its owner alone may read and write
 * it, and a write that fails halfway removes both the new file and the old value. A file size
 * limit plays the part of the full disk.
 */
#include <filesystem>

#include "support/file_size_limit_posix.h"
#include "support/values.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;

using TemporaryFileOnDisk = FixtureDataTest;

TEST_F(TemporaryFileOnDisk, IsPrivateAndLeavesNothingWhenTheDiskIsFull) {
  ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, "FILE"));
  fs::create_directory("temp");
  ASSERT_OK(QX_Set_String_Config_Value(TEMP_FILE_DIRECTORY, "temp/"));
  const int32_t id = openEmptyMessage();
  const std::string block(1 << 20, 'x');
  ASSERT_OK(setBlocks(id, QX_ATT_PIXEL_DATA, {block}));
  EXPECT_EQ(fs::directory_iterator("temp")->status().permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  const auto setTwo = [&] { return setBlocks(id, QX_ATT_PIXEL_DATA, {block, block}); };
  // The limit is 1.5 MiB, so the first block of 1 MiB fits and the second fails partway.
  EXPECT_EQ(withFileSizeLimit(block.size() * 3 / 2, setTwo), QX_ERR_TEMPORARY_FILE);
  EXPECT_THAT(logLines(), HasLine("Error writing to temporary file"));
  EXPECT_TRUE(fs::is_empty("temp"));
  uint32_t length = 0;
  EXPECT_EQ(QX_Get_Value_Length(id, QX_ATT_PIXEL_DATA, 1, &length), QX_ERR_NO_VALUE);
}

}  // namespace
}  // namespace quexon::test

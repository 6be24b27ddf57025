/*
 * Checks file offsets beyond 32 bits, reported write errors, and private opening that does not
 * follow links.
 */
#include "platform/file.h"

#include "foundation/bytes.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using platform::OpenMode;
using Files = LibraryFixture;

TEST_F(Files, OffsetsHave64BitsAndFailuresShow) {
  // 5 GiB; cut to 32 bits it would be 1 GiB.
  constexpr uint64_t kFar = uint64_t{5} << 30;
  platform::File file;
  ASSERT_TRUE(file.open("sparse", OpenMode::Create));
  ASSERT_TRUE(file.writeAt(kFar, asBytes("abc")));
  EXPECT_EQ(file.size(), kFar + 3);
  uint8_t bytes[8] = {};
  // Asks for 8 bytes where 2 are left before the end.
  EXPECT_EQ(file.readAt(kFar + 1, bytes), 2u);
  EXPECT_EQ(bytes[0], 'b');

  // /dev/full can be opened, but writes to it fail for lack of space.
  ASSERT_TRUE(file.open("/dev/full", OpenMode::CreateOutput));
  EXPECT_FALSE(file.write(asBytes("abc")));
}

TEST_F(Files, PrivateFilesRefuseWhatWasPlanted) {
  writeFile("victim", "data");
  fs::create_symlink("victim", "link");
  platform::File file;
  EXPECT_FALSE(file.open("link", OpenMode::CreatePrivate));
  EXPECT_TRUE(platform::isNameTaken(platform::lastError()));
  // Updating refuses the link too, although its target exists.
  EXPECT_FALSE(file.open("link", OpenMode::UpdatePrivate));
  EXPECT_EQ(readFile("victim"), "data");

  ASSERT_TRUE(file.open("own", OpenMode::CreatePrivate));
  EXPECT_EQ(fs::status("own").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(file.open("own", OpenMode::UpdatePrivate));
}

}  // namespace
}  // namespace quexon::test

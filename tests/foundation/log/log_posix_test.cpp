/*
 * Checks how the first logged message opens the log file on a real file system: what links, pipes
 * and devices at its path lead to, which permissions it ends with, and what standard error says
 * when it cannot open. The tests go through start(), which writes settings and initializes the
 * library, and release the library before starting it again.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "support/library_test.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

class LogFile : public LibraryFixture {
 protected:
  // Tests repeat LOG_FILE or LOG_FILE_BACKUP in their settings, so these have to follow the
  // defaults: the later line is the one that counts.
  void start(const std::string& settings = "") {
    addToStartupFile("LOG_FILE = test.log\nLOG_FILE_SIZE = 100\nLOG_FILE_BACKUP = OFF\n" +
                     settings);
    ASSERT_OK(initialize());
  }
};

struct Plant {
  const char* name;
  void (*make)();
  const char* refusal;
  /// With LOG_FILE_BACKUP, what is found in the place is moved aside as the old log would be.
  bool isMovedAside;
};

const Plant kPlants[] = {
    {"symbolic link", [] { fs::create_symlink("victim", "test.log"); }, "it is a symbolic link",
     true},
    // Which no test of existence finds.
    {"dangling link", [] { fs::create_symlink("absent", "test.log"); }, "it is a symbolic link",
     false},
    {"hard link", [] { fs::create_hard_link("victim", "test.log"); }, "Too many links", true},
    {"pipe", [] { ASSERT_EQ(mkfifo("test.log", 0666), 0); }, "Permission denied", true},
};

TEST_F(LogFile, PlantedInItsPlaceIsRefusedOnceOrMovedAsideAndLeftAlone) {
  for (const bool backup : {false, true}) {
    for (const Plant& plant : kPlants) {
      SCOPED_TRACE(std::string(plant.name) + (backup ? ", with backups" : ""));
      // The victim has to exist before a hard link to it can be made. Its text later shows whether
      // anything was written through a link.
      writeFile("victim", "kept");
      plant.make();
      start(backup ? "LOG_FILE_BACKUP = ON\n" : "LOG_FILE_BACKUP = OFF\n");
      testing::internal::CaptureStderr();
      // Of the eight rounds five are refused: all four without backups, and the dangling link with
      // them.
      const bool isRefused = !backup || !plant.isMovedAside;
      const int32_t expected = isRefused ? QX_LOG_FILE_FAILED : QX_LOG_DONE;
      EXPECT_EQ(QXlog(QX_LOG_ERROR, "first"), expected);
      EXPECT_EQ(QXlog(QX_LOG_ERROR, "second"), expected);
      const std::string said = testing::internal::GetCapturedStderr();
      if (isRefused) {
        // Two messages failed, yet the text must match a single complaint. Only the symbolic link
        // refusals begin with 'i', and they carry the extra clause.
        EXPECT_EQ(said, "Quexon cannot open the log file test.log: " + std::string(plant.refusal) +
                            (plant.refusal[0] == 'i' ? ", which is never followed\n" : "\n"));
      } else {
        EXPECT_THAT(said, IsEmpty());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("test.log")));
        EXPECT_EQ(fs::status("test.log").permissions(), kOwnerOnly);
      }
      EXPECT_EQ(readFile("victim"), "kept");
      // Opening a dangling link with creation allowed would make its target.
      EXPECT_FALSE(fs::exists("absent"));
      ASSERT_OK(QX_Library_Release());
      // Removing a link takes the link and not its target, so the next plant finds its place free.
      for (const char* name : {"test.log", "test.L01", "victim"}) fs::remove(name);
    }
  }
}

// A device node of our own, like /dev/null, so that a rename would harm only this test.
TEST_F(LogFile, ThatIsADeviceIsWrittenAndNeverMovedAside) {
  if (mknod("null", S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs privileges";
  start("LOG_FILE = null\nLOG_FILE_BACKUP = ON\n");
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "to the device"), QX_LOG_DONE);
  ASSERT_OK(QX_Library_Release());
  // The second start meets a device already written to, the moment at which a regular log would be
  // moved to a backup.
  start("LOG_FILE = null\nLOG_FILE_BACKUP = ON\n");
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "and again"), QX_LOG_DONE);
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status("null")));
  EXPECT_FALSE(fs::exists("null.L01"));
}

TEST_F(LogFile, IsTheOwnersAloneWhetherNewOrThereBefore) {
  start();
  testing::internal::CaptureStderr();
  ASSERT_EQ(QXlog(QX_LOG_ERROR, "new"), QX_LOG_DONE);
  EXPECT_EQ(fs::status("test.log").permissions(), kOwnerOnly);

  ASSERT_OK(QX_Library_Release());
  // With backups off the same file is reused, so its widened permissions have to be narrowed on
  // opening.
  fs::permissions("test.log", fs::perms::all);
  start();
  ASSERT_EQ(QXlog(QX_LOG_ERROR, "again"), QX_LOG_DONE);
  EXPECT_EQ(fs::status("test.log").permissions(), kOwnerOnly);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
}

// Three messages fail but only two complaints appear: the second failure is silent, and the
// complaint returns after a successful open and a new file name.
TEST_F(LogFile, ThatCannotBeOpenedSaysWhyOnceUntilItOpens) {
  start("LOG_FILE = missing/test.log\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "lost"), QX_LOG_FILE_FAILED);
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "lost too"), QX_LOG_FILE_FAILED);
  fs::create_directory("missing");
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "found"), QX_LOG_DONE);
  fs::remove_all("missing");
  ASSERT_OK(QX_Set_String_Config_Value(LOG_FILE, "missing/other.log"));
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "lost again"), QX_LOG_FILE_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Quexon cannot open the log file missing/test.log: No such file or directory\n"
            "Quexon cannot open the log file missing/other.log: No such file or directory\n");
}

}  // namespace
}  // namespace quexon::test

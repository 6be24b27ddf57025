// The fixtures of every test that needs the library. They use the public interface only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quexon.h"
#include "support/paths.h"

/// A failed check shows a status as its number and text.
void PrintTo(QXStatus status, std::ostream* out);

#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), QX_OK)
#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), QX_OK)

namespace quexon::test {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);

/// Matches logLines() when some line contains the text: EXPECT_THAT(logLines(), HasLine("...")).
testing::Matcher<const std::vector<std::string>&> HasLine(const std::string& text);

/// A fresh, empty working directory, and the library not yet initialized. The end of the test
/// releases the library, restores the environment and removes the directory.
class LibraryFixture : public testing::Test {
 protected:
  LibraryFixture();
  ~LibraryFixture() override;

  /// The working directory, as an absolute path.
  const std::filesystem::path& workDir() const { return workDir_; }

  // These four edit the files that the next initialize() or QX_Library_Reset reads. The files lie
  // in configDir(), outside the working directory.

  /// Starts from the files of this folder, such as fixtureDir(), and not from the shipped ones.
  /// It comes before any other edit.
  void useData(const std::filesystem::path& folder);

  /// Adds "KEY = value" lines to the start-up file; a later line overrides an earlier one.
  void addToStartupFile(std::string_view lines);

  /// Adds "KEY = value" lines to a section of the system profile, such as "MESSAGE_PARMS".
  void addToSystemProfile(std::string_view section, std::string_view lines);

  /// Adds whole sections to the applications profile.
  void addToApplicationsProfile(std::string_view sections);

  /// Holds halvo.ini, system.pro, services.pro and applications.pro, for any other edit.
  const std::filesystem::path& configDir();

  /// Initializes the library on those files. Errors and warnings go to logLines(); for other kinds
  /// add a line such as "T5_MESSAGE = MEMORY" to the start-up file.
  QXStatus initialize();

  /// Every line that went to the memory log since initialize() or clearLog(), oldest first.
  const std::vector<std::string>& logLines();
  void clearLog();

  /// Sets or, with null, removes an environment variable until the end of the test.
  void setEnvironment(const std::string& name, const char* value);

 private:
  void appendTo(const char* fileName, std::string_view text);

  std::filesystem::path previousDir_;
  std::filesystem::path root_;
  std::filesystem::path workDir_;
  std::filesystem::path configDir_;
  std::vector<std::string> logLines_;
  std::map<std::string, std::optional<std::string>> previousEnvironment_;
};

/// The library initialized on the shipped data. A derived fixture makes its edits in its
/// constructor.
class LibraryTest : public LibraryFixture {
 protected:
  void SetUp() override { ASSERT_OK(initialize()); }
};

/// The library initialized on the small tables of tests/data/fixture.
class FixtureDataTest : public LibraryTest {
 protected:
  FixtureDataTest() { useData(fixtureDir()); }
};

}  // namespace quexon::test

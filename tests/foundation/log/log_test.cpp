/*
 * Follows messages from QXlog to their outlets: callbacks, a file used as a ring of fixed-width
 * lines with numbered backups, and a ring in memory. start() writes small settings, initializes
 * the library and empties entries, where the callbacks leave what they receive. fileLines() reads
 * the file back slot by slot, and logNumbers() supplies numbered messages, so that the numbers
 * tell which lines survived.
 */
#include <set>
#include <thread>

#include "support/library_test.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

constexpr char kSentinel = 4;
constexpr size_t kWidth = 78;

/// Without their padding and line ends.
std::vector<std::string> fileLines(const char* path, size_t width = kWidth) {
  const std::string content = readFile(path);
  std::vector<std::string> lines;
  // A slot is the padded line and its line end, 80 bytes at width 78. The zero that ends the
  // reading is looked for in the second byte because the first may hold the sentinel.
  for (size_t at = 0; at + width + 2 <= content.size() && content[at + 1] != 0; at += width + 2) {
    EXPECT_EQ(content.substr(at + width, 2), "\r\n");
    const std::string line = content.substr(at, width);
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

void logNumbers(int first, int last) {
  for (int n = first; n <= last; ++n) ASSERT_EQ(QXlog(QX_LOG_ERROR, "n%d", n), QX_LOG_DONE);
}

// Global because the callbacks are plain functions, which can capture nothing.
std::vector<std::string> entries;

// Brackets show the two flags: three lines a, b and c are kept as "[a", "b" and "c]".
QXStatus QX_CALL collect(const char* entry, int32_t isFirst, int32_t isLast) {
  entries.push_back(std::string(isFirst ? "[" : "") + entry + (isLast ? "]" : ""));
  return QX_OK;
}

class Log : public LibraryFixture {
 protected:
  void start(const std::string& settings = "") {
    addToStartupFile(
        "LOG_FILE = test.log\nLOG_FILE_SIZE = 100\nLOG_FILE_LINE_LENGTH = 78\n"
        "LOG_FILE_BACKUP = OFF\nBLANK_FILL_LOG_FILE = ON\n" +
        settings);
    ASSERT_OK(initialize());
    entries.clear();
  }
  // A prefix set before initialization still applies after it, so it must not be left for the next
  // test.
  ~Log() override { QX_Set_Log_Prefix(nullptr); }
};

TEST_F(Log, LineHasItsPartsAndOnlyPrintableText) {
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "early"), QX_LOG_NOT_READY);
  QX_Set_Log_Prefix(" \t abcdefghijklmn");
  start();
  QX_Register_Enhanced_MemoryLog_Function([](const LogRecord* record) QX_CALL {
    entries = {std::to_string(record->kind), record->type, record->function, record->message,
               std::string(record->prefix) + "(" + record->thread + ") " + record->time + "."};
  });
  // The tab, the byte E4 and the line feed all vanish. The last comes from an argument, so the
  // text is filtered after formatting.
  EXPECT_EQ(QXlog_Function("Caller", QX_LOG_WARNING, "a\tb\xE4%s", "c\n"), QX_LOG_DONE);
  ASSERT_THAT(entries, ElementsAre("2", "W", "Caller", "abc", StartsWith("abcdefghij(")));
  EXPECT_THAT(logLines(),
              ElementsAre(AllOf(StartsWith(entries[4]), EndsWith(" QX3(Caller) W: abc"))));
  EXPECT_EQ(QXlog(QX_LOG_ERROR, nullptr), QX_LOG_BAD_ARGUMENT);
}

TEST_F(Log, OffSilencesAllButErrorsAndTheTruncationWarning) {
  start();
  ASSERT_OK(QX_Set_Log_Destination(T5_MESSAGE, QX_LOG_OFF | QX_LOG_TO_FILE));
  ASSERT_OK(QX_Set_Log_Destination(ERROR_MESSAGE, QX_LOG_OFF));
  uint32_t destinations = 0;
  ASSERT_OK(QX_Get_Log_Destination(ERROR_MESSAGE, &destinations));
  EXPECT_EQ(destinations, uint32_t{QX_LOG_OFF | QX_LOG_TO_FILE});
  EXPECT_EQ(QX_Get_Log_Destination(static_cast<QX_LOG_KIND>(12), &destinations), QX_ERR_ENUM_VALUE);

  QX_Register_MemoryLog_Function([](uint32_t, const char* line)
                                     QX_CALL { entries.push_back(line); });
  // Up to 256 characters pass whole; a longer text is cut to 255, with a warning before it. This
  // message is switched off and never shows, but its warning does.
  QXlog(QX_LOG_T5, "%0257d", 0);
  QXlog(3, "odd");
  QXlog(QX_LOG_ERROR, "%0256d", 0);
  QXlog(QX_LOG_ERROR, "%0300d", 0);
  const auto warning = EndsWith("QX3(QXlog) W: NEXT LOG MESSAGE WAS TRUNCATED");
  EXPECT_THAT(entries, ElementsAre(warning, EndsWith("QX3 UNKN_TYPE: odd"),
                                   EndsWith(" " + std::string(256, '0')), warning,
                                   EndsWith(" " + std::string(255, '0'))));
  EXPECT_THAT(fileLines("test.log"), HasLine("UNKN_TYPE: odd"));
}

TEST_F(Log, LongLinesWrapAtBlanks) {
  start();
  const std::string word(60, 'w'), run(70, 'r'), indent(15, ' ');
  // The word fits beside the indent but not beside the header, so it starts a new line. The run of
  // 70 fits no line: 62 letters reach column 77 and 8 carry over.
  QXlog(QX_LOG_ERROR, "%s   %s end", word.c_str(), run.c_str());
  EXPECT_THAT(fileLines("test.log"),
              ElementsAre(EndsWith("QX3 E:"), indent + word, indent + run.substr(0, 62),
                          indent + "rrrrrrrr end"));
}

TEST_F(Log, NarrowestLinesStillEnd) {
  start("LOG_FILE_LINE_LENGTH = 16\n");
  // The indent leaves one column, so each line takes one letter. A wrap that took none would never
  // finish.
  QXlog(QX_LOG_ERROR, "xyz");
  EXPECT_EQ(fileLines("test.log", 16).back(), std::string(15, ' ') + "z");
}

TEST_F(Log, FileIsARingWithASentinel) {
  start();
  logNumbers(1, 1);
  EXPECT_EQ(readFile("test.log").size(), 100 * (kWidth + 2));
  // Message 101 goes back to slot 0, and the sentinel after it overwrites the first byte of n2 in
  // slot 1.
  logNumbers(2, 101);
  const std::vector<std::string> lines = fileLines("test.log");
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_THAT(lines[0], EndsWith(" n101"));
  EXPECT_EQ(lines[1][0], kSentinel);
  EXPECT_THAT(lines[99], EndsWith(" n100"));
}

TEST_F(Log, FileCutFromOutsideIsWrittenFromItsStart) {
  start("BLANK_FILL_LOG_FILE = OFF\n");
  logNumbers(1, 5);
  EXPECT_EQ(readFile("test.log").substr(5 * (kWidth + 2)), std::string(1, kSentinel));
  std::filesystem::resize_file("test.log", 2 * (kWidth + 2));
  // The next write was due at byte 400, past the new end at 160.
  logNumbers(6, 7);
  EXPECT_THAT(fileLines("test.log"), ElementsAre(EndsWith(" n6"), EndsWith(" n7")));
}

TEST_F(Log, FullFilesMoveIntoNumberedBackups) {
  writeFile("test.L02", "oldest");
  start("LOG_FILE_BACKUP = ON\nNUM_HISTORICAL_LOG_FILES = 4\n");
  logNumbers(1, 101);
  EXPECT_EQ(readFile("test.L01"), "oldest");
  EXPECT_EQ(fileLines("test.L02").size(), 100u);
  // Four files in all means three backups beside the log. By n301 the oldest text has been
  // dropped, the file begun by n1 has moved down to L01, and the one begun by n201 is L03.
  logNumbers(102, 301);
  EXPECT_THAT(fileLines("test.L01")[0], EndsWith(" n1"));
  EXPECT_THAT(fileLines("test.L03")[0], EndsWith(" n201"));
  EXPECT_FALSE(std::filesystem::exists("test.L04"));
  EXPECT_THAT(fileLines("test.log"), ElementsAre(EndsWith(" n301")));
}

TEST_F(Log, OldLogStaysWhenItCannotBeMovedAside) {
  writeFile("test.log", "precious");
  // A directory with something in it cannot be replaced by a rename.
  std::filesystem::create_directories("test.L01/occupied");
  start("LOG_FILE_BACKUP = ON\nNUM_HISTORICAL_LOG_FILES = 1\n");
  EXPECT_EQ(QXlog(QX_LOG_ERROR, "lost"), QX_LOG_FILE_FAILED);
  EXPECT_EQ(readFile("test.log"), "precious");
}

TEST_F(Log, MemoryRingKeepsTheNewestLines) {
  start("LOG_MEMORY_SIZE = 3\n");
  EXPECT_EQ(QX_MemoryLog_To_Function(0, collect), QX_ERR_NOTHING_LOGGED);
  logNumbers(1, 5);
  EXPECT_EQ(QX_MemoryLog_To_Function(
                1, [](const char*, int32_t, int32_t) QX_CALL { return QX_ERR_SYSTEM; }),
            QX_ERR_CALLBACK_FAILED);
  // The failed call above left the ring whole; this one succeeds and empties it.
  ASSERT_OK(QX_MemoryLog_To_Function(1, collect));
  EXPECT_THAT(entries, ElementsAre(AllOf(StartsWith("[("), EndsWith(" n3")),
                                   AllOf(StartsWith("("), EndsWith(" n4")), EndsWith(" n5]")));
  EXPECT_EQ(QX_MemoryLog_To_Function(0, collect), QX_ERR_NOTHING_LOGGED);
}

TEST_F(Log, ThreadsLoseNoLine) {
  // There is room for all 400 lines without wrapping, so a missing one was lost between threads.
  start("LOG_FILE_SIZE = 500\n");
  QX_Register_MemoryLog_Function(nullptr);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(logNumbers, t * 50, t * 50 + 49);
  threads.clear();
  const std::vector<std::string> lines = fileLines("test.log");
  EXPECT_EQ(std::set(lines.begin(), lines.end()).size(), 400u);
}

}  // namespace
}  // namespace quexon::test

/*
 * Gives each test a temporary directory with a working directory and, on first need, private
 * copies of the configuration files, and undoes this at the end. Edits are appended to the copies,
 * and initialize points the library at them. Log lines are fetched from the library's memory log
 * on request and gathered in logLines_. The current directory, the environment and logLinesInUse
 * belong to the whole process, so two fixtures must not be alive at once.
 */
#include "support/library_test.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

void PrintTo(QXStatus status, std::ostream* out) {
  *out << static_cast<int32_t>(status) << " (" << QX_Error_Message(status) << ")";
}

namespace quexon::test {
namespace {

constexpr const char* kStartupFile = "halvo.ini";
constexpr const char* kSystemProfile = "system.pro";
constexpr const char* kApplicationsProfile = "applications.pro";

/// The log file stays out of the working directory, and is not filled in advance.
constexpr const char* kLogSettings = R"(
LOG_FILE = %QX3INIDIR%/halvo.log
BLANK_FILL_LOG_FILE = OFF
LOG_MEMORY_SIZE = 8192
ERROR_MESSAGE = MEMORY
WARNING_MESSAGE = MEMORY
)";

fs::path makeTemporaryDirectory() {
  std::random_device random;
  for (;;) {
    const fs::path candidate = fs::temp_directory_path() / ("quexon-" + std::to_string(random()));
    // False means that the name is taken, perhaps by a test process running alongside, so another
    // is tried. Other errors throw.
    if (fs::create_directory(candidate)) return candidate;
  }
}

void changeEnvironment(const std::string& name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so there empty and unset are the same.
  _putenv_s(name.c_str(), value ? value : "");
#else
  value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
#endif
}

/// The library's callback has no argument for it.
std::vector<std::string>* logLinesInUse = nullptr;

QXStatus QX_CALL collectLogLine(const char* entry, int32_t, int32_t) {
  logLinesInUse->emplace_back(entry);
  return QX_OK;
}

}  // namespace

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream content;
  // An empty file sets the fail bit of content, not of file, and the result is an empty string.
  content << file.rdbuf();
  return std::move(content).str();
}

void writeFile(const fs::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  // Without the flush, a write error could stay hidden in the buffer until after the check.
  file << content << std::flush;
  EXPECT_TRUE(file) << "cannot write " << path;
}

testing::Matcher<const std::vector<std::string>&> HasLine(const std::string& text) {
  return testing::Contains(testing::HasSubstr(text));
}

LibraryFixture::LibraryFixture()
    : previousDir_(fs::current_path()), root_(makeTemporaryDirectory()), workDir_(root_ / "work") {
  fs::create_directory(workDir_);
  fs::current_path(workDir_);
}

LibraryFixture::~LibraryFixture() {
  // The library goes first, while its files still exist. The working directory is left before it
  // is removed, since Windows does not remove a current directory. The error codes keep the
  // destructor from throwing.
  QX_Library_Release();
  QX_Set_HalvoINI(nullptr);
  for (const auto& [name, value] : previousEnvironment_) {
    changeEnvironment(name, value ? value->c_str() : nullptr);
  }
  std::error_code ignored;
  fs::current_path(previousDir_, ignored);
  fs::remove_all(root_, ignored);
}

void LibraryFixture::useData(const fs::path& folder) {
  ASSERT_TRUE(configDir_.empty()) << "useData comes before any other edit";
  // Set before the edits below: they ask configDir(), which calls useData again as long as this is
  // empty.
  configDir_ = root_ / "config";
  fs::create_directory(configDir_);
  for (const char* name : {kStartupFile, kSystemProfile, "services.pro", kApplicationsProfile}) {
    fs::copy_file(folder / name, configDir_ / name);
  }
  addToStartupFile(kLogSettings);

  // The two large files are read where they lie.
  setEnvironment("QUEXON_TEST_DATA", folder.string().c_str());
  addToSystemProfile("MESSAGE_PARMS",
                     "DICTIONARY_FILE = %QUEXON_TEST_DATA%/quexn3.dct\n"
                     "MSG_INFO_FILE = %QUEXON_TEST_DATA%/quexn3.msg");
}

const fs::path& LibraryFixture::configDir() {
  if (configDir_.empty()) useData(shippedDir());
  return configDir_;
}

void LibraryFixture::appendTo(const char* fileName, std::string_view text) {
  // The leading newline keeps the text off the last line of a file that does not end with one.
  std::ofstream(configDir() / fileName, std::ios::binary | std::ios::app) << '\n' << text << '\n';
}

void LibraryFixture::addToStartupFile(std::string_view lines) {
  // The section name is repeated with each edit, as the file may end in another section.
  appendTo(kStartupFile, "[Quexon3]\n" + std::string(lines));
}

void LibraryFixture::addToSystemProfile(std::string_view section, std::string_view lines) {
  appendTo(kSystemProfile, "[" + std::string(section) + "]\n" + std::string(lines));
}

void LibraryFixture::addToApplicationsProfile(std::string_view sections) {
  appendTo(kApplicationsProfile, sections);
}

QXStatus LibraryFixture::initialize() {
  logLines_.clear();
  QX_Set_HalvoINI((configDir() / kStartupFile).string().c_str());
  return QX_Library_Initialization(nullptr, nullptr, nullptr);
}

const std::vector<std::string>& LibraryFixture::logLines() {
  // Set on each call, since the callback reaches the lines only through this pointer. New lines
  // are added behind those already gathered.
  logLinesInUse = &logLines_;
  QX_MemoryLog_To_Function(1, collectLogLine);
  return logLines_;
}

void LibraryFixture::clearLog() {
  // Fetches the lines that the library still holds, which would otherwise turn up in the next
  // logLines().
  logLines();
  logLines_.clear();
}

void LibraryFixture::setEnvironment(const std::string& name, const char* value) {
  const char* previous = std::getenv(name.c_str());
  // Only the first call for a name records its value: when "a" becomes "b" and then "c", "a" is
  // restored. No value means that the variable was unset and is to be removed. The copy is made
  // before the change, which may invalidate the pointer from getenv.
  previousEnvironment_.try_emplace(name,
                                   previous ? std::optional<std::string>(previous) : std::nullopt);
  changeEnvironment(name, value);
}

}  // namespace quexon::test

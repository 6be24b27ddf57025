/*
 * Edits copies of the start-up file and of the profiles it names, loads them by a start or a
 * reset, and compares the stored settings, the returned status and the lines of the memory log.
 * Tests with many cases mostly start the library once and then reset it for each altered file,
 * putting the sound text back between cases. The others use a full start and release, because they
 * look at what only a start does, such as the search for the start-up file.
 */
#include "support/library_test.h"
#include "support/settings.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;

class Profiles : public LibraryFixture {
 protected:
  Profiles() { useData(fixtureDir()); }

  /// The memory log cannot be read after a failed initialization, but it can after a failed reset.
  QXStatus reload() {
    // Lines of an earlier load would otherwise satisfy or spoil the checks on this one.
    clearLog();
    return QX_Library_Reset();
  }

  /// Any kind of key, as text.
  static std::string valueOf(const std::string& name) {
    // The lookup fills in the kind and a pointer to the stored value, and answers -1 for a name it
    // does not know.
    QX_KEY_KIND kind{};
    void* value = nullptr;
    EXPECT_NE(QXI_GetParameterCode(name.c_str(), &kind, &value), -1) << name;
    // Numbers and switches are both stored as int32_t, so one cast serves them, and a switch reads
    // as 0 or 1.
    if (kind == QX_KEY_STRING) return static_cast<char*>(value);
    return value ? std::to_string(*static_cast<int32_t*>(value)) : "";
  }
};

TEST_F(Profiles, AStartupFileDirectoryBeyondThePathLimitIsNoQx3IniDir) {
  // The start-up file is found by a relative name whose directory, put after the working
  // directory, is too long for QX3INIDIR. That then stays empty, so %QX3INIDIR%/system.pro names
  // system.pro in the working directory.
  constexpr size_t kLongestPath = 259;
  const std::string below(40, 's');
  // Folders of ten letters are added until the separator and the 40 letters of the last folder no
  // longer fit into 259. A short working directory thus ends at 219 to 229 characters, within the
  // limit by itself but beyond it with the last folder.
  fs::path deep = workDir();
  while (deep.string().size() + 1 + below.size() <= kLongestPath) deep /= std::string(10, 'd');
  // A working directory that was too long from the start would make the test meaningless, so it
  // stops here.
  ASSERT_LE(deep.string().size(), kLongestPath);
  fs::create_directories(deep / below);
  for (const auto& file : fs::directory_iterator(configDir())) {
    const bool isStartupFile = file.path().filename() == "halvo.ini";
    // Only halvo.ini goes into the deepest folder. A load that looked for the profiles beside it
    // would find none.
    fs::copy_file(file.path(), (isStartupFile ? deep / below : deep) / file.path().filename());
  }
  fs::current_path(deep);
  QX_Set_HalvoINI((below + "/halvo.ini").c_str());
  EXPECT_OK(QX_Library_Initialization(nullptr, nullptr, nullptr));
}

// The correction depends on the key. A last PDU size of 17 drops to 16 and an odd work buffer of
// 1025 rises to 1026, but 2147483647 has no even int32_t above it and goes down to 2147483646. A
// work buffer of 1024 is even, yet it is replaced by 28672.
TEST_F(Profiles, ValuesAreParsedAndCorrectedByTheRuleOfTheirKey) {
  setEnvironment("SPOOL", "/var/spool");
  // With 258 letters a following slash makes 259 characters, which is accepted, and a slash with
  // one more letter makes 260, which is refused.
  setEnvironment("LONG", std::string(258, 'x').c_str());
  const struct {
    const char* section;
    std::string key;
    // This text is put directly behind the key, so it brings its own separator. That lets a case
    // show that a blank or an equals sign parts key and value while a tab does not: the tab case
    // is reported as the option ARTIM_TIMEOUT5.
    const char* written;
    std::string stored;
    // Null demands an empty log, so a value that is changed silently, such as 4294967294 becoming
    // 2147483646, is pinned as silent.
    const char* logged = nullptr;
  } cases[] = {
      {"dul_parms", "ARTIM_TIMEOUT", " = -12 # comment", "-12"},
      {"DUL_PARMS", "ARTIM_TIMEOUT", ",-", "0"},
      {"DUL_PARMS", "ARTIM_TIMEOUT", " 00", "30",
       "Invalid: \"ARTIM_TIMEOUT = 00\" - Using Default"},
      {"DUL_PARMS", "ARTIM_TIMEOUT", " 2147483648", "30", "Using Default"},
      {"DUL_PARMS", "ARTIM_TIMEOUT", "\t5", "30", "Ignoring invalid option ARTIM_TIMEOUT5 in"},
      {"MEDIA_PARMS", "ARTIM_TIMEOUT", " 5", "30", "in [MEDIA_PARMS] section of quexon.pro file"},
      {"MESSAGE_PARMS", "DESIRED_LAST_PDU_SIZE", " 0", "0"},
      {"MESSAGE_PARMS", "DESIRED_LAST_PDU_SIZE", " 17", "16", "|  Must be <= 16: Setting to 16."},
      {"MESSAGE_PARMS", "WORK_BUFFER_SIZE", " 1025", "1026", "|  Must be even: Changing to 1026."},
      {"MESSAGE_PARMS", "WORK_BUFFER_SIZE", " 1024", "28672", "WORK_BUFFER_SIZE value: 1024."},
      {"MESSAGE_PARMS", "OBOW_BUFFER_SIZE", " 2147483647", "2147483646", "Must be even"},
      {"ASSOC_PARMS", "PDU_MAXIMUM_LENGTH", " 0", "4096", "larger than 4096: Defaulting to 4096."},
      {"ASSOC_PARMS", "PDU_MAXIMUM_LENGTH", " -1", "64234", "Using Default"},
      {"ASSOC_PARMS", "PDU_MAXIMUM_LENGTH", " 4294967294", "2147483646"},
      {"TRANSPORT_PARMS", "CAPTURE_FILE_SIZE", " 4000000000", "2097151", "must be at < 2097151"},
      {"TRANSPORT_PARMS", "TCPIP_LISTEN_PORT", " 70000", "104",
       "at most 65535: Defaulting to 104."},
      {"Quexon3", "LOG_FILE_LINE_LENGTH", " 3", "78", "Must be between 16-254: Defaulting to 78"},
      {"ASSOC_PARMS", "AUTO_ECHO_SUPPORT", " oFf\r", "0"},
      {"ASSOC_PARMS", "AUTO_ECHO_SUPPORT", " n", "1", "Using Default"},
      {"DIMSE_PARMS", "INITIATOR_NAME", " = a, b = c ", "a, b = c"},
      {"ASSOC_PARMS", "RLE_SYNTAX", " <None>", ""},
      {"ASSOC_PARMS", "IMPLICIT_LITTLE_ENDIAN_SYNTAX", "", "1.2.840.10008.1.2", "<none> invalid"},
      {"TRANSPORT_PARMS", "IP_TYPE", " ipv6", "IPV6"},
      {"MESSAGE_PARMS", "UNKNOWN_VR_CODE", " XX", "UN", "value: XX, must be OB or UN."},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", "", ".", "parameter value missing."},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " $(SPOOL)/a", "/var/spool/a"},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " %QX3INIDIR%\\a", (configDir() / "a").string()},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " %QX3INIDIR%/a(1)/b", ".", "Too many environment"},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " /a/%SPOOL%", ".", "environment variable  /a/"},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " %LONG%/", std::string(258, 'x') + "/"},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " %LONG%/a", ".", "Invalid value for TEMP_FILE"},
      {"MESSAGE_PARMS", "TEMP_FILE_DIRECTORY", " %%", ".", "Using Default"},
  };
  const std::string profile = readFile(configDir() / "system.pro");
  // A reset is refused before the first initialization, so the library is started on the unchanged
  // files first.
  ASSERT_OK(initialize());
  for (const auto& each : cases) {
    SCOPED_TRACE(each.key + each.written);
    // Each case begins from the untouched profile, so no line of an earlier case can decide the
    // result.
    writeFile(configDir() / "system.pro", profile);
    addToSystemProfile(each.section, each.key + each.written);
    ASSERT_OK(reload());
    EXPECT_EQ(valueOf(each.key), each.stored);
    if (each.logged) {
      EXPECT_THAT(logLines(), HasLine(each.logged));
    } else {
      EXPECT_THAT(logLines(), testing::IsEmpty());
    }
  }
}

TEST_F(Profiles, TheStartupFileSetsAnyNumberOrSwitchUnderTheSameChecks) {
  // The lines mix accepted and unaccepted input. The second WRITE_TIMEOUT stands in another
  // section and does not replace the 3, and the PDU length, a long key, stays at 64234 despite the
  // 8192.
  addToStartupFile(
      "obow_buffer_size = 0\nWRITE_TIMEOUT = 3\nLOG_FILE_SIZE = 5\nAUTO_ECHO_SUPPORT = NO\n"
      "T2_MESSAGE = screen, loud file\nT2_MESSAGE = loud\n"
      "PDU_MAXIMUM_LENGTH = 8192\n[Other]\nWRITE_TIMEOUT = 4");
  ASSERT_OK(initialize());
  EXPECT_EQ(setting(OBOW_BUFFER_SIZE), 4096);
  EXPECT_EQ(setting(WRITE_TIMEOUT), 3);
  EXPECT_EQ(setting(LOG_FILE_SIZE), 100);
  EXPECT_FALSE(setting(AUTO_ECHO_SUPPORT));
  EXPECT_EQ(setting(PDU_MAXIMUM_LENGTH), 64234);
  uint32_t destinations = 0;
  EXPECT_OK(QX_Get_Log_Destination(T2_MESSAGE, &destinations));
  // The unknown word loud is passed over. The second T2_MESSAGE line holds nothing else and leaves
  // the destinations of the first as they were.
  EXPECT_EQ(destinations, uint32_t{QX_LOG_TO_SCREEN | QX_LOG_TO_FILE});
  // The log is set up by the file, and tells what the file's values became once it is.
  EXPECT_THAT(logLines(), HasLine("Invalid OBOW_BUFFER_SIZE value: 0"));
  EXPECT_THAT(logLines(), HasLine("Must be positive: Defaulting to 4096"));
  EXPECT_THAT(logLines(), HasLine("Invalid LOG_FILE_SIZE value: 5"));
  EXPECT_THAT(logLines(), HasLine("Must be at least 100: Defaulting to 100"));
}

// Values of the start-up file that are replaced or refused are told as those of the system
// profile are: two warnings name the key, the value and what was kept.
TEST_F(Profiles, TheStartupFileWarnsOfTheValuesThatItReplaces) {
  const struct {
    const char* line;
    QX_INT_KEY key;
    int32_t kept;
    std::vector<std::string> logged;
  } cases[] = {
      {"TCPIP_LISTEN_PORT = 70000",
       TCPIP_LISTEN_PORT,
       104,
       {"Invalid TCPIP_LISTEN_PORT value: 70000", "Defaulting to 104"}},
      {"ARTIM_TIMEOUT = 12a",
       ARTIM_TIMEOUT,
       30,
       {"Invalid: \"ARTIM_TIMEOUT = 12a\" - Using Default"}},
      {"LOG_FILE_SIZE = 50",
       LOG_FILE_SIZE,
       100,
       {"Invalid LOG_FILE_SIZE value: 50", "Must be at least 100: Defaulting to 100"}},
  };
  // Setting and log are read before the release that ends the round, and without that release the
  // next start would be refused as a second one.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.line);
    addToStartupFile(each.line);
    ASSERT_OK(initialize());
    EXPECT_EQ(setting(each.key), each.kept);
    for (const std::string& text : each.logged) EXPECT_THAT(logLines(), HasLine(text));
    ASSERT_OK(QX_Library_Release());
  }
}

TEST_F(Profiles, ADamagedFileStopsTheLoadAndIsLogged) {
  // A value as long as the limit named in the message is already refused, 260 characters in
  // system.pro and 80 in applications.pro.
  const struct {
    const char* file;
    std::string added;
    const char* logged;
  } cases[] = {
      {"halvo.ini", "QUEXON_3_PROFILE = gone", "Error opening quexon system profile: gone"},
      {"halvo.ini", "QUEXON_3_APPLICATIONS = gone", "Error opening quexon application profile"},
      {"system.pro", "KEY " + std::string(260, 'x'), "KEY (260 characters) exceeds 260 character"},
      {"applications.pro", "KEY " + std::string(80, 'x'), "exceeds 80 character limit"},
      {"services.pro", "[1]\nSOP_CLASS_1 = 2", "Invalid Placement of \"SOP_CLASS_1 = 2\""},
      {"services.pro", "[1]\nSOP_CLASSES_INCLUDED = 2000000000", "Invalid value for SOP_CLASSES"},
  };
  ASSERT_OK(initialize());
  for (const auto& each : cases) {
    const std::string sound = readFile(configDir() / each.file);
    writeFile(configDir() / each.file, sound + "\n" + each.added);
    // Every case expects the same status, which also shows that a failed reset leaves the library
    // initialized: otherwise the next one would report that it is not.
    EXPECT_EQ(reload(), QX_ERR_CONFIG_PARAMETER) << each.added;
    EXPECT_THAT(logLines(), HasLine(each.logged));
    // The sound text goes back so that the next case has a single damaged file.
    writeFile(configDir() / each.file, sound);
  }

  // This replaces the whole start-up file, so the new text must itself send errors to the memory
  // log that is read below.
  writeFile(configDir() / "halvo.ini", "[Quexon3]\nERROR_MESSAGE = MEMORY");
  EXPECT_EQ(reload(), QX_ERR_CONFIG_PARAMETER);
  EXPECT_THAT(logLines(), HasLine("Invalid or missing QUEXON_3_PROFILE parm in halvo ini"));
}

TEST_F(Profiles, OddLinesDoNoHarm) {
  using namespace std::string_literals;
  // The s suffix keeps the text beyond the embedded null character, where a plain literal would
  // end. The rest brings empty and overlong names and printf conversions.
  const std::string lines = "[\n[]\n= , =\n\0\xFF\n["s + std::string(200, 's') + "]\n" +
                            std::string(1000, 'k') + "\n%s%n%s %n";
  for (const char* file : {"halvo.ini", "system.pro", "services.pro", "applications.pro"}) {
    writeFile(configDir() / file, readFile(configDir() / file) + "\n" + lines);
  }
  // Level T6 makes the library dump its settings, so the odd lines are also run through the code
  // that prints them.
  addToStartupFile("T6_MESSAGE = MEMORY");
  EXPECT_OK(initialize());
  // The conversions come out letter for letter, so the key was logged as an argument and not used
  // as a format.
  EXPECT_THAT(logLines(), HasLine("Ignoring invalid option %s%n%s in"));
}

TEST_F(Profiles, TheStartupFileIsSoughtInOrder) {
  // Each copy names itself in a key.
  for (const int place : {1, 2, 3, 4}) {
    // Place 3 is the working directory itself, and the other places are folders below it.
    const fs::path folder = place == 3 ? workDir() : workDir() / std::to_string(place);
    // File by file: MinGW's fs::copy refuses a folder that exists.
    fs::create_directories(folder);
    for (const fs::directory_entry& file : fs::directory_iterator(configDir())) {
      fs::copy_file(file.path(), folder / file.path().filename());
    }
    writeFile(folder / "halvo.ini",
              readFile(folder / "halvo.ini") + "WRITE_TIMEOUT = " + std::to_string(place));
  }
  const auto placeFound = [] {
    EXPECT_OK(QX_Library_Initialization(nullptr, nullptr, nullptr));
    // The profile's path must be absolute even where the start-up file was named by a relative
    // path.
    EXPECT_TRUE(fs::path(setting(QUEXON_3_PROFILE)).is_absolute());
    const int32_t place = setting(WRITE_TIMEOUT);
    // The release also forgets the path given by QX_Set_HalvoINI, which is why the second search
    // moves on to HALVO_INI.
    QX_Library_Release();
    return place;
  };
  setEnvironment("FIRST", "1");
  ASSERT_OK(QX_Set_HalvoINI("%FIRST%\\halvo.ini"));
  setEnvironment("HALVO_INI", "2/halvo.ini");
  setEnvironment("PATH", (workDir() / "4").string().c_str());
  // The order is the path set by call, then HALVO_INI, the working directory and PATH. All four
  // are in place at first, and each step takes away the winner so that the next one shows.
  EXPECT_EQ(placeFound(), 1);
  EXPECT_EQ(placeFound(), 2);
  setEnvironment("HALVO_INI", nullptr);
  EXPECT_EQ(placeFound(), 3);
  fs::remove("halvo.ini");
  EXPECT_EQ(placeFound(), 4);
}

}  // namespace
}  // namespace quexon::test

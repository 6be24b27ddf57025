/*
 * Takes the library through start, reset and release and checks what each leaves behind, from
 * status codes and memory figures to the log. Most tests run on copied configuration files. The
 * last group supplies the configuration block and the dictionary from the test's own memory
 * through callbacks, and checks that the library works in that block and puts its pointers back at
 * the end. Version and status texts are read without any start.
 */
#include <algorithm>

#include "support/library_test.h"
#include "support/settings.h"

namespace quexon::test {
namespace {

using testing::IsEmpty;
using testing::Not;

class Lifecycle : public LibraryFixture {};

uint64_t bytesInUse() {
  uint64_t total = 0, inUse = 0, trueBytes = 0;
  EXPECT_OK(QX_Report_Memory_Ex(&total, &inUse, &trueBytes));
  // Only the third figure is compared by the tests; the call takes the other two along.
  return trueBytes;
}

TEST_F(Lifecycle, StartsOnTheShippedFilesWithoutAWarning) {
  ASSERT_OK(initialize());
  EXPECT_THAT(logLines(), IsEmpty());
  EXPECT_EQ(initialize(), QX_ERR_ALREADY_INITIALIZED);
  EXPECT_EQ(QX_Set_HalvoINI("elsewhere"), QX_ERR_ALREADY_INITIALIZED);
}

TEST_F(Lifecycle, LeavesNothingToUseAfterRelease) {
  ASSERT_OK(initialize());
  ASSERT_OK(QX_Library_Release());

  char text[64];
  EXPECT_EQ(QX_Library_Release(), QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QX_Get_Tag_Info(QX_ATT_ROWS, text, sizeof text), QX_ERR_NOT_INITIALIZED);
  // The service lookup answers with its own status here, not with the one for a library that is
  // not initialized.
  EXPECT_EQ(QX_Get_Quexon_Service_From_UID("1.2.840.10008.1.1", text, sizeof text),
            QX_ERR_SERVICE_NOT_CONFIGURED);
  QX_KEY_KIND kind{};
  // The pointer starts out non-null, so the null seen below must have been written by the lookup,
  // which still knows the key's number after release.
  void* value = text;
  EXPECT_EQ(QXI_GetParameterCode("LOG_FILE", &kind, &value), LOG_FILE);
  EXPECT_EQ(value, nullptr);

  // The path of the start-up file is forgotten too.
  setEnvironment("HALVO_INI", "missing.ini");
  EXPECT_EQ(QX_Library_Initialization(nullptr, nullptr, nullptr), QX_ERR_INI_NOT_FOUND);
}

TEST_F(Lifecycle, ResetDropsWhatWasDoneAndHoldsNoMoreMemory) {
  setEnvironment("QX3_MALLOC", nullptr);  // A reset ends that mode, and the figures would differ.
  useData(fixtureDir());
  ASSERT_OK(initialize());
  const uint64_t fresh = bytesInUse();
  // Even rounds end in a reset and odd rounds in a release and a new start. Both have to return to
  // the same number of bytes.
  for (int round = 0; round < 10; ++round) {
    int32_t id = 0;
    ASSERT_OK(QX_Register_Application(&id, "AGAIN"));
    // Application numbers begin at 1001 again in each round, so the registration of the round
    // before is gone.
    EXPECT_EQ(id, 1001);
    EXPECT_EQ(setting(INITIATOR_NAME), "");
    ASSERT_OK(QX_Set_String_Config_Value(INITIATOR_NAME, "changed"));
    // The parsed filter is memory of its own beside the key's text, and it too has to be given
    // back.
    ASSERT_OK(QX_Set_String_Config_Value(DECODER_TAG_FILTER, "G0009"));
    if (round % 2 == 0) {
      ASSERT_OK(QX_Library_Reset());
    } else {
      ASSERT_OK(QX_Library_Release());
      ASSERT_OK(initialize());
    }
    EXPECT_EQ(bytesInUse(), fresh);
  }
}

TEST_F(Lifecycle, StaysInitializedWhenResetFindsNoStartupFile) {
  ASSERT_OK(initialize());
  std::filesystem::remove(configDir() / "halvo.ini");
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_CONFIG_PARAMETER);
  // Settings can still be read after the failed reset, and the release below succeeds only because
  // the library is still initialized.
  EXPECT_EQ(setting(TCPIP_LISTEN_PORT), 104);
  EXPECT_OK(QX_Library_Release());
}

TEST_F(Lifecycle, AnnouncesItselfAndListsItsLocksOnRequest) {
  setEnvironment("QX3_MALLOC", "1");
  setEnvironment("SAVE_SEMAPHORES", "1");
  addToStartupFile("INFO_MESSAGE = MEMORY");
  ASSERT_OK(initialize());
  // The matcher wants exactly these three lines in this order, so any further line at start would
  // fail the test.
  EXPECT_THAT(logLines(),
              testing::ElementsAre(testing::HasSubstr("using malloc() directly."),
                                   testing::EndsWith("Quexon Toolkit, Version 5.6.0, Jan 15, 2018"),
                                   testing::HasSubstr("Quexon Toolkit for ")));
  const std::string locks = readFile("semaphores");
  // The file has one line for each lock, 64 in all.
  EXPECT_EQ(std::count(locks.begin(), locks.end(), '\n'), 64);
  EXPECT_THAT(locks, testing::EndsWith(" S.charParamSemaphore\n"));
}

TEST_F(Lifecycle, DumpsTheSettingsAtLevelT6) {
  useData(fixtureDir());
  addToStartupFile("T6_MESSAGE = MEMORY, FILE");
  // The gaps in the numbering are deliberate. SYNTAX_7 and SYNTAX_9 are stored one after the
  // other, so the dump shows JPEG_2000 as SYNTAX_2.
  writeFile(configDir() / "applications.pro",
            "[ PEER ]\nPORT_NUMBER = 104\n[EMPTY]\n"
            "[SYNTAXES]\nSYNTAXES_SUPPORTED = 2\nSYNTAX_7 = RLE\nSYNTAX_9 = JPEG_2000\n"
            "[LIST]\nSERVICES_SUPPORTED = 1\nSERVICE_1 = STANDARD_CT\nSYNTAX_LIST_1 = SYNTAXES\n");
  ASSERT_OK(initialize());

  // The search for each text goes on from the line found last, so the list also fixes the order of
  // the dump. It starts at that line and not behind it.
  auto line = logLines().begin();
  const auto end = logLines().end();
  for (const char* expected : {"=== HALVO_INI ===",
                               "[Quexon3]",
                               "|  LOG_FILE_SIZE = 1000",
                               "|  LOG_FILE_BACKUP = No",
                               "|  T6_MESSAGE = File, Mem",
                               "|  T7_MESSAGE = Off",
                               "system.pro ===",
                               "[ASSOC_PARMS]",
                               "|  RLE_SYNTAX = 1.2.840.10008.1.2.5",
                               "|  PDU_MAXIMUM_LENGTH = 64234",
                               "|  AUTO_ECHO_SUPPORT = Yes",
                               "[MEDIA_PARMS]",
                               "|  TEST_FIND = 0003",
                               "[0003]",
                               "|  TYPE = BASE",
                               "|  COMMAND_1 = C_CANCEL_RQ",
                               "|  COMMAND_3 = C_FIND_RSP",
                               "|  TYPE = META",
                               "|  SOP_CLASS_2 = 0003",
                               "[ITEM_TABLE]",
                               "[PEER]",
                               "PORT_NUMBER = 104",
                               "[EMPTY]",
                               "SYNTAXES_SUPPORTED = 2",
                               "SYNTAX_2 = JPEG_2000",
                               "SERVICE_1 = STANDARD_CT",
                               "SYNTAX_LIST_1 = SYNTAXES"}) {
    line =
        std::find_if(line, end, [&](const std::string& text) { return text.ends_with(expected); });
    // The test must stop here, since a search that starts at the end would fail for all later
    // texts as well.
    ASSERT_NE(line, end) << expected;
  }
  EXPECT_THAT(logLines(), Not(HasLine("FORCE_DICM_IN_PREFIX")));
}

TEST(Version, AndStatusTextsNeedNoInitialization) {
  // Six bytes are just enough for 5.6.0 and its null. Size 5 is refused and leaves the dash in
  // place.
  char version[6] = "-";
  EXPECT_EQ(QX_Get_Version_String(5, version), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_STREQ(version, "-");
  EXPECT_EQ(QX_Get_Version_String(6, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_OK(QX_Get_Version_String(UINT32_MAX, version));
  EXPECT_STREQ(version, "5.6.0");

  EXPECT_STREQ(QX_Error_Message(QX_OK), "Normal Completion");
  EXPECT_STREQ(QX_Error_Message(QXStatus{4143}), "Requested function is not supported");
  // QX_OK has a text, so it is not 0, which counts as unknown here. Other numbers lie close to
  // known ones, such as 4144 next to 4143.
  for (const int32_t status : {0, -1, 3999, 4119, 4141, 4144}) {
    EXPECT_STREQ(QX_Error_Message(QXStatus{status}), "Unknown Error");
  }
}

// The application's functions have no argument through which to find a test's records.
ConfigBlock* suppliedBlock;
DictionaryRecord* suppliedDictionary;

/// A sparse block and a dictionary of one chain, in place of all files.
class SuppliedRecords : public LibraryFixture {
 protected:
  SuppliedRecords() {
    block.version = QX_VERSION_BANNER;
    // The dictionary comes from the callback, so no file of this name is opened.
    block.strings[DICTIONARY_FILE] = "unread";
    block.strings[LOG_FILE] = "own.log";
    block.serviceCount = 1;
    block.serviceNames = names;
    block.serviceUids = uids;
    block.acceptedTitles = titles;
    // An entry belongs to the chain given by its tag modulo the number of chains, and a lookup
    // searches only there.
    chains[QX_ATT_ROWS % QX_DICTIONARY_CHAINS] = &entry;
    suppliedBlock = &block;
    suppliedDictionary = &dictionary;
  }
  // The library holds pointers into the members below, so it is released before they are
  // destroyed. The status is ignored because a test may have released it already.
  ~SuppliedRecords() override { QX_Library_Release(); }

  static ConfigBlock* QX_CALL giveBlock() { return suppliedBlock; }
  static const DictionaryRecord* QX_CALL giveDictionary() { return suppliedDictionary; }
  static QXStatus start() { return QX_Library_Initialization(giveBlock, giveDictionary, nullptr); }

  const char* names[1] = {"OWN_SERVICE"};
  const char* uids[1] = {"1.2.3"};
  // The list of titles has no count and ends with a null pointer.
  const char* titles[2] = {"OWN_TITLE", nullptr};
  ConfigBlock block{};
  // This entry has the same tag but stands second in the chain, so the first match has to win.
  DictEntry hidden{nullptr, QX_ATT_ROWS, QX_VR_US, 1, 1, "Hidden", nullptr};
  DictEntry entry{&hidden, QX_ATT_ROWS, QX_VR_US, 1, 1, "Own Rows", nullptr};
  const DictEntry* chains[QX_DICTIONARY_CHAINS] = {};
  DictionaryRecord dictionary{nullptr, chains};
};

TEST_F(SuppliedRecords, AreUsedInPlaceAndGetTheirOwnPointersBack) {
  block.logDestinations[T6_MESSAGE] = QX_LOG_TO_MEMORY;  // The dump meets every null.
  block.owned[LOG_FILE] = 1;                             // Not the library's to free, all the same.
  // The copy keeps the pointers as they were before the library touched the block.
  const ConfigBlock before = block;
  ASSERT_OK(start());

  // The first round ends in a reset that reads the block again. The second can find own.log and
  // the old titles only if that reset put the pointers back.
  for (const auto end : {QX_Library_Reset, QX_Library_Release}) {
    char text[64];
    ASSERT_OK(QX_Get_Tag_Info(QX_ATT_ROWS, text, sizeof text));
    EXPECT_STREQ(text, "Own Rows");
    ASSERT_OK(QX_Get_Quexon_Service("1.2.3", text, sizeof text));
    EXPECT_STREQ(text, "OWN_SERVICE");
    EXPECT_EQ(setting(DICTIONARY_ACCESS), "MEM");
    EXPECT_EQ(setting(LOG_FILE), "own.log");
    EXPECT_EQ(block.acceptedTitles, titles);

    ASSERT_OK(QX_Set_Int_Config_Value(WRITE_TIMEOUT, 7));
    ASSERT_OK(QX_Set_String_Config_Value(LOG_FILE, "other.log"));
    ASSERT_OK(QX_Set_String_Config_Value(ACCEPT_LIST_OF_APPLICATION_TITLES, "A,B"));
    // The set calls write into the supplied block itself, so the change is visible here without a
    // get call.
    EXPECT_STREQ(block.strings[LOG_FILE], "other.log");
    EXPECT_STREQ(block.acceptedTitles[1], "B");
    ASSERT_OK(end());
  }
  // Numbers are not put back: the 7 remains in the block after the release.
  EXPECT_EQ(block.ints[WRITE_TIMEOUT], 7);
  EXPECT_EQ(block.acceptedTitles, titles);
  // This compares addresses and not texts, so equal copies would not pass.
  EXPECT_TRUE(std::equal(block.strings, std::end(block.strings), before.strings));
  EXPECT_THAT(block.owned, testing::ElementsAreArray(before.owned));
}

TEST_F(SuppliedRecords, AreRefusedWhenAbsentOrOfAnotherVersion) {
  // A fault of the configuration leaves the library uninitialized.
  block.version = "Quexon Toolkit, Version 5.6.0, Jan 16, 2018";
  EXPECT_EQ(start(), QX_ERR_VERSION_MISMATCH);
  suppliedBlock = nullptr;
  EXPECT_EQ(start(), QX_ERR_CONFIG_PARAMETER);
  EXPECT_EQ(QX_Library_Release(), QX_ERR_NOT_INITIALIZED);

  // A later fault leaves it initialized.
  suppliedBlock = &block;
  // A null version is accepted unchecked, so the start gets as far as the dictionary, whose
  // version is the one refused.
  block.version = nullptr;
  dictionary.version = "another";
  EXPECT_EQ(start(), QX_ERR_VERSION_MISMATCH);
  suppliedDictionary = nullptr;
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_DICTIONARY_FILE);
  // A block without services is refused as a fault of the configuration.
  block.serviceCount = 0;
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_CONFIG_PARAMETER);

  // A refused block is not read.
  block.version = "another";
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_VERSION_MISMATCH);
  // The block still names own.log, so the setting shown is the library's default.
  EXPECT_EQ(setting(LOG_FILE), "halvo.log");
}

}  // namespace
}  // namespace quexon::test

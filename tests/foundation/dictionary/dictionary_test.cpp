/*
 * Looks up tags, names and keywords, first in the dictionary that comes with the library and then
 * in files built byte by byte by the tests. The builder writes a signature record and then the
 * entries, and the fixture stores the result, names it in the system profile and resets the
 * library to read it. Lookups are turned into one line of text, so a found entry and a failure
 * status are compared in the same way.
 */
#include "support/library_test.h"

namespace quexon::test {
namespace {

/// "name, VR code, least-most", or the status.
template <class Call>
std::string describe(Call call) {
  // The five outputs are handed to the call in the order that both lookup functions share. A bare
  // number such as 4043 in an expectation is therefore a status, not a name.
  char name[128];
  QX_VR_CODE vr{};
  uint16_t low = 0, high = 0;
  const QXStatus status = call(name, int32_t{sizeof name}, &vr, &low, &high);
  if (status != QX_OK) return std::to_string(status);
  return (testing::Message() << name << ", " << vr << ", " << low << "-" << high).GetString();
}

std::string entryOf(uint32_t tag) {
  // The lambda puts the tag in front and passes the outputs through as a pack, so one describe
  // serves both functions.
  return describe([&](auto... out) { return QX_Get_Tags_Dict_Info(tag, out...); });
}

std::string entryOf(const char* creator, uint16_t group, uint8_t element) {
  return describe(
      [&](auto... out) { return QX_Get_pTags_Dict_Info(creator, group, element, out...); });
}

class ShippedDictionary : public LibraryTest {};

TEST_F(ShippedDictionary, FindsStandardRepeatingAndGroupLengthTags) {
  EXPECT_EQ(entryOf(QX_ATT_IMAGE_TYPE), "Image Type, 2, 2-255");
  // Group 6010 is answered by the entry for repeating overlay groups, while the odd group 6001 in
  // the next line is not.
  EXPECT_EQ(entryOf(0x60100010), "Overlay Rows, 18, 1-1");
  EXPECT_EQ(entryOf(0x60010010), "4043");
  // The name of a group length is made from the group number, so it needs no entry of its own.
  EXPECT_EQ(entryOf(0x00AB0000), "Group 00AB Length, 21, 1-1");
  EXPECT_EQ(entryOf(0), "4070");

  // For group 0003 this switch decides whether a length element is known at all.
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_PRIVATE_ATTRIBUTES, 0));
  EXPECT_EQ(entryOf(0x00030000), "4043");
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_PRIVATE_ATTRIBUTES, 1));
  EXPECT_EQ(entryOf(0x00030000), "Group 0003 Length, 21, 1-1");

  EXPECT_EQ(entryOf(QX_ATT_RETRIEVE_URL), "Retrieve URL, 14, 1-1");
  // The switch changes the VR reported for this single tag from 14 to 15.
  ASSERT_OK(QX_Set_Bool_Config_Value(ATT_00081190_USE_UT_VR, 1));
  EXPECT_EQ(entryOf(QX_ATT_RETRIEVE_URL), "Retrieve URL, 15, 1-1");
}

TEST_F(ShippedDictionary, CutsANameButNotAKeyword) {
  char text[16] = "untouched";
  EXPECT_EQ(QX_Get_Tag_Info(QX_ATT_ROWS, text, 0), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_Tag_Keyword(QX_ATT_ROWS, text, 4), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_Tag_Keyword(0x00090000, text, sizeof text), QX_ERR_TAG);
  EXPECT_STREQ(text, "untouched");
  // Rows needs five bytes. With four the name is cut to Row and an error is still returned,
  // whereas the keyword call above wrote nothing.
  EXPECT_EQ(QX_Get_Tag_Info(QX_ATT_ROWS, text, 4), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_STREQ(text, "Row");
}

// The tag of the first record tells how names are stored: in 64 bytes each with this value, and
// ended by a null character with the one below.
constexpr uint32_t kFixedNames = 0xF005F005;
constexpr uint32_t kFreeNames = 0xF006F006;

struct Record {
  uint32_t tag;
  std::string name;
  // Null means that no creator field is written for the record at all.
  const char* creator = nullptr;
  uint8_t vr = QX_VR_LO;
};

std::string dictionaryFile(uint32_t signature, std::vector<Record> records) {
  records.insert(records.begin(), {signature, "Signature"});
  std::string file;
  const auto addPadded = [&](std::string text, size_t size) {
    // Resizing fills up with null characters or cuts. A name of 120 letters in the fixed form thus
    // takes all 64 bytes and has no closing null.
    text.resize(size);
    file += text;
  };
  for (const Record& record : records) {
    // Tags are written high byte first whatever the machine, so 0x00080001 becomes 00 08 00 01.
    for (const int shift : {24, 16, 8, 0}) file += static_cast<char>(record.tag >> shift);
    // Two bytes of VR code come first, then the least and the greatest multiplicity, which read
    // back as 1-2.
    file += {0, static_cast<char>(record.vr), 1, 2};
    addPadded(record.name, signature == kFixedNames ? 64 : record.name.size() + 1);
    if (record.creator) addPadded(record.creator, 513);
  }
  return file;
}

class DictionaryFile : public FixtureDataTest {
 protected:
  QXStatus load(std::string_view content) {
    writeFile(configDir() / "own.dct", content);
    addToSystemProfile("MESSAGE_PARMS", "DICTIONARY_FILE = $(QX3INIDIR)/own.dct");
    clearLog();
    // The status is returned unchecked, since half of the tests load files that must fail.
    return QX_Library_Reset();
  }
};

TEST_F(DictionaryFile, LoadsInBothFormsWithPrivateEntriesByCreator) {
  for (const uint32_t signature : {kFixedNames, kFreeNames}) {
    ASSERT_OK(load(dictionaryFile(signature, {{0x00080001, std::string(120, 'n')},
                                              {0x00080002, "Future VR", nullptr, 31},
                                              {0x00090000, "Zero", "ONE"},
                                              {0x00090001, "Earlier", "ONE"},
                                              {0x00090001, "Second", "TWO"},
                                              {0x00090001, "First", "ONE"}})));
    // The 120 letters are limited by the file to 64 in the fixed form and to 99 on reading in the
    // free form.
    EXPECT_EQ(entryOf(0x00080001),
              std::string(signature == kFixedNames ? 64 : 99, 'n') + ", 7, 1-2");
    // VR code 31 is not known to the library and is read as 24.
    EXPECT_EQ(entryOf(0x00080002), "Future VR, 24, 1-2");
    EXPECT_EQ(entryOf("ONE", 9, 0), "Zero, 7, 1-2");
    // Trailing blanks of a creator do not count, but its case does. Of two entries with the same
    // tag and creator the later one wins.
    EXPECT_EQ(entryOf("ONE  ", 9, 1), "First, 7, 1-2");
    EXPECT_EQ(entryOf("TWO", 9, 1), "Second, 7, 1-2");
    EXPECT_EQ(entryOf("one", 9, 1), "4043");
    // Without a creator a private tag is not found.
    EXPECT_EQ(entryOf(0x00091001), "4043");
  }
}

TEST_F(DictionaryFile, DamageIsLoggedAndKeepsTheEntriesBeforeIt) {
  const Record sound{0x00080001, "Sound"};
  const std::string two = dictionaryFile(kFreeNames, {sound, {0x00080002, "Next"}});
  const auto cut = [&](size_t bytes) { return two.substr(0, two.size() - bytes); };
  // The last record has 13 bytes: four of tag, two of VR, one each for the two multiplicities, and
  // Next with its null. Cutting 1 byte leaves the name open, 6 and 7 take away the multiplicities,
  // 8 halves the VR, and 12 leaves a single byte of the tag.
  const std::pair<std::string, const char*> cases[] = {
      {cut(1), "Error reading a name from the data dictionary file: "},
      {cut(6), "Error reading a VM_high from"},
      {cut(7), "Error reading a VM_low from"},
      {cut(8), "Error reading a VR from"},
      {cut(12), "Error reading a tag from"},
      {dictionaryFile(kFreeNames, {sound, sound}),
       "Dictionary sequence: 00080001 follows 00080001"},
      {dictionaryFile(kFreeNames, {sound, {0x00090002, "B", "CO"}, {0x00090001, "A", "CO"}}),
       "Private dictionary sequence: 00090001,CO follows 00090002,CO"},
  };
  for (const auto& [content, logged] : cases) {
    EXPECT_EQ(load(content), QX_ERR_DICTIONARY_FILE) << logged;
    EXPECT_THAT(logLines(), HasLine(logged));
    // The first record is whole in every case and has to stay usable although the reset failed.
    EXPECT_EQ(entryOf(sound.tag), "Sound, 7, 1-2");
  }

  EXPECT_EQ(load(dictionaryFile(0xF004F004, {sound})), QX_ERR_DICTIONARY_FILE);
  EXPECT_THAT(logLines(), HasLine("generated by release 2.3.3 or later must be used"));
  std::filesystem::remove(configDir() / "own.dct");
  EXPECT_EQ(QX_Library_Reset(), QX_ERR_DICTIONARY_FILE);
  EXPECT_THAT(logLines(), HasLine("Can't open "));
  // With no file to read, nothing is left of the entries loaded before.
  EXPECT_EQ(entryOf(sound.tag), "4043");
}

TEST_F(DictionaryFile, MayBeEmptyOrEndInsideACreator) {
  EXPECT_OK(load(""));
  const std::string file = dictionaryFile(kFreeNames, {{0x00090001, "Dropped", "CO"}});
  // Without its last byte the creator field is incomplete. The record is dropped but the load
  // succeeds, unlike a file that ends inside a name.
  EXPECT_OK(load(file.substr(0, file.size() - 1)));
  EXPECT_EQ(entryOf("CO", 9, 1), "4043");
}

TEST_F(DictionaryFile, KeywordsAreMadeFromNames) {
  // Pairs show where a rule ends. Sub-operations and Cut-off are joined in a longer name but stay
  // two words when alone, and mAs is kept at the end of a name while ms before another word
  // becomes Ms.
  const std::pair<const char*, const char*> cases[] = {
      {"Patient's Name", "PatientName"},
      {"Performing Physicians' name", "PerformingPhysiciansName"},
      {"3D Rendering Type", "ThreeDRenderingType"},
      {"k-space Filtering", "KSpaceFiltering"},
      {"Number of Remaining Sub-operations", "NumberOfRemainingSuboperations"},
      {"Sub-operations", "SubOperations"},
      {"De-identification of pre-medication", "DeidentificationOfPremedication"},
      {"High Pass Cut-off", "HighPassCutoff"},
      {"Cut-off", "CutOff"},
      {"B-scan X-ray", "BscanXRay"},
      {"Exposure in mAs", "ExposureInmAs"},
      {"Time in ms Steps", "TimeInMsSteps"},
      {"Image Position (patient) In/out", "ImagePositionPatientInout"},
  };
  std::vector<Record> records;
  for (const auto& [name, keyword] : cases) {
    // Tags rise by one from 0x00080001, because a file whose tags do not rise is refused.
    records.push_back({static_cast<uint32_t>(0x00080001 + records.size()), name});
  }
  // This tag has a keyword of its own: by the rules above, of and samples would get capitals.
  records.push_back({0x00221642, "Number of samples"});
  ASSERT_OK(load(dictionaryFile(kFreeNames, records)));
  for (size_t place = 0; place < records.size(); ++place) {
    char keyword[64] = "";
    EXPECT_OK(QX_Get_Tag_Keyword(records[place].tag, keyword, sizeof keyword));
    EXPECT_STREQ(keyword, place < std::size(cases) ? cases[place].second : "Numberofsamples");
  }
}

}  // namespace
}  // namespace quexon::test

/*
 * Checks the three places where a bulk value can live: in memory, in a temporary file, or with the
 * application behind a callback. Values go in as blocks or as one buffer and are read back through
 * blocksOf, bytesOf or textsOf, which must give the same bytes wherever they lie. The file cases
 * also watch the directory, since a file must go when its value does. The callback cases use a
 * Keeper, which stores the value and records the requests, so that their order can be compared as
 * well.
 */
#include <filesystem>
#include <optional>

#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr uint32_t kPixels = QX_ATT_PIXEL_DATA;

using BulkValues = FixtureDataTest;

TEST_F(BulkValues, KeepTheirBlocks) {
  const int32_t id = openEmptyMessage();
  // Empty blocks at the start, in the middle and at the end leave no trace, while the borders of
  // the others stay.
  ASSERT_OK(setBlocks(id, kPixels, {"", "abcdef", "", "ghij", ""}));
  EXPECT_THAT(blocksOf(id, kPixels), ElementsAre("abcdef", "ghij"));

  char buffer[10];
  uint32_t length = 0;
  ASSERT_OK(QX_Get_Value_To_Buffer(id, kPixels, 10, buffer, &length));
  EXPECT_EQ(std::string(buffer, length), "abcdefghij");
  // The first block of 6 bytes fits into 8, but the next 4 don't, and the length tells the size of
  // that block.
  EXPECT_EQ(QX_Get_Value_To_Buffer(id, kPixels, 8, buffer, &length),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(length, 4U) << "the block that did not fit";

  // An odd size is refused before the old value is touched. Given in blocks, the fault shows after
  // "ab" has been taken, so there the old value is lost too.
  EXPECT_EQ(QX_Set_Value_From_Buffer(id, kPixels, "odd", 3), QX_ERR_INVALID_VALUE);
  EXPECT_EQ(bytesOf(id, kPixels), "abcdefghij");
  EXPECT_EQ(setBlocks(id, kPixels, {"ab", "odd"}), QX_ERR_CALLBACK_UNEVEN_SIZE);
  EXPECT_EQ(QX_Get_Value_Length(id, kPixels, 1, &length), QX_ERR_NO_VALUE) << "no half value stays";
}

TEST_F(BulkValues, SwapElementsThatLieAcrossBlocks) {
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Add_Nonstandard_Attribute(id, 0x00220001, QX_VR_OD));
  // An OD element has eight bytes. The first one is spread over three blocks and the third over
  // two, and the two bytes "xy" at the end make no whole element and stay as they are.
  ASSERT_OK(setBlocks(id, 0x00220001, {"12", "34", "5678abcdefghAB", "CDEFGHxy"}));
  ASSERT_OK(QX_Byte_Swap_OBOW(id, 0x00220001));
  EXPECT_EQ(bytesOf(id, 0x00220001), "87654321hgfedcbaHGFEDCBAxy");
}

TEST_F(BulkValues, ATextGivenInBlocksIsOneValue) {
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Add_Nonstandard_Attribute(id, 0x00220001, QX_VR_UT));
  ASSERT_OK(setBlocks(id, 0x00220001, {"one ", "text"}));
  EXPECT_THAT(textsOf(id, 0x00220001), ElementsAre("one text"));
}

class TemporaryFiles : public FixtureDataTest {
 protected:
  // The directory and the settings have to be there before SetUp runs, and a constructor is the
  // earlier of the two. With a size of 8, values of a few bytes are enough to get a file.
  TemporaryFiles() {
    std::filesystem::create_directory("temp");
    addToSystemProfile(
        "MESSAGE_PARMS",
        "LARGE_DATA_STORE = FILE\nLARGE_DATA_SIZE = 8\nTEMP_FILE_DIRECTORY = temp\n");
  }

  // Reads the directory anew on each call. The order of the entries is unspecified, so an index
  // makes sense only where a single file is expected.
  static std::vector<std::filesystem::path> files() {
    return {std::filesystem::directory_iterator("temp"), {}};
  }
};

TEST_F(TemporaryFiles, HoldLargeValuesOnlyAndGoWithThem) {
  int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Set_Value_From_Buffer(id, kPixels, "123456", 6));
  EXPECT_THAT(files(), IsEmpty());

  std::string pixels;
  // Each number with its comma takes 8 bytes, so 125000 of them make exactly 1000000. No two are
  // alike, so a block that is lost, repeated or misplaced changes the result.
  for (int n = 0; pixels.size() < 1000000; ++n) pixels += std::to_string(1000000 + n) + ",";
  ASSERT_OK(QX_Set_Value_From_Buffer(id, kPixels, pixels.data(), pixels.size()));
  ASSERT_THAT(files(), SizeIs(1));
  EXPECT_THAT(files()[0].filename().string(), testing::EndsWith("TAG7fe00010N1.100"));
  EXPECT_EQ(blocksOf(id, kPixels).front().size(), 4096U);
  // A plain truth check keeps a failure from printing two texts of a megabyte.
  EXPECT_TRUE(bytesOf(id, kPixels) == pixels);
  EXPECT_EQ(QX_Byte_Swap_OBOW(id, kPixels), QX_ERR_TEMPORARY_FILE);

  ASSERT_OK(QX_Free_Message(&id));
  EXPECT_THAT(files(), IsEmpty());
  // This message is left open on purpose: the reset has to remove its file.
  ASSERT_OK(setBlocks(openEmptyMessage(), kPixels, {"12345678", "90"}));
  ASSERT_OK(QX_Library_Reset());
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(TemporaryFiles, KeepTextValuesWholeAndInOrder) {
  // The texts are longer than this buffer size and must still come back whole.
  ASSERT_OK(QX_Set_Int_Config_Value(OBOW_BUFFER_SIZE, 2));
  const int32_t id = openEmptyMessage();
  setTexts(id, QX_ATT_IMAGE_TYPE, {"ORIGINAL", "", "PRIMARY", "AXIAL"});
  ASSERT_THAT(files(), SizeIs(1));
  // The read also makes the first value current, so the deletion below removes "ORIGINAL". The
  // empty text behind it counts as a value and becomes the first.
  EXPECT_EQ(textOf(id, QX_ATT_IMAGE_TYPE), "ORIGINAL");
  ASSERT_OK(QX_Delete_Current_Value(id, QX_ATT_IMAGE_TYPE));
  EXPECT_THAT(textsOf(id, QX_ATT_IMAGE_TYPE), ElementsAre("", "PRIMARY", "AXIAL"));
}

// A value that changes its VR keeps its bytes, in a file of its own or in memory, and leaves no
// file behind; one that cannot be read under the new VR stays as it was.
TEST_F(TemporaryFiles, GoWithAValueWhoseVrChanges) {
  constexpr uint32_t kTag = 0x00220001;
  const std::string value = "0123456789AB";
  std::vector<std::string> words;
  for (size_t at = 0; at < value.size(); at += 2) {
    // The low byte comes first: "01" is 0x30 and 0x31, which gives 0x3130 or 12592.
    words.push_back(std::to_string(value[at] | value[at + 1] << 8));
  }
  const struct {
    QX_VR_CODE from;
    QX_VR_CODE to;
    QXStatus status;
    size_t files;
    std::vector<std::string> texts;  ///< none: the bytes are read back as they were
  } cases[] = {
      {QX_VR_UN, QX_VR_OB, QX_OK, 1, {}},                 // read anew into a new file
      {QX_VR_UN, QX_VR_UT, QX_OK, 1, {value}},            // the same, as text
      {QX_VR_UN, QX_VR_US, QX_OK, 0, words},              // numbers lie in memory
      {QX_VR_UN, QX_VR_SQ, QX_ERR_INVALID_VALUE, 1, {}},  // no items: the old value stays
      {QX_VR_OB, QX_VR_US, QX_OK, 0, words},              // the same bytes, joined in memory
  };
  for (const auto& [from, to, status, count, texts] : cases) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    int32_t id = openEmptyMessage();
    ASSERT_OK(QX_Add_Nonstandard_Attribute(id, kTag, from));
    ASSERT_OK(QX_Set_Value_From_Buffer(id, kTag, value.data(), value.size()));
    // All 12 bytes start in a file, whatever the first VR, so the count after the change tells
    // whether that file was kept, replaced or dropped.
    ASSERT_THAT(files(), SizeIs(1));
    EXPECT_EQ(QX_Set_Value_Representation(id, kTag, to), status);
    EXPECT_THAT(files(), SizeIs(count));
    if (texts.empty()) {
      EXPECT_EQ(bytesOf(id, kTag), value);
    } else {
      EXPECT_EQ(textsOf(id, kTag), texts);
    }
    ASSERT_OK(QX_Free_Message(&id));
    EXPECT_THAT(files(), IsEmpty());
  }
}

TEST_F(TemporaryFiles, ThatFailAreReported) {
  const int32_t id = openEmptyMessage();
  char buffer[16];
  uint32_t length = 0;
  ASSERT_OK(setBlocks(id, kPixels, {"1234567890"}));
  // The file now holds 4 of the 10 bytes, so it opens but ends too early. Once the directory is
  // gone, opening fails as well.
  std::filesystem::resize_file(files().at(0), 4);
  EXPECT_EQ(QX_Get_Value_To_Buffer(id, kPixels, sizeof buffer, buffer, &length),
            QX_ERR_TEMPORARY_FILE);
  std::filesystem::remove_all("temp");
  EXPECT_EQ(QX_Get_Value_To_Buffer(id, kPixels, sizeof buffer, buffer, &length),
            QX_ERR_TEMPORARY_FILE);
  EXPECT_THAT(logLines(), HasLine("Could not open file for reading"));

  EXPECT_EQ(setBlocks(id, kPixels, {"1234567890"}), QX_ERR_TEMPORARY_FILE);
  EXPECT_THAT(logLines(), HasLine("Could not open temporary file"));
  // The failed set has dropped the earlier value, too.
  EXPECT_EQ(QX_Get_Value_Length(id, kPixels, 1, &length), QX_ERR_NO_VALUE);
}

/// Holds one value for the library, and notes each request as "302 FL" and the like.
struct Keeper {
  QXStatus serve(QX_CALLBACK_REQUEST request, uint32_t* length, void** data, int isFirst,
                 int* isLast) {
    // The flags are noted as they come in, so the text ends in a blank when neither is set, as in
    // "306 ".
    requests.push_back(std::to_string(request) + (isFirst ? " F" : " ") + (*isLast ? "L" : ""));
    if (request == TAKE_DATA && *length > 0) value.append(static_cast<char*>(*data), *length);
    if (request == GIVE_LENGTH)
      *length = claimedLength.value_or(static_cast<uint32_t>(value.size()));
    if (request == GIVE_DATA) {
      // Always four bytes, even beyond the end: the library must cut the last block.
      if (isFirst) position = 0;
      block = (value + "????").substr(position, 4);
      position += block.size();
      *length = static_cast<uint32_t>(block.size());
      *data = block.data();
    }
    // An error is returned after the request has been served, so the notes and the value are
    // complete even then.
    return answer;
  }

  static QXStatus QX_CALL byTag(int32_t, uint32_t, void* self, QX_CALLBACK_REQUEST request,
                                uint32_t* length, void** data, int isFirst, int* isLast) {
    // The pointer is the one given at registration, so a Keeper has to outlive the messages bound
    // to it.
    return static_cast<Keeper*>(self)->serve(request, length, data, isFirst, isLast);
  }

  static QXStatus QX_CALL byName(int32_t, const char* creator, uint16_t, uint8_t, void* self,
                                 QX_CALLBACK_REQUEST request, uint32_t* length, void** data,
                                 int isFirst, int* isLast) {
    // The name arrives without the trailing blank that the registration gives it.
    EXPECT_STREQ(creator, "QUEXON TEST");
    return static_cast<Keeper*>(self)->serve(request, length, data, isFirst, isLast);
  }

  std::vector<std::string> requests;
  std::string value;
  std::string block;
  size_t position = 0;
  std::optional<uint32_t> claimedLength;  ///< the length given in place of that of `value`
  QXStatus answer = QX_OK;
};

class ValueCallbacks : public FixtureDataTest {
 protected:
  void SetUp() override {
    FixtureDataTest::SetUp();
    // Needed for the 306 requests, by which the library asks for the value to be freed.
    ASSERT_OK(QX_Set_Bool_Config_Value(USE_FREE_DATA_CALLBACK, true));
    ASSERT_OK(QX_Register_Application(&application, "KEEPER"));
    id = openEmptyMessage();
  }

  Keeper keeper;
  int32_t application = -1;
  int32_t id = -1;
};

TEST_F(ValueCallbacks, TakeGiveAndFreeTheValue) {
  Keeper replaced;
  ASSERT_OK(QX_Register_Callback_Function(application, kPixels, &replaced, Keeper::byTag));
  // A second registration for the same tag takes the place of the first, so the first Keeper must
  // see no request at all.
  ASSERT_OK(QX_Register_Callback_Function(application, kPixels, &keeper, Keeper::byTag));
  ASSERT_OK(QX_Add_Standard_Attribute(id, kPixels));
  ASSERT_OK(QX_Set_Message_Callbacks(application, id));
  // The message has its own binding by now, so the release ends the registration but not the
  // requests for this message.
  ASSERT_OK(QX_Release_Callback_Function(application, kPixels));
  EXPECT_EQ(QX_Release_Callback_Function(application, kPixels), QX_ERR_TAG);

  ASSERT_OK(setBlocks(id, kPixels, {"abcd", "ef", ""}));
  EXPECT_THAT(blocksOf(id, kPixels), ElementsAre("abcd", "ef"));
  char buffer[8];
  uint32_t length = 0;
  EXPECT_EQ(QX_Get_Value_To_Buffer(id, kPixels, sizeof buffer, buffer, &length),
            QX_ERR_CALLBACK_IS_REGISTERED);
  // From here on the Keeper fails each request. The length query reports that, while freeing the
  // message succeeds and merely logs it.
  keeper.answer = QX_ERR_SYSTEM;
  EXPECT_EQ(QX_Get_Value_Length(id, kPixels, 1, &length), QX_ERR_CALLBACK_FAILED);
  ASSERT_OK(QX_Free_Message(&id));

  // Setting the three blocks gives 306 and three times 302, the empty block being the last.
  // Reading them asks once for the length with 301 and twice for data with 300. The read into a
  // buffer is refused without a request, and the last two come from the failed length query and
  // the freeing.
  EXPECT_THAT(keeper.requests, ElementsAre("306 ", "302 F", "302 ", "302 L", "301 FL", "300 F",
                                           "300 ", "301 FL", "306 "));
  EXPECT_THAT(logLines(), HasLine("calling registered callback with FREE_DATA: System Error"));
  EXPECT_THAT(replaced.requests, IsEmpty());
}

TEST_F(ValueCallbacks, AStreamBeyondFourGigabytesHasNoLength) {
  ASSERT_OK(QX_Register_Callback_Function(application, kPixels, &keeper, Keeper::byTag));
  ASSERT_OK(QX_Add_Standard_Attribute(id, kPixels));
  ASSERT_OK(QX_Set_Message_Callbacks(application, id));
  ASSERT_OK(setBlocks(id, kPixels, {"abcd"}));
  uint32_t length = 0;
  ASSERT_OK(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, EXPLICIT_LITTLE_ENDIAN));
  const uint32_t small = length;

  // With 32-bit sizes the sum would wrap round to a small number.
  keeper.claimedLength = UINT32_MAX - 1 - small;
  // Replacing the 4 bytes by the claimed length brings the stream to 2^32 - 6 bytes, which still
  // fits 32 bits. The 60 characters of the name push it over.
  ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PATIENT_NAME));
  ASSERT_OK(QX_Set_Value_From_String(id, QX_ATT_PATIENT_NAME, std::string(60, 'x').c_str()));
  EXPECT_NE(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, EXPLICIT_LITTLE_ENDIAN), QX_OK);
}

TEST_F(ValueCallbacks, BindOnlyEmptyBulkAttributes) {
  // The group 0009 is odd and thus private. Such an element is registered with its creator, as a
  // number alone does not say whose it is.
  EXPECT_EQ(QX_Register_Callback_Function(application, 0x00091005, &keeper, Keeper::byTag),
            QX_ERR_TAG);
  for (const uint32_t tag : {kPixels, QX_ATT_ROWS}) {
    ASSERT_OK(QX_Register_Callback_Function(application, tag, &keeper, Keeper::byTag));
    ASSERT_OK(QX_Add_Standard_Attribute(id, tag));
  }
  // The value is set before the callbacks are bound, and an attribute that has a value keeps it in
  // the message.
  ASSERT_OK(setBlocks(id, kPixels, {"mine"}));
  ASSERT_OK(QX_Set_Message_Callbacks(application, id));
  EXPECT_THAT(logLines(), HasLine("Ignoring callback for non-OB/OW/OL/OD/OF tag: 0x00280010"));
  EXPECT_EQ(bytesOf(id, kPixels), "mine");
  EXPECT_THAT(keeper.requests, IsEmpty());
}

TEST_F(ValueCallbacks, APrivateOneFollowsItsCreator) {
  for (int count = 0; count < 2; ++count) {
    // Registering twice is allowed but does not add up: one release below ends it, and the second
    // finds nothing.
    ASSERT_OK(QX_Register_pCallback_Function(application, "QUEXON TEST ", 0x0009, 0x05, &keeper,
                                             Keeper::byName));
  }
  EXPECT_EQ(QX_Release_Callback_Function(application, 0), QX_ERR_TAG);
  ASSERT_OK(QX_Add_Private_Attribute(id, "QUEXON TEST", 0x0009, 0x05, QX_VR_OB));
  ASSERT_OK(QX_Set_Message_Callbacks(application, id));
  ASSERT_OK(QX_Release_pCallback_Function(application, "QUEXON TEST", 0x0009, 0x05));
  EXPECT_EQ(QX_Release_pCallback_Function(application, "QUEXON TEST", 0x0009, 0x05), QX_ERR_TAG);

  keeper.value = "held";
  // The creator stands in (0009,0010) and so reserves the elements 1000 to 10FF, where the element
  // 05 becomes 1005.
  EXPECT_EQ(bytesOf(id, 0x00091005), "held");
  // With another creator in that place, the callback no longer matches the attribute. Setting it
  // then fails, but deleting it must still work.
  setTexts(id, 0x00090010, {"OTHER CO"});
  EXPECT_EQ(setBlocks(id, 0x00091005, {"ab"}), QX_ERR_NO_CALLBACK);
  EXPECT_OK(QX_Delete_Attribute(id, 0x00091005));
}

}  // namespace
}  // namespace quexon::test

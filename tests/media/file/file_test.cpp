// File objects, and writing and reading them.
#include "support/encoded.h"
#include "support/images.h"
#include "support/settings.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr uint32_t kPixels = QX_ATT_PIXEL_DATA;
// Both values have an even length and need no pad byte, so each element is 8 bytes of header and 4
// of value, 24 bytes together. Tests below add these sizes up to get offsets.
const std::string kUids =
    element(QX_ATT_SOP_CLASS_UID, "UI", "1.23") + element(QX_ATT_SOP_INSTANCE_UID, "UI", "1.45");
const std::string kRows = element(QX_ATT_ROWS, "US", u16(7));

using Files = LibraryTest;

TEST_F(Files, WritingFillsInTheMetaInformation) {
  // The command field is there to be dropped: the expected file below has no trace of it.
  const int32_t id = decoded(element(QX_ATT_COMMAND_FIELD, "US", u16(1)) + kUids);
  ASSERT_OK(QX_Message_To_File(id, "name"));
  MemorySink sink;
  // Without a transfer syntax the write has to fail before the first block, so that the
  // application is not left with half a file.
  EXPECT_EQ(QX_Write_File(id, 0, &sink, MemorySink::writeFile), QX_ERR_TRANSFER_SYNTAX);
  EXPECT_EQ(sink.blocks, 0U);

  ASSERT_OK(QX_Set_String_Config_Value(IMPLEMENTATION_CLASS_UID, "1.99"));
  ASSERT_OK(QX_Set_String_Config_Value(IMPLEMENTATION_VERSION, "V1"));
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, IMPLICIT_LITTLE_ENDIAN));
  const std::string preamble = patternOf(QX_PREAMBLE_SIZE);
  ASSERT_OK(QX_Set_File_Preamble(id, preamble.data()));
  // The SOP UIDs are copied from the data set, and the last two elements come from the settings
  // above. The group length counts what follows its own element: 14 + 12 + 12 + 26 + 12 + 10 = 86
  // bytes. With 128 of preamble, 4 of prefix, 12 for the length element and 24 of data set the
  // file has 254.
  const std::string meta = element(0x00020001, "OB", "\0\1"s) + element(0x00020002, "UI", "1.23") +
                           element(0x00020003, "UI", "1.45") +
                           element(0x00020010, "UI", kImplicitUid + "\0"s) +
                           element(0x00020012, "UI", "1.99") + element(0x00020013, "SH", "V1");
  const std::string file = preamble + "DICM" + element(0x00020000, "UL", u32(meta.size())) + meta +
                           element(QX_ATT_SOP_CLASS_UID, "", "1.23") +
                           element(QX_ATT_SOP_INSTANCE_UID, "", "1.45");
  EXPECT_EQ(written(id), file);
  EXPECT_EQ(written(opened(file, {2})), file);
  uint32_t length = 0;
  EXPECT_OK(QX_Get_File_Length(id, &length));
  EXPECT_EQ(length, file.size());
}

TEST_F(Files, AreWrittenAndReadInEverySyntax) {
  // These three syntaxes have no UID of their own. The loop below reaches them too, and could not
  // set them on a file without one.
  ASSERT_OK(QX_Set_String_Config_Value(IMPLICIT_BIG_ENDIAN_SYNTAX, "1.2.3.1"));
  ASSERT_OK(QX_Set_String_Config_Value(PRIVATE_SYNTAX_1_SYNTAX, "1.2.3.2"));
  ASSERT_OK(QX_Set_String_Config_Value(PRIVATE_SYNTAX_2_SYNTAX, "1.2.3.3"));
  // The value is itself a run of items, 8 + 12 + 8 = 28 bytes, so the same bytes can stand as a
  // native value of defined length and as the fragments of an encapsulated syntax.
  const std::string fragments = item("") + item("abcd") + sequenceDelimiter();
  // Relies on the enumerators being consecutive and on the named one being the last; a syntax
  // added after it is not tested until this bound moves.
  for (int number = IMPLICIT_LITTLE_ENDIAN; number <= HEVC_H265_M10P_LEVEL_5_1; ++number) {
    SCOPED_TRACE(number);
    const int32_t id =
        opened(fileHeader(kExplicitUid) + kUids + kRows + element(kPixels, "OW", fragments));
    ASSERT_OK(QX_Set_Message_Transfer_Syntax(id, QX_TRANSFER_SYNTAX{number}));
    const int32_t copy = opened(written(id), {10, 2});
    QX_TRANSFER_SYNTAX syntax{};
    EXPECT_OK(QX_Get_Message_Transfer_Syntax(copy, &syntax));
    EXPECT_EQ(syntax, number);
    EXPECT_EQ(textOf(copy, QX_ATT_ROWS), "7");
    EXPECT_EQ(bytesOf(copy, kPixels), fragments);
  }
}

TEST_F(Files, ArePaddedToAMultiple) {
  const int32_t id = opened(fileHeader(kJpegBaselineUid) + kUids +
                            delimited(kPixels, "OB", item("") + item("ab")));
  // The 12 bytes are the header of a padding element without a value. A file of 300 bytes padded
  // to a multiple of 312 would end exactly after that header, but goes on to 624 instead.
  const uint32_t withEmptyPadding = written(id).size() + 12;
  EXPECT_EQ(written(id, withEmptyPadding).size(), 2 * withEmptyPadding) << "padding is never empty";
  const uint32_t most = setting(WORK_BUFFER_SIZE);
  // The padding read back is kept as an element, so a second write without padding gives the same
  // size.
  EXPECT_EQ(written(opened(written(id, most))).size(), most);
  MemorySink sink;
  EXPECT_EQ(QX_Write_File(id, 3, &sink, MemorySink::writeFile), QX_ERR_ODD_PADDING);
  // This multiple is even; it is refused for being larger than the work buffer, whereas the exact
  // size of the buffer was accepted above.
  EXPECT_EQ(QX_Write_File(id, most + 2, &sink, MemorySink::writeFile), QX_ERR_ODD_PADDING);
}

TEST_F(Files, ReadingCopesWithOddMetaGroups) {
  // Just the preamble and the DICM prefix, 128 + 4 bytes, to which each case adds a meta group of
  // its own.
  const std::string start = fileHeader(kImplicitUid).substr(0, 132);
  const std::string implicitRows = element(QX_ATT_ROWS, "", u16(7));
  const std::string syntax = element(0x00020010, "UI", kImplicitUid + "\0"s);
  const std::string deflatedSyntax = element(0x00020010, "UI", kDeflatedUid);
  // One stored deflate block: the byte 1 marks it as the last, then come its length 10 and the
  // complement of that, 0xFFF5, then the 10 bytes of kRows uncompressed. These 15 bytes make the
  // file odd in size, which must not be mistaken for a stray byte.
  const std::string deflatedRows = "\1"s + u16(10) + u16(0xFFF5) + kRows;
  // The file ends before the meta group that its length announces.
  const std::string explicitSyntax = element(0x00020010, "UI", kExplicitUid + "\0"s);
  const std::string naming = element(0x00020012, "UI", "1.2\0"s);
  // Announces 28 + 12 = 40 bytes whatever part holds. With the syntax element alone 12 of them are
  // missing, which is the number expected in the log below.
  const auto metaUpTo = [&](const std::string& part) {
    return start + element(0x00020000, "UL", u32(explicitSyntax.size() + naming.size())) + part;
  };
  const std::tuple<const char*, std::string, QXStatus> cases[] = {
      {"group length too large",
       start + element(0x00020000, "UL", u32(999)) + syntax + implicitRows, QX_OK},
      {"no group length: the next group begins the data set", start + syntax + implicitRows, QX_OK},
      {"no meta group, implicit VR", start + implicitRows, QX_OK},
      {"no transfer syntax, implicit VR", start + element(0x00020001, "OB", "\0\1"s) + implicitRows,
       QX_OK},
      {"deflated, of odd size", fileHeader(kDeflatedUid) + deflatedRows, QX_OK},
      {"deflated, no group length", start + deflatedSyntax + deflatedRows, QX_OK},
      {"odd size, a stray byte", fileHeader(kExplicitUid) + kRows + 'x', QX_OK},
      {"odd size, cut in an element", fileHeader(kExplicitUid) + kRows.substr(0, 9),
       QX_ERR_UNEXPECTED_END},
      {"cut in the meta group", metaUpTo(explicitSyntax), QX_ERR_UNEXPECTED_END},
      {"cut after a header in the meta group", metaUpTo(explicitSyntax + naming.substr(0, 8)),
       QX_ERR_UNEXPECTED_END},
      {"unknown syntax", fileHeader("1.2.3") + kRows, QX_ERR_TRANSFER_SYNTAX},
      {"empty syntax", fileHeader("") + kRows, QX_ERR_TRANSFER_SYNTAX},
      {"no prefix", std::string(200, 'x'), QX_ERR_NOT_A_DICOM_FILE},
  };
  for (const auto& [name, file, status] : cases) {
    // The result must not depend on where the input is cut into blocks, so each file is read whole
    // and with early cuts.
    for (const Cuts& cuts : {Cuts{}, Cuts{2}, Cuts{50}}) {
      const int32_t id = createEmptyFile();
      EXPECT_EQ(readInto(id, file, cuts), status) << name;
      EXPECT_TRUE(status != QX_OK || textOf(id, QX_ATT_ROWS) == "7") << name;
      // A file that named no syntax names the one it was read in, and can be written again.
      if (status == QX_OK) {
        EXPECT_TRUE(written(opened(written(id))) == written(id)) << name;
      }
    }
  }
  EXPECT_THAT(logLines(), HasLine("Bytes after the last whole element ignored: 1"));
  EXPECT_THAT(logLines(),
              HasLine("File meta information ends 12 bytes before its group length says"));
  // 100 bytes end inside the preamble, before the place of the prefix.
  EXPECT_NE(readInto(createEmptyFile(), start.substr(0, 100)), QX_OK);
  // A deflated file with nothing after its meta group must also survive being written and read.
  opened(written(opened(fileHeader(kDeflatedUid))));
}

TEST_F(Files, ReadingCanDoWithoutAPreamble) {
  ASSERT_OK(QX_Set_Bool_Config_Value(FORCE_DICM_IN_PREFIX, 1));
  // 24 + 12 + 200 = 236 bytes, so the place where the prefix would stand, bytes 128 to 131, falls
  // inside the pixel value. The reader has to take the stream from its first byte and supply an
  // empty preamble.
  const std::string stream = kUids + element(kPixels, "OW", patternOf(200));
  for (const Cuts& cuts : {Cuts{}, Cuts{2}}) {
    EXPECT_THAT(encoded(opened(stream, cuts)),
                testing::AllOf(testing::StartsWith(std::string(128, '\0') + "DICM"),
                               testing::EndsWith(stream)));
  }
}

TEST_F(Files, ReadingStopsAtATag) {
  const std::string start = fileHeader(kExplicitUid) + kUids;
  const std::string icon =
      element(QX_ATT_ICON_IMAGE_SEQUENCE, "SQ", item(element(kPixels, "OW", "ab")));
  const std::string file = start + kRows + icon + element(kPixels, "OW", "abcdef");
  int32_t id = -1;
  // Opens a new file object up to the tag and leaves its ID in id, which the checks after each
  // call look at.
  const auto offsetAfter = [&](uint32_t tag, bool bypass) {
    id = createEmptyFile();
    MemorySource source(file, {6});
    uint32_t offset = 0;
    EXPECT_OK(bypass ? QX_Open_File_Upto_Tag_Bypass_Value(testApplication(), id, &source, tag, 0,
                                                          &offset, MemorySource::readFile)
                     : QX_Open_File_Upto_Tag(testApplication(), id, &source, tag, &offset,
                                             MemorySource::readFile));
    return offset;
  };
  EXPECT_EQ(offsetAfter(QX_ATT_ROWS, false), start.size() + kRows.size());
  EXPECT_EQ(tagsOf(id).back(), QX_ATT_ROWS);
  // For this short value the offset lies after its two bytes even when bypassed, although the
  // value is not kept. For the sequence and the pixel data below, the offset lies after the 12
  // byte header, where the value begins.
  EXPECT_EQ(offsetAfter(QX_ATT_ROWS, true), start.size() + kRows.size());
  EXPECT_EQ(textOf(id, QX_ATT_ROWS), "<4017>");
  EXPECT_EQ(offsetAfter(QX_ATT_ICON_IMAGE_SEQUENCE, true), start.size() + kRows.size() + 12);
  int32_t itemId = 0;
  EXPECT_NE(QX_Get_Value_To_Int(id, QX_ATT_ICON_IMAGE_SEQUENCE, &itemId), QX_OK);
  // The listing itself is not checked: the call has to get through a file whose last value was
  // left out. The same goes for the second listing below.
  QX_List_File(id, "listing");

  // The pixel data inside the icon has the same tag but does not end the reading: its value is
  // held, and the offset is that of the outer value, 6 bytes before the end.
  EXPECT_EQ(offsetAfter(kPixels, true), file.size() - 6);
  EXPECT_EQ(bytesOf(itemsOf(id, QX_ATT_ICON_IMAGE_SEQUENCE).at(0), kPixels), "ab");
  uint32_t length = 0;
  EXPECT_OK(QX_Get_Value_Length(id, kPixels, 1, &length));
  EXPECT_EQ(length, 6U);
  QX_List_File(id, "listing");
  MemorySink sink;
  // The length of the value is known but its bytes are not in memory, so the file cannot be
  // written.
  EXPECT_EQ(QX_Write_File(id, 0, &sink, MemorySink::writeFile), QX_ERR_MORE_VALUES_NEEDED);
}

/// Notes the requests of a value callback, and gives back what it took.
struct Recorder {
  // Each request becomes one text: its number, then the length and offset, or the size of the
  // block with first and last. Requests to take data append to value; the others are answered with
  // all of value as a single, last block.
  static QXStatus QX_CALL call(int32_t, uint32_t, void* recorder, QX_CALLBACK_REQUEST request,
                               uint32_t* length, void** data, int isFirst, int* isLast) {
    auto& self = *static_cast<Recorder*>(recorder);
    std::string text = std::to_string(request);
    if (request == TAKE_LENGTH || request == TAKE_BYPASSED_LENGTH) {
      // For these requests data points to the offset of the value, not to its bytes. The cast
      // shows an undefined length, 0xFFFFFFFF, as -1.
      text += " " + std::to_string(static_cast<int32_t>(*length)) + " at " +
              std::to_string(*static_cast<uint32_t*>(*data));
    } else if (request == TAKE_DATA || request == TAKE_RECEIVED_DATA) {
      if (*length != 0) self.value.append(static_cast<char*>(*data), *length);
      text += " "s + (isFirst ? "first " : "") + std::to_string(*length) + (*isLast ? " last" : "");
    } else {
      // On this request length brings the offset in and takes the block size out, so it has to be
      // noted before the next line overwrites it. The offset does not change the answer, which
      // starts at the first byte of value.
      if (request == GIVE_DATA_AT_OFFSET) text += " at " + std::to_string(*length);
      *length = self.value.size();
      if (data) *data = self.value.data();
      *isLast = 1;
    }
    self.requests.push_back(text);
    return self.answer;
  }

  // The recorder is registered by address and must outlive the use of the returned file object.
  // The open is expected to return the recorder's own answer, so setting answer to an error also
  // checks that a failing callback fails the open.
  int32_t read(const std::string& file, decltype(QX_Open_File) open = QX_Open_File,
               const Cuts& cuts = {}) {
    requests.clear();
    value.clear();
    EXPECT_OK(QX_Register_Callback_Function(testApplication(), kPixels, this, call));
    const int32_t id = createEmptyFile();
    MemorySource source(file, cuts);
    EXPECT_EQ(open(testApplication(), id, &source, MemorySource::readFile), answer);
    return id;
  }

  QXStatus answer = QX_OK;
  std::vector<std::string> requests;
  std::string value;
};

TEST_F(Files, ValuesPassThroughCallbacks) {
  Recorder recorder;
  const std::string pixels = element(kPixels, "OW", "abcdef");
  const std::string native = fileHeader(kExplicitUid) + pixels;
  // The header takes 128 + 4 + 12 + 28 = 172 bytes and that of the pixel data 12, so the value
  // begins at 184. A first block of 186 bytes holds 2 bytes of it and leaves 4 for the next.
  const int32_t id = recorder.read(native, QX_Open_File, {186});
  EXPECT_THAT(recorder.requests, ElementsAre("303 6 at 184", "302 first 2", "302 4 last"));
  MemorySink sink;
  ASSERT_OK(QX_Write_File_By_Callback(testApplication(), id, 0, &sink, MemorySink::writeFile));
  EXPECT_THAT(sink.bytes, testing::EndsWith(pixels));
  recorder.read(native, QX_Open_File_Bypass_OBOW);
  EXPECT_THAT(recorder.requests, ElementsAre("304 6 at 184"));

  const std::string fragments = delimited(kPixels, "OB", item("") + item("ab"));
  const std::string encapsulated = fileHeader(kJpegBaselineUid) + fragments;
  EXPECT_THAT(written(recorder.read(encapsulated)), testing::EndsWith(fragments));
  // The empty offset table, 8 bytes, comes as a request of its own (305), then the fragment with
  // its item header, 8 + 2, then the delimiter, 8. The final 300 is the write asking for the
  // value.
  EXPECT_THAT(recorder.requests,
              ElementsAre("303 -1 at 186", "305 first 8", "302 first 10", "302 8 last", "300"));
  // Without its last 8 bytes the value has no delimiter. The callback is still told of the end,
  // with an empty last block.
  recorder.read(encapsulated.substr(0, encapsulated.size() - 8));
  EXPECT_EQ(recorder.requests.back(), "302 0 last");
  ASSERT_OK(QX_Set_Bool_Config_Value(CALCULATE_DEFINED_LENGTH_FOR_CB, 1));
  recorder.read(encapsulated, QX_Open_File_Bypass_OBOW);
  // With lengths counted, the bypassed value is announced as 8 + 10 + 8 = 26 bytes instead of -1.
  // The offset table is handed over before that.
  EXPECT_THAT(recorder.requests, ElementsAre("305 first 8", "304 26 at 186"));

  // A value of 6 bytes is below this minimum, so it stays in memory and the callback hears nothing
  // of it.
  ASSERT_OK(QX_Set_Long_Config_Value(CALLBACK_MIN_DATA_SIZE, 8));
  EXPECT_EQ(bytesOf(recorder.read(native), kPixels), "abcdef");
  EXPECT_THAT(recorder.requests, testing::IsEmpty());
  recorder.answer = QX_ERR_CALLBACK_FAILED;
  recorder.read(encapsulated);
}

// A value of odd length that was left with the application in reading gets its pad byte when it
// is written, as it would from memory.
TEST_F(Files, ABypassedValueOfOddLengthIsWrittenPadded) {
  Recorder recorder;
  // Set for the read alone, since both values have an odd length; the write below runs without it.
  ASSERT_OK(QX_Set_Bool_Config_Value(VORMI_OPEN_FILE, 1));
  const int32_t id = recorder.read(
      fileHeader(kExplicitUid) + element(kPixels, "OW", "abcde") + element(0x00AA0010, "UN", "x"),
      QX_Open_File_Bypass_OBOW);
  ASSERT_OK(QX_Set_Bool_Config_Value(VORMI_OPEN_FILE, 0));
  EXPECT_THAT(recorder.requests, ElementsAre("304 5 at 184"));
  // A bypassing open hands over no bytes, so the value is supplied by hand, in its odd length.
  recorder.value = "abcde";
  MemorySink sink;
  ASSERT_OK(QX_Write_File_By_Callback(testApplication(), id, 0, &sink, MemorySink::writeFile));
  // The elements are written in the order of their tags, not as they were read, and each is padded
  // to an even length.
  EXPECT_THAT(sink.bytes, testing::EndsWith(element(0x00AA0010, "UN", "x\0"s) +
                                            element(kPixels, "OW", "abcde\0"s)));
}

// The application's callbacks are bound for the write alone: one that fails before writing
// leaves the attribute as it found it, to hold its own value again.
TEST_F(Files, AWriteThatFailsUnbindsTheCallbacks) {
  Recorder recorder;
  ASSERT_OK(QX_Register_Callback_Function(testApplication(), kPixels, &recorder, Recorder::call));
  int32_t id = createEmptyFile();
  ASSERT_OK(QX_Add_Standard_Attribute(id, kPixels));
  // A UID that names no known syntax makes the write fail after the callback was registered for
  // the pixel data.
  setTexts(id, QX_ATT_TRANSFER_SYNTAX_UID, {"1.2.3"});
  MemorySink sink;
  EXPECT_EQ(QX_Write_File_By_Callback(testApplication(), id, 0, &sink, MemorySink::writeFile),
            QX_ERR_TRANSFER_SYNTAX);
  // Were the callback still bound, these bytes would go to the recorder and show up in its
  // requests.
  ASSERT_OK(setBlocks(id, kPixels, {"ab"}));
  EXPECT_EQ(bytesOf(id, kPixels), "ab");
  ASSERT_OK(QX_Free_File(&id));
  EXPECT_THAT(recorder.requests, testing::IsEmpty());
}

// A value read into a callback is asked for at its offset in the stream, which goes with it: bound
// again without a stream, the callback holds the value from its first byte.
TEST_F(Files, ACallbackBoundAgainIsAskedFromTheStartOfItsValue) {
  Recorder recorder;
  const std::string fragments = item(numbers({0})) + item("ab");
  for (const bool isEmptiedFirst : {true, false}) {
    SCOPED_TRACE(isEmptiedFirst ? "emptied first" : "bound over its value");
    const int32_t id =
        recorder.read(fileHeader(kJpegBaselineUid) + delimited(kPixels, "OB", fragments));
    EXPECT_EQ(readOffsetTable(id).status, QX_OK);
    // 174 bytes of file header and 12 of element header put the value at 186 in the stream.
    EXPECT_EQ(recorder.requests.back(), "307 at 186");
    if (isEmptiedFirst) {
      ASSERT_OK(QX_Set_Value_To_NULL(id, kPixels));
    }
    ASSERT_OK(QX_Set_Message_Callbacks(testApplication(), id));
    // The value now stands for one that the application holds itself: the table, an item with the
    // single offset 0, and the fragment, without a delimiter.
    recorder.value = fragments;
    EXPECT_EQ(readOffsetTable(id).status, QX_OK);
    EXPECT_EQ(recorder.requests.back(), "307 at 0");
  }
}

TEST_F(Files, HaveANameAndCanBeEmptiedAndConverted) {
  int32_t id = 0;
  // 0x1234 is no command, and the failed call sets the ID to -1.
  EXPECT_EQ(QX_Create_File(&id, "a", "STANDARD_CT", 0x1234), QX_ERR_COMMAND);
  EXPECT_EQ(id, -1);
  ASSERT_OK(QX_Create_File(&id, "a", "STANDARD_CT", C_STORE_RQ));
  EXPECT_THAT(tagsOf(id), testing::IsSupersetOf({QX_ATT_TRANSFER_SYNTAX_UID, QX_ATT_KVP}));
  ASSERT_OK(QX_Reset_Filename(id, "name"));
  char name[5];
  // The name needs 5 bytes with its terminating null.
  EXPECT_EQ(QX_Get_Filename(id, name, 4), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_OK(QX_Get_Filename(id, name, 5));
  EXPECT_STREQ(name, "name");

  // The x replaces the first byte of the preamble, so that emptying the file has something to
  // reset there.
  ASSERT_OK(readInto(id, "x" + fileHeader(kExplicitUid).substr(1) + kRows));
  ASSERT_OK(QX_Empty_File(id));
  EXPECT_EQ(textOf(id, QX_ATT_ROWS), "<4017>");
  // Filled with question marks first, so the comparison shows that all bytes of the preamble were
  // written.
  std::string preamble(QX_PREAMBLE_SIZE, '?');
  EXPECT_OK(QX_Get_File_Preamble(id, preamble.data()));
  EXPECT_EQ(preamble, std::string(QX_PREAMBLE_SIZE, '\0'));

  EXPECT_EQ(QX_Message_To_File(id, "b"), QX_ERR_MESSAGE_ID);
  ASSERT_OK(QX_File_To_Message(id));
  EXPECT_EQ(textOf(id, QX_ATT_TRANSFER_SYNTAX_UID), "<4043>");
  EXPECT_EQ(textOf(id, QX_ATT_COMMAND_FIELD), "<4017>");
  // Once converted, the ID is that of a message, and calls meant for files refuse it.
  EXPECT_EQ(QX_Get_Filename(id, name, 5), QX_ERR_FILE_ID);
  EXPECT_EQ(QX_Empty_File(id), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(readInto(id, ""), QX_ERR_FILE_ID);

  // The item belongs to the message: freeing it through a copy of its ID resets that copy but
  // leaves the item open, until the message itself is freed.
  const int32_t held = addItem(id, QX_ATT_REFERENCED_IMAGE_SEQUENCE);
  int32_t handle = held;
  EXPECT_OK(QX_Free_File(&handle));
  EXPECT_TRUE(handle == -1 && isOpen(held));
  EXPECT_OK(QX_Free_File(&id));
  EXPECT_FALSE(isOpen(held));
  EXPECT_EQ(QX_Free_File(&id), QX_ERR_FILE_ID);
}

TEST_F(Files, BecomeMessagesThatKeepAnEncapsulatedSyntax) {
  // Compressed pixel data can be sent only in its own syntax; native data in any.
  const std::pair<const char*, QXStatus> cases[] = {{kJpegBaselineUid, QX_OK},
                                                    {kExplicitUid, QX_ERR_TRANSFER_SYNTAX}};
  for (const auto& [uid, status] : cases) {
    // Neither file has pixel data, so it is the syntax alone that decides whether it is kept.
    const int32_t id = opened(fileHeader(uid) + kRows);
    ASSERT_OK(QX_File_To_Message(id));
    QX_TRANSFER_SYNTAX syntax{};
    EXPECT_EQ(QX_Get_Message_Transfer_Syntax(id, &syntax), status) << uid;
    if (status == QX_OK) {
      EXPECT_EQ(syntax, JPEG_BASELINE);
    }
  }
}

TEST_F(Files, EachKindOfObjectKeepsItsSyntaxInItsOwnPlace) {
  // The private creator ACME reserves the block that holds element 0x1001. One sequence item
  // carries pixel data and the other does not, and only the first lets its syntax be reset.
  const int32_t message =
      decoded(element(0x00090010, "LO", "ACME") + element(0x00091001, "SQ", item(kRows)) +
              element(QX_ATT_ICON_IMAGE_SEQUENCE, "SQ", item(element(kPixels, "OW", "ab"))));
  const struct {
    int32_t id;
    QXStatus set, reset, getAfterReset;
  } cases[] = {
      {message, QX_OK, QX_OK, QX_ERR_TRANSFER_SYNTAX},
      {itemsOf(message, QX_ATT_ICON_IMAGE_SEQUENCE).at(0), QX_OK, QX_OK, QX_ERR_TRANSFER_SYNTAX},
      {itemsOf(message, 0x00091001).at(0), QX_OK, QX_ERR_MESSAGE_ID, QX_OK},
      {createEmptyFile(), QX_OK, QX_OK, QX_OK},
      {openEmptyItem(), QX_ERR_MESSAGE_ID, QX_ERR_MESSAGE_ID, QX_ERR_MESSAGE_ID},
      {createDicomdir(), QX_ERR_MESSAGE_ID, QX_ERR_MESSAGE_ID, QX_ERR_MESSAGE_ID}};
  for (const auto& row : cases) {
    QX_TRANSFER_SYNTAX syntax{};
    EXPECT_EQ(QX_Set_Message_Transfer_Syntax(row.id, RLE), row.set);
    // No UID is configured for this syntax here, so it is refused even where RLE was accepted, and
    // the checks that follow show that RLE is still in place.
    EXPECT_EQ(QX_Set_Message_Transfer_Syntax(row.id, PRIVATE_SYNTAX_1), QX_ERR_TRANSFER_SYNTAX);
    EXPECT_EQ(QX_Get_Message_Transfer_Syntax(row.id, &syntax), row.set);
    EXPECT_EQ(syntax == RLE, row.set == QX_OK);
    EXPECT_EQ(QX_Reset_Message_Transfer_Syntax(row.id), row.reset);
    EXPECT_EQ(QX_Get_Message_Transfer_Syntax(row.id, &syntax), row.getAfterReset);
  }
}

}  // namespace
}  // namespace quexon::test

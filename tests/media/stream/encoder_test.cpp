// The encoder and the length calls, against bytes that are built by hand.
#include <algorithm>

#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;

// One tag serves at every depth, so a nested sequence differs from its parent by position alone.
constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
// Explicit VR form. Tests in implicit VR build their own leaf with an empty VR string, which makes
// element() leave the VR out.
const std::string kPatientIdLeaf = element(QX_ATT_PATIENT_ID, "LO", "ID");

// Ties the two calls together: QX_Get_Stream_Length must announce what QX_Message_To_Stream then
// delivers. Tests of good input go through measured(), tests of refusals through encode(), because
// measured() expects both calls to succeed.
class Encoder : public LibraryTest {
 protected:
  /// The stream, whose announced length is checked.
  static std::string measured(int32_t id, QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN) {
    uint32_t length = 0;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
    // returns the stream cannot do.
    EXPECT_OK(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, syntax));
    const std::string stream = encoded(id, syntax);
    EXPECT_EQ(length, stream.size());
    return stream;
  }

  // Hands the status back unjudged, so that a test can name the error it expects.
  static QXStatus encode(int32_t id, QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN) {
    MemorySink sink;
    const QXStatus status =
        QX_Message_To_Stream(id, 0, UINT32_MAX, syntax, &sink, MemorySink::writeStream);
    // Checked on success and on failure alike: a receiver must see the end of the stream exactly
    // when the call returns QX_OK, so a refused encoding is never taken for a whole one.
    EXPECT_EQ(sink.isComplete, status == QX_OK);
    return status;
  }
};

TEST_F(Encoder, WritesEachKindOfValueInBothByteOrders) {
  const int32_t id = openEmptyMessage();
  setTexts(id, QX_ATT_IMAGE_TYPE, {"A", "BC", "DE"});
  setTexts(id, QX_ATT_SOP_CLASS_UID, {"1.2"});
  // An attribute that was added but never given a value leaves no bytes, whereas the one set to
  // NULL next is written with length zero. The expected stream therefore has a patient name and no
  // study date.
  ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_STUDY_DATE));
  ASSERT_OK(QX_Set_Value_To_NULL(id, QX_ATT_PATIENT_NAME));
  ASSERT_OK(QX_Set_Value_From_Double(id, QX_ATT_DIFFUSION_B_VALUE, 2.0));
  // A tag value is two 16-bit numbers, each swapped by itself: 0x00181063 becomes 18 00 63 10 in
  // little endian, not 63 10 18 00.
  ASSERT_OK(QX_Set_Value_From_ULongInt(id, QX_ATT_FRAME_INCREMENT_POINTER, 0x00181063));
  ASSERT_OK(QX_Set_Value_From_Int(id, QX_ATT_ROWS, 0x0102));
  ASSERT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, "abcd", 4));

  // The three texts join to "A\BC\DE", seven characters, and a blank makes eight. A UID is padded
  // with a zero byte instead. 2.0 is 0x4000000000000000 as a double, so in little endian its one
  // byte that is not zero comes last.
  EXPECT_EQ(measured(id), element(QX_ATT_IMAGE_TYPE, "CS", "A\\BC\\DE ") +
                              element(QX_ATT_SOP_CLASS_UID, "UI", "1.2\0"s) +
                              element(QX_ATT_PATIENT_NAME, "PN", "") +
                              element(QX_ATT_DIFFUSION_B_VALUE, "FD", "\0\0\0\0\0\0\0\x40"s) +
                              element(QX_ATT_FRAME_INCREMENT_POINTER, "AT", "\x18\0\x63\x10"s) +
                              element(QX_ATT_ROWS, "US", "\2\1") +
                              element(QX_ATT_PIXEL_DATA, "OW", "abcd"));
  // Tags, lengths and numbers turn round, and OW data is swapped in 16-bit words, so "abcd"
  // becomes "badc". The literals are split before "FD" and "AT" because a hex escape takes in
  // every hex digit that follows it: "\x87FD" would be one escape.
  EXPECT_THAT(measured(id, EXPLICIT_BIG_ENDIAN),
              testing::EndsWith("\0\x18\x90\x87"s + "FD\0\x08\x40\0\0\0\0\0\0\0"s +
                                "\0\x28\0\x09"s + "AT\0\4\0\x18\x10\x63"s +
                                "\0\x28\0\x10US\0\2\1\2"s + "\x7F\xE0\0\x10OW\0\0\0\0\0\4badc"s));
  // With no VR in the header, the length takes four bytes for both attributes.
  EXPECT_THAT(
      measured(id, IMPLICIT_LITTLE_ENDIAN),
      testing::EndsWith(element(QX_ATT_ROWS, "", "\2\1") + element(QX_ATT_PIXEL_DATA, "", "abcd")));
}

// Every value is written with even length (PS3.5 7.1.1), so that the stream reads back in every
// syntax, from memory or from a temporary file. In big endian a pad byte that completes a word is
// swapped with it, as the value read in little endian with its pad would be.
TEST_F(Encoder, PadsEveryOddValueAndKeepsAPartialWord) {
  // Both sizes are odd, so each value needs its pad byte: 301 bytes are written as 302, and 211 as
  // 212.
  const std::string large = patternOf(301);
  const std::string unknown = patternOf(211);
  for (const char* store : {"MEM", "FILE"}) {
    SCOPED_TRACE(store);
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    ASSERT_OK(QX_Set_Bool_Config_Value(VORMI_OPEN_FILE, 1));  // to read a stream of odd length
    // "abcdef" is one OL word of four bytes and half of another; "abc" is one OW word and half of
    // another. These remainders are what the byte swapping must not lose.
    const int32_t id =
        decoded(element(0x00420011, "OB", large) + element(0x00660040, "OL", "abcdef") +
                element(0x00AA0010, "UN", unknown) + element(0x00AA0012, "OW", "abc"));
    // The allowance ends here, so the streams that are read back below must do without it.
    ASSERT_OK(QX_Set_Bool_Config_Value(VORMI_OPEN_FILE, 0));
    const std::string stream = measured(id);
    // EXPECT_TRUE on a comparison keeps hundreds of binary bytes out of the message when it fails.
    EXPECT_TRUE(stream == element(0x00420011, "OB", large + '\0') +
                              element(0x00660040, "OL", "abcdef") +
                              element(0x00AA0010, "UN", unknown + '\0') +
                              element(0x00AA0012, "OW", "abc\0"s));
    const std::string bigEndian = measured(id, EXPLICIT_BIG_ENDIAN);
    // The length byte 6 comes first. The whole word "abcd" is reversed to "dcba", and the two
    // bytes left over stay in their order.
    EXPECT_THAT(bigEndian, testing::HasSubstr("\6dcbaef"));
    // The pad comes before the swap: "abc" is padded to the words "ab" and "c\0", which become
    // "ba" and "\0c". Swapping first would leave the pad at the end.
    EXPECT_THAT(bigEndian, testing::EndsWith("OW\0\0\0\0\0\4ba\0c"s));
    for (const QX_TRANSFER_SYNTAX syntax : {EXPLICIT_BIG_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN}) {
      // Back in explicit little endian, the stream must equal the first one. The pads are by then
      // part of the values, so a second pass adds none.
      EXPECT_TRUE(encoded(decoded(encoded(id, syntax), syntax)) == stream) << syntax;
    }
  }
}

TEST_F(Encoder, WritesSequencesInEitherForm) {
  const int32_t id = openEmptyMessage();
  // The inner addItem returns the item that the outer one nests in. The message ends up with two
  // items in one sequence: the first holds a sequence with the patient ID, the second is empty.
  setTexts(addItem(addItem(id, kSequence), kSequence), QX_ATT_PATIENT_ID, {"ID"});
  addItem(id, kSequence);
  ASSERT_OK(QX_Set_Value_To_NULL(id, QX_ATT_CONTENT_SEQUENCE));
  const std::string leaf = element(QX_ATT_PATIENT_ID, "LO", "ID");

  // Lengths add up from the inside: the leaf has 10 bytes, its item 18, the inner sequence 30, the
  // item around it 38. With the empty item's 8 bytes, the outer sequence announces 46.
  EXPECT_EQ(measured(id),
            element(kSequence, "SQ", item(element(kSequence, "SQ", item(leaf))) + item("")) +
                element(QX_ATT_CONTENT_SEQUENCE, "SQ", ""));
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, 1));
  // Each item and each sequence gains a delimiter of 8 bytes, the empty item and the empty
  // sequence too.
  EXPECT_EQ(measured(id), delimited(kSequence, "SQ",
                                    delimitedItem(delimited(kSequence, "SQ", delimitedItem(leaf))) +
                                        delimitedItem("")) +
                              delimited(QX_ATT_CONTENT_SEQUENCE, "SQ", ""));
}

// In implicit VR a reader knows a sequence by its dictionary or by its undefined length. Private
// sequences, and those of tags that the dictionary does not have as SQ, keep undefined length in
// either form of writing; the others take the form that was asked for.
TEST_F(Encoder, GivesSequencesThatNoDictionaryKnowsUndefinedLengthInImplicitVr) {
  const std::string leaf = element(QX_ATT_PATIENT_ID, "", "ID");
  const std::string creator = element(0x00090010, "", "ACME");
  // Undefined length lets the reader take the private and the unknown tag for sequences here. The
  // sequence with the lowest tag stands last in this input and is expected first in the output,
  // since attributes are written in the order of their tags.
  const int32_t id =
      decoded(creator + delimited(0x00091010, "", delimitedItem(leaf)) +
                  delimited(0x00AA0020, "", delimitedItem(leaf)) +
                  delimited(kSequence, "", delimitedItem(delimited(0x00AA0020, "", item(leaf)))),
              IMPLICIT_LITTLE_ENDIAN);
  // In explicit VR the VR says it.
  EXPECT_THAT(measured(id), testing::EndsWith(element(
                                0x00AA0020, "SQ", item(element(QX_ATT_PATIENT_ID, "LO", "ID")))));
  for (const bool undefinedLengths : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, undefinedLengths));
    // Items follow the setting even inside a sequence that must keep undefined length; the
    // exception covers the sequence's own header and delimiter, not what it holds.
    const auto inItem = [&](const std::string& content) {
      return undefinedLengths ? delimitedItem(content) : item(content);
    };
    const std::string unknown = delimited(0x00AA0020, "", inItem(leaf));
    // The sequence that the dictionary knows is the one whose own form changes between the two
    // rounds. The unknown one is the same at the top level and inside the item.
    EXPECT_EQ(measured(id, IMPLICIT_LITTLE_ENDIAN),
              (undefinedLengths ? delimited(kSequence, "", inItem(unknown))
                                : element(kSequence, "", inItem(unknown))) +
                  creator + delimited(0x00091010, "", inItem(leaf)) + unknown);
  }
}

// A sequence where the dictionary has another VR, or another VR where it has SQ, cannot be written
// in implicit VR: readers, who go by their dictionary, would fail on it. In explicit VR either is
// written as it is, and in implicit VR an empty value is no clash.
TEST_F(Encoder, RefusesInImplicitVrWhatTheDictionaryHasAsAnotherKindOfValue) {
  // One case for each direction of the clash: a text where the dictionary has a sequence, and a
  // sequence where it has a text.
  const struct {
    std::string stream;
    const char* logLine;
  } cases[] = {
      {element(QX_ATT_PROJECTION_EPONYMOUS_NAME_CODE_SEQUENCE, "CS", "FFS "),
       "Tag (0018,5104) is CS where the dictionary has SQ: implicit VR cannot carry it"},
      {element(QX_ATT_PATIENT_POSITION, "SQ", item(kPatientIdLeaf)),
       "Tag (0018,5100) is SQ where the dictionary has CS: implicit VR cannot carry it"},
  };
  for (const auto& [stream, logLine] : cases) {
    const int32_t id = decoded(stream);
    EXPECT_EQ(measured(id), stream);
    uint32_t length = 0;
    // The length call must refuse with the same status as the encoding, or a caller would reserve
    // room for a stream that can never be written.
    EXPECT_EQ(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, IMPLICIT_LITTLE_ENDIAN),
              QX_ERR_VR_INCOMPATIBLE);
    EXPECT_EQ(encode(id, IMPLICIT_LITTLE_ENDIAN), QX_ERR_VR_INCOMPATIBLE);
    EXPECT_THAT(logLines(), HasLine(logLine));
  }
  // The same tag and VR as in the first refused case, but without a value: the header with length
  // zero reads the same under either VR.
  const std::string empty = element(QX_ATT_PROJECTION_EPONYMOUS_NAME_CODE_SEQUENCE, "CS", "");
  EXPECT_EQ(measured(decoded(empty), IMPLICIT_LITTLE_ENDIAN),
            element(QX_ATT_PROJECTION_EPONYMOUS_NAME_CODE_SEQUENCE, "", ""));
}

// Outside a DICOMDIR object, the links between directory records hold the offsets of the stream
// that the records came from; they are written as the offsets of the records in the new one.
TEST_F(Encoder, WritesTheLinksOfRecordsReadFromAStreamAtTheirRecords) {
  // Each link is a UL element of 12 bytes and the sequence header has 12 more: 12 + 12 + 12 = 36.
  constexpr uint32_t kFirstRecord = 36;  // behind the two root links and the sequence's header
  constexpr uint32_t kNowhere = 1000;
  const auto link = [](uint32_t tag, uint32_t offset) { return element(tag, "UL", u32(offset)); };
  const std::string type = element(QX_ATT_DIRECTORY_RECORD_TYPE, "CS", "PATIENT ");
  const auto directory = [&](bool isDelimited) {
    // The first record takes 8 bytes of item header, 12 for its link and 16 for its type, 36 in
    // all; an item delimiter makes it 44. The second record thus starts at 72 or at 80.
    const uint32_t second = kFirstRecord + (isDelimited ? 44 : 36);
    const std::string first = link(QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD, second) + type;
    // Offset 0 ends the chain and stays 0. The other link points far behind the stream, which has
    // fewer than 150 bytes, so no record can match it.
    const std::string last =
        link(QX_ATT_OFFSET_OF_THE_NEXT_DIRECTORY_RECORD, 0) +
        link(QX_ATT_OFFSET_OF_REFERENCED_LOWER_LEVEL_DIRECTORY_ENTITY, kNowhere) + type;
    const std::string records =
        isDelimited ? delimitedItem(first) + delimitedItem(last) : item(first) + item(last);
    return link(QX_ATT_OFFSET_OF_THE_FIRST_DIRECTORY_RECORD_OF_THE_ROOT_DIRECTORY_ENTITY,
                kFirstRecord) +
           link(QX_ATT_OFFSET_OF_THE_LAST_DIRECTORY_RECORD_OF_THE_ROOT_DIRECTORY_ENTITY, second) +
           (isDelimited ? delimited(QX_ATT_DIRECTORY_RECORD_SEQUENCE, "SQ", records)
                        : element(QX_ATT_DIRECTORY_RECORD_SEQUENCE, "SQ", records));
  };
  for (const bool isReadDelimited : {false, true}) {
    // Written in the form opposite to the one it was read in, the second record moves from 72 to
    // 80 or back. Links that were merely copied would then point to the wrong place.
    ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_UNDEFINED_LENGTH_SQ, !isReadDelimited));
    EXPECT_EQ(measured(decoded(directory(isReadDelimited))), directory(!isReadDelimited));
  }
  EXPECT_THAT(logLines(), HasLine("Directory record offset 1000 names no record, and is written as "
                                  "it is"));
}

TEST_F(Encoder, RefusesNestingThatNoReaderOfOursWouldTake) {
  const int32_t id = openEmptyMessage();
  int32_t innermost = id;
  // Each pass opens one more sequence inside the item made by the last, so the message ends up
  // exactly 256 levels deep, the deepest that is still taken.
  for (int depth = 0; depth < 256; ++depth) innermost = addItem(innermost, kSequence);
  const std::string deepest = measured(id);
  // Reader and writer must agree on the limit: what is written at this depth has to be read again.
  EXPECT_EQ(encoded(decoded(deepest)), deepest);

  // Level 257 makes both the length call and the encoding fail.
  addItem(innermost, kSequence);
  uint32_t length = 0;
  EXPECT_EQ(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, EXPLICIT_LITTLE_ENDIAN),
            QX_ERR_SYSTEM);
  EXPECT_EQ(encode(id), QX_ERR_SYSTEM);
}

TEST_F(Encoder, GroupLengthsCountExactlyWhatIsWritten) {
  // More than the 65535 bytes that a 16-bit length can state. Implicit VR has 32-bit lengths, so
  // the text can be read in but not written in explicit VR under its own VR.
  const std::string text(70000, 'x');
  // Both group lengths come in as 1, which is wrong, so a right value in the output must have been
  // counted anew. The attribute (0009,1101) belongs to the block of "USED"; the block of "UNUSED"
  // has none.
  const int32_t id =
      decoded(element(0x00090000, "", u32(1)) + element(0x00090010, "", "UNUSED") +
                  element(0x00090011, "", "USED") + element(0x00091101, "", "ab") +
                  element(0x00100000, "", u32(1)) + element(QX_ATT_PATIENT_COMMENTS, "", text),
              IMPLICIT_LITTLE_ENDIAN);
  EXPECT_EQ(encode(id), QX_ERR_VR_LENGTH);

  // A UN header has a 32-bit length in explicit VR, so the 70000 bytes fit once the text is
  // written as UN.
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPLICIT_VR_TO_UN_FOR_LENGTH_GT_64K, 1));
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_EMPTY_PRIVATE_CREATOR_CODES, 0));
  const std::string comments = element(QX_ATT_PATIENT_COMMENTS, "UN", text);
  const std::string stream = measured(id);
  // The group length is searched for together with the element it counts: 12 bytes of header and
  // 70000 of text, 70012. The header is 12 bytes because the VR became UN, so the count must
  // follow that change.
  const size_t groupEnd = stream.find(element(0x00100000, "UL", u32(comments.size())) + comments);
  // Fatal, because the next check computes with this position.
  ASSERT_NE(groupEnd, stream.npos);
  // Group 0009 ends where group 0010 begins, and a group length does not count its own 12 bytes.
  // The creator that is left out of the stream must be left out of the count as well.
  EXPECT_THAT(stream, testing::StartsWith(element(0x00090000, "UL", u32(groupEnd - 12))));
  EXPECT_THAT(stream, testing::Not(testing::HasSubstr("UNUSED")));
}

TEST_F(Encoder, ExportSettingsApplyToFilesAndNotToStreams) {
  // Counts the modality element behind it: 8 bytes of header and 2 of value.
  const std::string groupLength = element(0x00080000, "UL", u32(10));
  const std::string modality = element(QX_ATT_MODALITY, "CS", "CT");
  const std::string privates = element(0x00090010, "LO", "ACME") + element(0x00091001, "SH", "ab");
  const std::string unknown = element(0x00AA0010, "UN", "xy");
  const std::string all = groupLength + modality + privates + unknown;
  const std::pair<QX_BOOL_KEY, std::string> cases[] = {
      {EXPORT_GROUP_LENGTHS_TO_MEDIA, modality + privates + unknown},
      {EXPORT_PRIVATE_ATTRIBUTES_TO_MEDIA, groupLength + modality + unknown},
      {EXPORT_UN_VR_TO_MEDIA, groupLength + modality + privates}};
  const int32_t file = opened(fileHeader(kExplicitUid) + all);
  // Taken before any setting is changed, while the data set is written whole, so that what is left
  // over is the size of the part in front of it.
  const size_t metaSize = written(file).size() - all.size();
  for (const auto& [key, expected] : cases) {
    ASSERT_OK(QX_Set_Bool_Config_Value(key, 0));
    // With one setting off, the file loses that one kind of attribute, while the stream of the
    // same object still has everything.
    EXPECT_EQ(written(file).substr(metaSize), expected);
    EXPECT_EQ(encoded(file).substr(metaSize), all);
    // Put back, so that each case is tried with a single setting off.
    ASSERT_OK(QX_Set_Bool_Config_Value(key, 1));
  }
}

TEST_F(Encoder, RangesJoinToTheWhole) {
  // The group length 20 counts the modality and the manufacturer, 10 bytes each.
  const std::string whole =
      element(0x00080000, "UL", u32(20)) + element(QX_ATT_MODALITY, "CS", "CT") +
      element(QX_ATT_MANUFACTURER, "LO", "QX") + element(QX_ATT_PATIENT_ID, "LO", "ID");
  const int32_t id = decoded(whole);
  MemorySink first, second;
  // The last tag belongs to the range, hence the + 1 where the second range starts; starting at
  // the same tag would write the modality twice.
  ASSERT_OK(QX_Message_To_Stream(id, 0, QX_ATT_MODALITY, EXPLICIT_LITTLE_ENDIAN, &first,
                                 MemorySink::writeStream));
  ASSERT_OK(QX_Message_To_Stream(id, QX_ATT_MODALITY + 1, UINT32_MAX, EXPLICIT_LITTLE_ENDIAN,
                                 &second, MemorySink::writeStream));
  // 12 bytes of group length and 10 of modality. The group length still says 20 although the
  // manufacturer lies in the other range; otherwise the two parts would not join to the whole.
  EXPECT_EQ(first.bytes.size(), 22U);
  EXPECT_EQ(first.bytes + second.bytes, whole);
}

// Fails at once and counts its calls through the user pointer, so that a test can see whether the
// library goes on after a failure.
QXStatus QX_CALL refuse(int32_t, void* calls, uint32_t, const void*, int, int) {
  ++*static_cast<int*>(calls);
  return QX_ERR_SYSTEM;
}

TEST_F(Encoder, ReportsWhatItCannotDo) {
  const int32_t id = openEmptyMessage();
  EXPECT_EQ(encode(id), QX_ERR_OBJECT_EMPTY);
  EXPECT_EQ(encode(id + 1), QX_ERR_MESSAGE_ID);
  // The message is still empty here, so the unknown syntax is reported ahead of the empty object.
  EXPECT_EQ(encode(id, QX_TRANSFER_SYNTAX{99}), QX_ERR_TRANSFER_SYNTAX);

  const std::string pixels = patternOf(100000);
  ASSERT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, pixels.data(), pixels.size()));
  for (const auto syntax : {EXPLICIT_BIG_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN}) {
    int calls = 0;
    EXPECT_EQ(QX_Message_To_Stream(id, 0, UINT32_MAX, syntax, &calls, refuse),
              QX_ERR_CALLBACK_FAILED);
    // The failure of the first call ends the writing: the callback is not called again, neither
    // with more data nor to close the stream.
    EXPECT_EQ(calls, 1);
  }
}

/// Pixel data that a value callback supplies.
class EncoderWithCallback : public Encoder {
 protected:
  // The library's way into the fixture: the user pointer given at registration is the test object.
  // Requests other than GIVE_DATA learn the announced length; GIVE_DATA overwrites it with the
  // size of the block. The two may disagree, which is what some tests are after.
  static QXStatus QX_CALL give(int32_t, uint32_t, void* test, QX_CALLBACK_REQUEST request,
                               uint32_t* length, void** data, int isFirst, int* isLast) {
    auto& self = *static_cast<EncoderWithCallback*>(test);
    *length = self.announced_;
    if (request != GIVE_DATA) return QX_OK;
    // Starting over on the first call lets one message be encoded several times, as measured()
    // with two syntaxes does.
    if (isFirst) self.given_ = 0;
    // at() throws when a block is requested after the last one, so such a call cannot pass
    // unnoticed. The data handed out stays owned by blocks_.
    std::string& block = self.blocks_.at(self.given_++);
    *length = block.size();
    *data = block.data();
    *isLast = self.given_ == self.blocks_.size();
    return QX_OK;
  }

  // Works for a message or for an item. The fixture holds one set of blocks, so each call replaces
  // those of the call before.
  int32_t bind(int32_t id, uint32_t announced, std::vector<std::string> blocks) {
    announced_ = announced;
    blocks_ = std::move(blocks);
    EXPECT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA));
    EXPECT_OK(QX_Register_Callback_Function(testApplication(), QX_ATT_PIXEL_DATA, this, give));
    EXPECT_OK(QX_Set_Message_Callbacks(testApplication(), id));
    return id;
  }

 private:
  uint32_t announced_ = 0;
  std::vector<std::string> blocks_;
  // Index of the block to give next; it equals the number of blocks once the last has been given.
  size_t given_ = 0;
};

TEST_F(EncoderWithCallback, JoinsBlocksOfOddSize) {
  const std::string large = patternOf(999);
  // 1 + 0 + 999 + 3 + 1 = 1004 bytes. The first block ends in the middle of a word, so its byte
  // must wait for the next block before the two can be swapped. The empty block must not be taken
  // for the end.
  const int32_t id = bind(openEmptyMessage(), 1004, {"a", "", large, "bcd", "e"});
  std::string value = "a" + large + "bcde";
  EXPECT_EQ(measured(id), element(QX_ATT_PIXEL_DATA, "OW", value));
  // The length is even, so at + 1 stays inside the string.
  for (size_t at = 0; at < value.size(); at += 2) std::swap(value[at], value[at + 1]);
  // Skips the OW header: tag, VR, two reserved bytes and a 32-bit length.
  EXPECT_EQ(measured(id, EXPLICIT_BIG_ENDIAN).substr(12), value);
}

TEST_F(EncoderWithCallback, HoldsTheCallbackToItsLength) {
  // The blocks hold 4 bytes. An announcement of 6 or 5 leaves bytes missing, one of 2 is exceeded,
  // and an undefined length is refused in these syntaxes, whose pixel data is not encapsulated.
  const std::pair<uint32_t, QXStatus> cases[] = {{4, QX_OK},
                                                 {6, QX_ERR_MORE_VALUES_NEEDED},
                                                 {2, QX_ERR_CALLBACK_FAILED},
                                                 {5, QX_ERR_MORE_VALUES_NEEDED},
                                                 {kUndefined, QX_ERR_CALLBACK_FAILED}};
  for (const auto syntax : {EXPLICIT_LITTLE_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN}) {
    for (const auto& [announced, status] : cases) {
      EXPECT_EQ(encode(bind(openEmptyMessage(), announced, {"ab", "cd"}), syntax), status)
          << announced;
    }
  }
}

TEST_F(EncoderWithCallback, DelimitsAllThatEnclosesAValueOfUnknownLength) {
  // The callback supplies the item headers and the closing delimiter itself; the expected bytes
  // show that the library adds none of its own.
  const std::string fragments = item("") + item("ab") + sequenceDelimiter();
  const int32_t id = openEmptyMessage();
  bind(addItem(addItem(id, kSequence), QX_ATT_ICON_IMAGE_SEQUENCE), kUndefined, {fragments});
  addItem(id, kSequence);

  const std::string icon = header(QX_ATT_PIXEL_DATA, "OW", kUndefined) + fragments;
  // The unknown length passes outwards from the icon's pixel data through every item and sequence
  // around it. The second item encloses nothing unknown and keeps its defined length of zero.
  EXPECT_EQ(
      encoded(id, JPEG_BASELINE),
      delimited(kSequence, "SQ",
                delimitedItem(delimited(QX_ATT_ICON_IMAGE_SEQUENCE, "SQ", delimitedItem(icon))) +
                    item("")));
  // An unknown length is an answer and no error, which is why this test cannot use measured():
  // there is no number to compare with the size.
  uint32_t length = 0;
  EXPECT_OK(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, JPEG_BASELINE));
  EXPECT_EQ(length, QX_UNDEFINED_LENGTH);
  // The item's failure is that of the call.
  EXPECT_EQ(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, EXPLICIT_LITTLE_ENDIAN),
            QX_ERR_CALLBACK_FAILED);
}

TEST_F(EncoderWithCallback, PadsAFileByWhatWasReallyWritten) {
  const int32_t file = bind(opened(fileHeader(kJpegBaselineUid)), kUndefined,
                            {item("") + item(patternOf(302)), sequenceDelimiter()});
  // The length cannot be known before the callback has delivered, so the padding has to rest on
  // the bytes counted while writing. The result is two full blocks of 512.
  EXPECT_EQ(written(file, 512).size(), 1024U);
}

TEST_F(EncoderWithCallback, RefusesALengthBeyond32Bits) {
  // The value alone fits in 32 bits, but the 12 bytes of its header take the sum to 0x100000004,
  // which would wrap round to 4. No blocks are needed, since a length call does not ask for data.
  const int32_t id = bind(openEmptyMessage(), 0xFFFFFFF8, {});
  uint32_t length = 0;
  EXPECT_EQ(QX_Get_Stream_Length(id, 0, UINT32_MAX, &length, EXPLICIT_LITTLE_ENDIAN),
            QX_ERR_LENGTH_TOO_LARGE);
}

}  // namespace
}  // namespace quexon::test

// The decoder, on bytes that are built by hand.
#include "support/encoded.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
constexpr uint32_t kPixels = QX_ATT_PIXEL_DATA;
// The sizes of the blocks, all even because a plain stream in odd blocks is refused. Blocks of 2
// cut through tags and lengths; 6 ends between the VR and the length of a short header; 0 is an
// empty block in mid-stream.
const Cuts kAllCuts[] = {{}, {2}, {6, 2, 14, 0, 1030, 4}};

const std::string kModality = element(QX_ATT_MODALITY, "CS", "CT");
const std::string kPatientId = element(QX_ATT_PATIENT_ID, "LO", "ID");
const std::string kRows = element(QX_ATT_ROWS, "US", u16(7));

class Decoder : public LibraryTest {
 protected:
  struct Outcome {
    int32_t id = openEmptyMessage();
    QXStatus status = QX_OK;
    // The tag and the offset start at 1, so a 0 in a test's result was written by the call and is
    // not left over from here.
    uint32_t errorTag = 1;
    uint32_t offset = 1;
  };

  static Outcome decode(const std::string& stream, const Cuts& cuts = {}, uint32_t start = 0,
                        uint32_t stop = UINT32_MAX,
                        QX_TRANSFER_SYNTAX syntax = EXPLICIT_LITTLE_ENDIAN) {
    Outcome outcome;
    MemorySource source(stream, cuts);
    // The status is handed back unchecked, since many tests expect a failure and then look at what
    // the message holds all the same.
    outcome.status =
        QX_Stream_To_Message_With_Offset(outcome.id, start, stop, syntax, &outcome.errorTag,
                                         &outcome.offset, &source, MemorySource::readStream);
    return outcome;
  }

  /// Sequences within each other, of undefined length.
  static std::string nested(int depth, const char* vr) {
    // Built from the inside out: each round wraps what is there in one more item and sequence. A
    // depth of 1 gives a sequence with one empty item, a depth of 0 an empty string.
    std::string stream;
    while (depth-- > 0) stream = delimited(kSequence, vr, delimitedItem(stream));
    return stream;
  }
};

TEST_F(Decoder, GivesTheSameInEverySyntaxAndStorageHoweverTheBlocksAreCut) {
  // The VRs have elements of 2, 4 and 8 bytes, so a swap of the wrong width shows in the big
  // endian syntaxes. The 1002 bytes of OL are 250 elements and two bytes over, which have to
  // survive as well. In implicit VR the VRs come back from the dictionary.
  const std::string stream =
      element(QX_ATT_IMAGE_TYPE, "CS", "A\\\\BC ") +
      element(kSequence, "SQ", item(element(kSequence, "SQ", item(kPatientId))) + item("")) +
      element(QX_ATT_DIFFUSION_B_VALUE, "FD", patternOf(16)) +
      element(QX_ATT_FRAME_INCREMENT_POINTER, "AT", patternOf(8)) + kRows +
      element(QX_ATT_TEXT_VALUE, "UT", std::string(40000, 't')) +
      element(QX_ATT_LONG_PRIMITIVE_POINT_INDEX_LIST, "OL", patternOf(1002)) +
      element(QX_ATT_DOUBLE_FLOAT_PIXEL_DATA, "OD", patternOf(30000)) +
      element(kPixels, "OW", patternOf(600));
  const int32_t original = decoded(stream);
  for (const char* store : {"MEM", "FILE"}) {
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    for (const auto syntax : {IMPLICIT_LITTLE_ENDIAN, EXPLICIT_LITTLE_ENDIAN, EXPLICIT_BIG_ENDIAN,
                              IMPLICIT_BIG_ENDIAN, DEFLATED_EXPLICIT_LITTLE_ENDIAN}) {
      for (const Cuts& cuts : kAllCuts) {
        // The original is written in the syntax, read back in the given blocks, and written once
        // more in explicit little endian, where it can be compared with the stream it came from.
        EXPECT_TRUE(encoded(decoded(encoded(original, syntax), syntax, cuts)) == stream)
            << store << " " << syntax << " " << cuts.size();
      }
    }
  }
  EXPECT_THAT(logLines(), testing::IsEmpty());
}

TEST_F(Decoder, NamesTheFaultOfAMalformedStream) {
  // Two of these faults are kept by the shipped profile, and refused by the defaults.
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_OUT_OF_ORDER_TAGS, 0));
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 0));
  // Encapsulated pixel data up to its first item, the empty offset table; the cases add what goes
  // wrong after it.
  const std::string fragments = header(kPixels, "OB", kUndefined) + item("");
  const struct {
    const char* name;
    // Some numbers: six stray bytes are less than the 8 of a header and pass. An item of 8 + 10
    // bytes does not fit in a sequence of 12. An item of 40 fits in one of 48, but only 10 bytes
    // follow. A fragment length of 0xFFFFFFF8 plus its 8-byte header is 0 in 32 bits, so a sum of
    // that width would seem to fit.
    std::string stream;
    QXStatus status;
    // The element that is named: the sequence where an item is missing or does not fit in it, but
    // the item where its own content ends too early.
    uint32_t tag;
  } cases[] = {
      {"a few stray bytes", "\1\2\3\4\5\6", QX_OK, 0},
      {"cut in a text", header(QX_ATT_PATIENT_ID, "LO", 8) + "ab", QX_ERR_UNEXPECTED_END,
       QX_ATT_PATIENT_ID},
      {"cut in a long length", header(kPixels, "OW", 2).substr(0, 10), QX_ERR_UNEXPECTED_END,
       kPixels},
      {"vast pixels", header(kPixels, "OW", 0xFFFFFFFE) + "ab", QX_ERR_UNEXPECTED_END, kPixels},
      {"vast text", header(QX_ATT_TEXT_VALUE, "UT", 0x7FFFFFFE) + "ab", QX_ERR_UNEXPECTED_END,
       QX_ATT_TEXT_VALUE},
      {"text beyond 31 bits", header(QX_ATT_TEXT_VALUE, "UT", 0x80000000), QX_ERR_LENGTH_TOO_LARGE,
       QX_ATT_TEXT_VALUE},
      {"descending", kRows + kPatientId, QX_ERR_TAG_ORDER, QX_ATT_PATIENT_ID},
      {"part of a number", element(QX_ATT_DIFFUSION_B_VALUE, "FD", "abcd"), QX_ERR_VR_LENGTH,
       QX_ATT_DIFFUSION_B_VALUE},
      {"no item", element(kSequence, "SQ", kPatientId), QX_ERR_INVALID_VALUE, kSequence},
      {"item beyond its sequence", header(kSequence, "SQ", 12) + item(kPatientId),
       QX_ERR_INVALID_VALUE, kSequence},
      {"no item delimiter",
       header(kSequence, "SQ", kUndefined) + header(QX_ATT_ITEM, "", kUndefined) + kPatientId,
       QX_ERR_INVALID_VALUE, QX_ATT_ITEM},
      {"short item", header(kSequence, "SQ", 48) + header(QX_ATT_ITEM, "", 40) + kPatientId,
       QX_ERR_INVALID_VALUE, QX_ATT_ITEM},
      {"no sequence delimiter", header(kSequence, "SQ", kUndefined) + item(""),
       QX_ERR_UNEXPECTED_END, kSequence},
      {"no fragment", fragments + item("ab") + kRows, QX_ERR_INVALID_VALUE, kPixels},
      {"fragment length wraps", fragments + header(QX_ATT_ITEM, "", 0xFFFFFFF8),
       QX_ERR_INVALID_VALUE, kPixels},
      {"cut in a fragment", fragments + header(QX_ATT_ITEM, "", 4) + "ab", QX_ERR_UNEXPECTED_END,
       kPixels},
  };
  for (const auto& fault : cases) {
    for (const Cuts& cuts : kAllCuts) {
      SCOPED_TRACE(fault.name);
      // Modality goes in front of the fault so that there is something to keep: what was read
      // before the fault stays in the message.
      const Outcome outcome = decode(kModality + fault.stream, cuts);
      EXPECT_EQ(outcome.status, fault.status);
      EXPECT_EQ(outcome.errorTag, fault.tag);
      EXPECT_EQ(textOf(outcome.id, QX_ATT_MODALITY), "CT");
      int32_t count = 0;
      EXPECT_NE(QX_Get_Value_Count(outcome.id, kPixels, &count), QX_OK) << "half a value is none";
    }
  }
}

TEST_F(Decoder, ToleratesWhatTheSettingsAllow) {
  const std::string unknown = element(0x00AA0010, "SH", "ab");
  // An unknown VR with the long header: two zero bytes, then a length of 32 bits. With the setting
  // off the element is kept as UN.
  const std::string oddVr = u16(0x00AA) + u16(0x0010) + "ZZ" + u16(0) + u32(2) + "ab";
  // No (0009,0010) comes before it, so the element has no creator.
  const std::string orphan = element(0x00091001, "SH", "ab");
  // Each creator element is 8 + 4 bytes long, so the first 12 bytes are what remains when the
  // second is dropped.
  const std::string twice = element(0x00090010, "LO", "ACME") + element(0x00090011, "LO", "ACME");
  // A number of an invalid length is kept whole, as other readers keep it.
  const std::string longNumber = element(0x00209057, "UL", u32(5) + u32(6) + "ab");
  // Two bytes are not even one UL, which takes four.
  const std::string shortNumber = element(0x00209057, "UL", "ab");
  const struct {
    QX_BOOL_KEY key;
    std::string stream;
    // An empty optional means that the decoder refuses the stream, which is not the same as a
    // message left with no attributes.
    std::optional<std::string> off, on;  // what is left of the stream, unless it is refused
  } cases[] = {
      {ALLOW_OUT_OF_ORDER_TAGS, kRows + kModality, {}, kModality + kRows},
      {ALLOW_INVALID_LENGTH_FOR_VR, longNumber, {}, longNumber},
      {ALLOW_INVALID_LENGTH_FOR_VR, shortNumber, {}, shortNumber},
      {ALLOW_INVALID_PRIVATE_ATTRIBUTES, kModality + orphan, kModality, kModality + orphan},
      {ALLOW_DUPLICATE_CREATOR_CODES, twice, twice.substr(0, 12), twice},
      {REJECT_INVALID_VR, oddVr, element(0x00AA0010, "UN", "ab"), {}},
      {TREAT_VR_OF_NOT_IN_DICTIONARY_TAG_AS_UN, unknown + element(0x00AA0020, "SQ", item(kRows)),
       unknown + element(0x00AA0020, "SQ", item(kRows)), element(0x00AA0010, "UN", "ab")},
      {VORMI_OPEN_FILE, element(0x00AA0010, "UN", "abc"), {}, element(0x00AA0010, "UN", "abc\0"s)},
  };
  for (const auto& row : cases) {
    // On comes first, so a row leaves its setting off for the rows after it.
    for (const bool on : {true, false}) {
      ASSERT_OK(QX_Set_Bool_Config_Value(row.key, on));
      const Outcome outcome = decode(row.stream);
      const auto left = outcome.status == QX_OK ? std::optional(encoded(outcome.id)) : std::nullopt;
      EXPECT_EQ(left, on ? row.on : row.off) << row.key << " " << on;
    }
  }
}

// With ALLOW_INVALID_LENGTH_FOR_VR, as the shipped profile has it, no byte of such a number is lost
// between a read and a write, in either byte order; an odd one gains the pad byte of PS3.5 7.1.1.
// (A UN of odd length beside it keeps the stream even, as a stream must be.)
TEST_F(Decoder, KeepsANumberOfInvalidLengthWhole) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 1));
  const std::pair<uint32_t, const char*> numbers[] = {
      {0x00189442, "SS"}, {0x00189376, "US"}, {0x00209057, "UL"},
      {0x00186020, "SL"}, {0x00089459, "FL"}, {QX_ATT_DIFFUSION_B_VALUE, "FD"},
      {0x00209165, "AT"},
  };
  for (const auto& [tag, vr] : numbers) {
    // Less than one element, whole elements and whole elements with a rest, depending on the VR: 6
    // bytes are three SS, one UL and two bytes over, or part of one FD.
    for (const size_t length : {1, 2, 5, 6, 7, 10}) {
      const std::string odd = length % 2 == 0 ? "" : "x";
      const std::string stream =
          element(tag, vr, patternOf(length)) + element(0x00AA0010, "UN", odd);
      // Both odd values gain a zero byte: a UL of 5 bytes is written with 6, and the UN of one
      // byte with 2.
      const std::string written = element(tag, vr, patternOf(length) + (odd.empty() ? "" : "\0"s)) +
                                  element(0x00AA0010, "UN", odd.empty() ? "" : "x\0"s);
      // The pad byte can complete an element: an SS of 1 byte becomes 2, an FD of 7 becomes 8. The
      // big endian read then swaps it as a whole number, so the write must have swapped it with
      // its pad byte, or the bytes come back reversed.
      const std::string bigEndian = encoded(decoded(stream), EXPLICIT_BIG_ENDIAN);
      EXPECT_TRUE(encoded(decoded(bigEndian, EXPLICIT_BIG_ENDIAN)) == written)
          << vr << " " << length;
    }
  }
}

// Each whole element of a number of invalid length is a value that the count counts and the
// getters give; the bytes after them stay with the value, as above.
TEST_F(Decoder, GivesEachWholeElementOfANumberOfInvalidLength) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 1));
  const struct {
    uint32_t tag;
    const char* vr;
    // In the first row D6 23 is 0x23D6, or 9174, and the seventh byte, 3F, is left over. The odd
    // lengths of 7 and 5 together keep the stream even.
    std::string bytes;
    std::vector<std::string> values;
  } cases[] = {
      {0x00189442, "SS", "\xD6\x23\x7B\x2E\xD9\x1E\x3F"s, {"9174", "11899", "7897"}},
      {0x00189376, "US", u16(1) + u16(65535) + "\x03", {"1", "65535"}},
      {0x00186020, "SL", u32(uint32_t(-5)) + u32(6) + u16(7), {"-5", "6"}},
  };
  std::string stream;
  // The tags of the rows descend, from (0018,9442) to (0018,9376) and (0018,6020), so the stream
  // can be read only while ALLOW_OUT_OF_ORDER_TAGS is on. The test leaves that setting as it finds
  // it.
  for (const auto& row : cases) stream += element(row.tag, row.vr, row.bytes);
  const int32_t id = decoded(stream);
  for (const auto& row : cases) {
    int32_t count = 0;
    ASSERT_OK(QX_Get_Value_Count(id, row.tag, &count));
    EXPECT_EQ(count, static_cast<int32_t>(row.values.size())) << row.vr;
    EXPECT_EQ(textsOf(id, row.tag), row.values) << row.vr;
    char text[16];
    // After the last whole element comes the end of the values, and not one more value made of the
    // bytes left over.
    EXPECT_EQ(QX_Get_Next_Value_To_String(id, row.tag, sizeof text, text), QX_END_OF_VALUES);
  }
}

TEST_F(Decoder, TakesShortLengthsFromCarelessWriters) {
  // Both elements have a length of 16 bits where the long header has two reserved bytes and 32
  // bits. Read by the rules, the OB would have 2 in its reserved bytes and "cd" as the start of
  // its length; the decoder sees that they are not zero and takes them for the length.
  const std::string stream =
      u32(0x001000AA) + "??" + u16(2) + "ab" + u32(0x002000AA) + "OB" + u16(2) + "cd";
  EXPECT_EQ(encoded(decoded(stream)),
            element(0x00AA0010, "UN", "ab") + element(0x00AA0020, "OB", "cd"));
  EXPECT_THAT(logLines(), HasLine("Tag (00AA,0020) of VR OB reserved bytes incorrect"));
}

TEST_F(Decoder, SplitsTextsAndKeepsValuesThatBreakTheirRules) {
  // ESC $ B switches to a set of two-byte characters and ESC ( B back to ASCII. The backslash
  // between them is the second byte of a character, so it must not split the name; the one after
  // the return does.
  const std::string kanji = "\x1B$B;\\\x1B(B";
  const int32_t id = decoded(element(QX_ATT_SPECIFIC_CHARACTER_SET, "CS", "\\ISO 2022 IR 87 ") +
                             element(QX_ATT_IMAGE_TYPE, "CS", "lower\\\\B \\  ") +
                             element(QX_ATT_OTHER_PATIENT_NAMES, "PN", kanji + "\\X") +
                             element(QX_ATT_PATIENT_COMMENTS, "LT", "a\\b "));
  // The lower case, which CS does not allow, is kept. The blank after B is cut off, but a value of
  // nothing but blanks stays as it is.
  EXPECT_THAT(textsOf(id, QX_ATT_IMAGE_TYPE), ElementsAre("lower", "", "B", "  "));
  EXPECT_THAT(textsOf(id, QX_ATT_OTHER_PATIENT_NAMES), ElementsAre(kanji, "X"));
  // An LT has a single value, so its backslash is text; only the blank at the end goes.
  EXPECT_THAT(textsOf(id, QX_ATT_PATIENT_COMMENTS), ElementsAre("a\\b"));
}

TEST_F(Decoder, GivesUnknownVrsThoseOfTheDictionary) {
  // A sequence under UN has its content in implicit VR, even in an explicit stream, so the Patient
  // ID in the item has no VR.
  const std::string implicitItem = item(element(QX_ATT_PATIENT_ID, "", "ID"));
  // The first value does not parse as items and is dropped with a log line, without failing the
  // stream. The tag (00AA,0010) is in no dictionary, but its undefined length marks it as a
  // sequence. The pixels become OW.
  const int32_t id =
      decoded(element(QX_ATT_REFERENCED_STUDY_SEQUENCE, "UN", "no items") +
              element(kSequence, "UN", implicitItem) + element(QX_ATT_ROWS, "UN", u16(7)) +
              delimited(0x00AA0010, "UN", implicitItem) + element(kPixels, "UN", "ab"));
  EXPECT_EQ(encoded(id), element(kSequence, "SQ", item(kPatientId)) + kRows +
                             element(0x00AA0010, "SQ", item(kPatientId)) +
                             element(kPixels, "OW", "ab"));
  EXPECT_THAT(logLines(), HasLine("Unable to convert tag (0008,1110) from UN to SQ, ignoring"));
}

// In implicit VR, or under UN, "US or SS" is SS where Pixel Representation says the pixels are
// signed: that of the item, else that of the data set around it (PS3.5 A.1).
TEST_F(Decoder, LetsPixelRepresentationChooseBetweenUsAndSs) {
  const auto sign = [](std::string_view vr, uint16_t value) {
    return element(QX_ATT_PIXEL_REPRESENTATION, vr, u16(value));
  };
  // As a US the same two bytes are 63536, that is 65536 - 2000, so the wrong choice of VR gives
  // another number and not only another label.
  const auto valueOf = [](uint32_t tag, std::string_view vr) {
    return element(tag, vr, u16(0xF830));  // -2000
  };
  constexpr uint32_t kPadding = QX_ATT_PIXEL_PADDING_VALUE;
  constexpr uint32_t kSmallest = QX_ATT_SMALLEST_IMAGE_PIXEL_VALUE;
  // The tag is lower than that of Pixel Representation, so when this element is read the sign is
  // not known yet, and its VR has to be settled afterwards.
  constexpr uint32_t kPerimeter = QX_ATT_PERIMETER_VALUE;
  // The tag is higher than that of Pixel Representation, so the data set around the item has its
  // sign by the time the item is read.
  constexpr uint32_t kLaterSequence = QX_ATT_REQUEST_ATTRIBUTES_SEQUENCE;
  const struct {
    const char* name;
    std::string stream;
    // The same data set in explicit VR, where the chosen VR can be seen.
    std::string explicitCopy;
    QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;
  } cases[] = {
      {"signed", sign("", 1) + valueOf(kPadding, ""), sign("US", 1) + valueOf(kPadding, "SS")},
      {"unsigned", sign("", 0) + valueOf(kPadding, ""), sign("US", 0) + valueOf(kPadding, "US")},
      {"no pixel representation", valueOf(kPadding, ""), valueOf(kPadding, "US")},
      {"before pixel representation", valueOf(kPerimeter, "") + sign("", 1),
       valueOf(kPerimeter, "SS") + sign("US", 1)},
      {"in an item, that of the data set",
       sign("", 1) + element(kLaterSequence, "", item(valueOf(kSmallest, ""))),
       sign("US", 1) + element(kLaterSequence, "SQ", item(valueOf(kSmallest, "SS")))},
      {"in an item, its own",
       sign("", 1) + element(kLaterSequence, "", item(sign("", 0) + valueOf(kSmallest, ""))),
       sign("US", 1) +
           element(kLaterSequence, "SQ", item(sign("US", 0) + valueOf(kSmallest, "US")))},
      {"under UN", sign("US", 1) + valueOf(kPadding, "UN"), sign("US", 1) + valueOf(kPadding, "SS"),
       EXPLICIT_LITTLE_ENDIAN},
      {"as the stream says", sign("US", 1) + valueOf(kPadding, "US"),
       sign("US", 1) + valueOf(kPadding, "US"), EXPLICIT_LITTLE_ENDIAN},
  };
  for (const auto& row : cases) {
    EXPECT_TRUE(encoded(decoded(row.stream, row.syntax)) == row.explicitCopy) << row.name;
  }
  int32_t value = 0;
  EXPECT_OK(
      QX_Get_Value_To_Int(decoded(cases[0].stream, IMPLICIT_LITTLE_ENDIAN), kPadding, &value));
  EXPECT_EQ(value, -2000);

  // An attribute that a set call adds is given its VR in the same way.
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Set_Value_From_Int(id, QX_ATT_PIXEL_REPRESENTATION, 1));
  // Pixel Representation has to be set first: it makes this attribute an SS, which can hold -2000
  // where a US cannot.
  ASSERT_OK(QX_Set_Value_From_Int(id, kPadding, -2000));
  EXPECT_TRUE(encoded(id) == cases[0].explicitCopy);
}

TEST_F(Decoder, DecodesAnUnknownValueWhenItIsGivenAVr) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, 0));
  const int32_t id =
      decoded(element(0x00AA0010, "UN", "A\\B ") + element(0x00AA0020, "UN", u16(7)) +
              element(0x00AA0030, "UN", item(element(QX_ATT_PATIENT_ID, "", "ID"))));
  // Two bytes are no UL. The refused change leaves the value as it was, so that US can be set on
  // it two lines further down.
  EXPECT_EQ(QX_Set_Value_Representation(id, 0x00AA0020, QX_VR_UL), QX_ERR_VR_LENGTH);
  EXPECT_OK(QX_Set_Value_Representation(id, 0x00AA0010, QX_VR_CS));
  EXPECT_OK(QX_Set_Value_Representation(id, 0x00AA0020, QX_VR_US));
  EXPECT_OK(QX_Set_Value_Representation(id, 0x00AA0030, QX_VR_SQ));
  // Once they have a VR the values are written as such, and the item that had implicit content
  // under UN comes out with explicit VRs.
  EXPECT_EQ(encoded(id), element(0x00AA0010, "CS", "A\\B ") + element(0x00AA0020, "US", u16(7)) +
                             element(0x00AA0030, "SQ", item(kPatientId)));
}

TEST_F(Decoder, LimitsNestingAlsoWhereItSkipsOrConverts) {
  // The limit is 256 levels, and the next one is refused.
  EXPECT_OK(decode(nested(256, "SQ")).status);
  EXPECT_EQ(decode(nested(257, "SQ")).status, QX_ERR_INVALID_VALUE);
  // The range begins at the pixel data, so the sequences are passed over and not stored; their
  // depth counts all the same.
  EXPECT_EQ(decode(nested(257, "SQ"), {}, kPixels).status, QX_ERR_INVALID_VALUE);
  // The sequence under UN is a level too: 1 + 255 is the last depth that passes, 1 + 256 is one
  // too many.
  EXPECT_OK(decode(element(kSequence, "UN", item(nested(255, "")))).status);
  EXPECT_EQ(decode(element(kSequence, "UN", item(nested(256, "")))).status, QX_ERR_INVALID_VALUE);
}

TEST_F(Decoder, ReadsOnlyItsRange) {
  // Two of the elements before the range have an undefined length, so the decoder has to walk
  // through their items to find where they end; the first of them has implicit content under its
  // UN.
  const std::string skipped =
      kModality + delimited(kSequence, "UN", delimitedItem(element(QX_ATT_ROWS, "", u16(1)))) +
      delimited(0x00091001, "OB", item("ab"));
  for (const Cuts& cuts : kAllCuts) {
    const Outcome outcome = decode(skipped + kPatientId + kRows, cuts, 0x00100000, 0x0010FFFF);
    EXPECT_OK(outcome.status);
    EXPECT_EQ(encoded(outcome.id), kPatientId);
    // The offset is that of the first byte after the range. The tag of Rows has to be looked at to
    // know that the range is over, but it is not counted.
    EXPECT_EQ(outcome.offset, skipped.size() + kPatientId.size());
  }
}

TEST_F(Decoder, MovesPrivateAttributesIntoTheBlocksOfTheObject) {
  // Here data elements without a creator, and a second block of a creator, are dropped, as the
  // shipped profile does not.
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_PRIVATE_ATTRIBUTES, 0));
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_DUPLICATE_CREATOR_CODES, 0));
  const std::string present = element(0x00090010, "LO", "ELSE") + element(0x00090011, "LO", "ACME");
  // A value for the group's length is none of a block.
  const int32_t id = decoded(element(0x00090000, "UL", u32(0)) + present);
  // Keeps the group length given above out of the comparison below.
  ASSERT_OK(QX_Set_Bool_Config_Value(EXPORT_GROUP_LENGTHS_TO_NETWORK, 0));
  // In the stream ACME owns block 10, but in the object that block is taken by ELSE and ACME has
  // block 11. So (0009,1001) has to become (0009,1101), or it would pass for an element of ELSE.
  ASSERT_OK(decodeInto(id, element(0x00090010, "LO", "ACME") + element(0x00091001, "SH", "ab")));
  EXPECT_EQ(encoded(id), present + element(0x00091101, "SH", "ab"));

  // Neither creator is accepted here, so the two elements that rely on them have none and are
  // dropped too; the object is as it was before, and the call still succeeds.
  ASSERT_OK(decodeInto(id, element(0x00090010, "LO", "THIRD ") + element(0x00090012, "LO", "ACME") +
                               element(0x00091001, "SH", "no") + element(0x00091201, "SH", "no")));
  EXPECT_EQ(encoded(id), present + element(0x00091101, "SH", "ab"));
  EXPECT_THAT(logLines(), HasLine("Unable to add private creator (0009,0010)"));
  EXPECT_THAT(logLines(), HasLine("Ignoring duplicate private creator code: (0009,0012) ACME"));
  // The second element of the same fault is counted with the first.
  EXPECT_THAT(logLines(), HasLine("Private stream tag (0009,1001) ignored: no creator"));
  EXPECT_THAT(logLines(), HasLine("1 more like this in the same message: Private stream tag "
                                  "(0009,1001) ignored: no creator"));
}

TEST_F(Decoder, ReplacesDuplicatesAndObeysTheTagFilter) {
  const std::string second = element(QX_ATT_MODALITY, "LO", "MR");
  const std::string privates = element(0x00090010, "LO", "ACME") + element(0x00091001, "SH", "ab");
  const std::string stream = kModality + second + privates + kRows;
  // The later element replaces the earlier one together with its VR, which goes from CS to LO.
  EXPECT_EQ(encoded(decoded(stream)), second + privates + kRows);
  EXPECT_THAT(logLines(), HasLine("Tag (0008,0060) is duplicated"));

  ASSERT_OK(QX_Set_String_Config_Value(DECODER_TAG_FILTER, "TEST[DUPG0008 PRIVATE G0028]"));
  // With the filter it is the other way round: the second Modality is dropped, so the first stays.
  // The private elements and Rows, which is in group 0028, go as well.
  EXPECT_EQ(encoded(decoded(stream)), kModality);
  EXPECT_THAT(logLines(), HasLine("Elements dropped due to DECODER_TAG_FILTER settings: 3"));
}

TEST_F(Decoder, OpensItemsFromTheDefinitionOfTheirSequence) {
  int32_t id = -1;
  ASSERT_OK(QX_Open_Message(&id, "STANDARD_CT", C_STORE_RQ));
  ASSERT_OK(decodeInto(id, element(kSequence, "SQ", item(kPatientId))));
  // The stream has only a Patient ID in its item. The Referenced SOP Class UID comes from the
  // message definition, by which the item was opened before its content was read.
  EXPECT_THAT(tagsOf(itemsOf(id, kSequence).at(0)),
              testing::IsSupersetOf({QX_ATT_REFERENCED_SOP_CLASS_UID, QX_ATT_PATIENT_ID}));
}

TEST_F(Decoder, KeepsEncapsulatedDataAsItStands) {
  // An offset table, then fragments of 3000, 0 and 2 bytes; the empty one has to survive as an
  // item of its own.
  const std::string items = item(u32(0)) + item(patternOf(3000)) + item("") + item("ab");
  const std::string stream =
      element(QX_ATT_ICON_IMAGE_SEQUENCE, "SQ",
              item(delimited(kPixels, "OB", items)) + item(element(kPixels, "OW", "ab"))) +
      delimited(kPixels, "OB", items);
  for (const char* store : {"MEM", "FILE"}) {
    ASSERT_OK(QX_Set_String_Config_Value(LARGE_DATA_STORE, store));
    for (const Cuts& cuts : kAllCuts) {
      const int32_t id = decoded(stream, RLE, cuts);
      EXPECT_TRUE(encoded(id, RLE) == stream);
      QX_TRANSFER_SYNTAX iconSyntax{};
      // The item with the encapsulated icon reports the transfer syntax of the message that it was
      // read with.
      EXPECT_OK(QX_Get_Message_Transfer_Syntax(itemsOf(id, QX_ATT_ICON_IMAGE_SEQUENCE).at(0),
                                               &iconSyntax));
      EXPECT_EQ(iconSyntax, RLE);
    }
  }
  // At the top level of an RLE stream, pixel data of a defined length is refused, unless it is
  // empty as in the check after this one.
  EXPECT_EQ(decodeInto(openEmptyMessage(), element(kPixels, "OB", "ab"), RLE),
            QX_ERR_INVALID_VALUE);
  EXPECT_EQ(encoded(decoded(element(kPixels, "OB", ""), RLE), RLE), element(kPixels, "OB", ""));
}

TEST_F(Decoder, OnlyWarnsOfFragmentsOutOfPlaceOrWithoutEnd) {
  const std::string stream = delimited(kPixels, "OB", item("") + item("ab"));
  const int32_t id = decoded(stream);
  EXPECT_EQ(encoded(id), stream);
  EXPECT_THAT(logLines(), HasLine("Undefined length pixel data encountered in non-encapsulated"));
  // A new value does away with the encapsulated form, so the element is written with a defined
  // length again.
  ASSERT_OK(QX_Set_Value_From_Buffer(id, kPixels, "ab", 2));
  EXPECT_EQ(encoded(id), element(kPixels, "OB", "ab"));

  // The last 8 bytes are the sequence delimiter. Without it the fragments that did arrive whole
  // are kept, and only a warning tells of the end.
  EXPECT_EQ(bytesOf(decoded(stream.substr(0, stream.size() - 8), RLE), kPixels),
            item("") + item("ab"));
  EXPECT_THAT(logLines(), HasLine("End of file encountered before sequence delimiter"));
}

/// How many blocks the stream function is given for the object.
size_t blocksWritten(int32_t id, QX_TRANSFER_SYNTAX syntax) {
  MemorySink sink;
  EXPECT_OK(QX_Message_To_Stream(id, 0, UINT32_MAX, syntax, &sink, MemorySink::writeStream));
  return sink.blocks;
}

// Pixel data that is all at hand shares one allocation, which goes out in one block; read in
// pieces, frames share allocations as large as a block may be. The blocks and the bytes are the
// same either way.
TEST_F(Decoder, CutsLargePixelDataIntoFramesWhereThatMakesSense) {
  constexpr size_t kMostInABlock = 100 * 131072;  // at the least PIXEL_BUFFER_SIZE
  struct Case {
    const char* frames;
    size_t length;
    size_t blocks;
  };
  // Frames get blocks of their own where the length divides well: 4 frames of 35000 bytes make 4
  // blocks, but 140000 is no multiple of 3, and frames of 4375 or 2 bytes stay together. A frame
  // of kMostInABlock + 8 bytes takes two blocks, so two of them make 4.
  const Case cases[] = {{"4 ", 140000, 4},           {"3 ", 140000, 1},
                        {"32", 140000, 1},           {"70000 ", 140000, 1},
                        {"5 ", 5 * 2'700'000, 5},    {"2 ", 2 * kMostInABlock + 16, 4},
                        {"1 ", kMostInABlock + 2, 2}};
  ASSERT_OK(QX_Set_Long_Config_Value(PIXEL_BUFFER_SIZE, 131072));
  for (const auto& [frames, length, blocks] : cases) {
    const std::string pixels = patternOf(length);
    const std::string stream =
        element(QX_ATT_NUMBER_OF_FRAMES, "IS", frames) + element(kPixels, "OW", pixels);
    for (QX_TRANSFER_SYNTAX syntax : {EXPLICIT_LITTLE_ENDIAN, EXPLICIT_BIG_ENDIAN}) {
      const std::string inSyntax = encoded(decoded(stream), syntax);
      const int32_t atHand = decoded(inSyntax, syntax);
      // In pieces of 4096 bytes no frame of these cases is at hand as a whole, so the decoder has
      // to put the blocks together itself.
      const int32_t inPieces = decoded(inSyntax, syntax, {4096});
      for (const int32_t id : {atHand, inPieces}) {
        EXPECT_EQ(blocksOf(id, kPixels).size(), blocks) << frames;
        EXPECT_TRUE(bytesOf(id, kPixels) == pixels) << frames;
        EXPECT_TRUE(encoded(id, syntax) == inSyntax) << frames;
      }
      // What comes before the value, the value, and the end.
      if (syntax == EXPLICIT_LITTLE_ENDIAN) {
        // The value goes out as one block even where the message holds it in five, because the
        // blocks lie side by side in one allocation. The count is left out for big endian, where
        // the words have to be swapped on their way.
        EXPECT_EQ(blocksWritten(atHand, syntax), 3u) << frames;
      }
    }
  }
}

QXStatus QX_CALL giveNoData(int32_t, void* answer, int, uint32_t* size, void**, int*) {
  *size = 2;
  // It announces two bytes but sets neither the data pointer nor the flag for the last block, and
  // returns the status that its caller passed in.
  return *static_cast<QXStatus*>(answer);
}

TEST_F(Decoder, ReportsAFaultyReadFunction) {
  const std::pair<QXStatus, QXStatus> cases[] = {{QX_OK, QX_ERR_CALLBACK_PARAMETER},
                                                 {QX_END_OF_DATA, QX_ERR_CALLBACK_FAILED}};
  // The pair is copied without const, so that the address of the answer can be passed as a plain
  // void pointer.
  for (auto [answer, status] : cases) {
    uint32_t tag = 0;
    EXPECT_EQ(
        QX_Stream_To_Message(openEmptyMessage(), 0, UINT32_MAX, RLE, &tag, &answer, giveNoData),
        status);
  }
  // The ten bytes of the element come in blocks of 3, and a block of odd size is an error in a
  // syntax that is not deflated.
  EXPECT_EQ(decode(kModality, {3}).status, QX_ERR_CALLBACK_UNEVEN_SIZE);
}

TEST_F(Decoder, FindsWhereDeflationBeginsAndEnds) {
  constexpr auto kDeflated = DEFLATED_EXPLICIT_LITTLE_ENDIAN;
  // A stored block that is not the last begins with a zero, as a plain group does.
  const std::string content = element(QX_ATT_PATIENT_COMMENTS, "LT", std::string(248, 'x'));
  // A stored block: a zero byte, the length, its complement, and the 8 + 248 bytes of content;
  // then an empty final block in two bytes. The length 256 is stored as 00 01, so the stream
  // begins with 00 00, just like group 0000, and two bytes do not tell them apart. All in all it
  // has 263 bytes, an odd number, which is where a pad byte comes in.
  const std::string stored = "\0"s + u16(256) + u16(0xFEFF) + content + "\3\0"s;
  const std::string plain = element(QX_ATT_COMMAND_FIELD, "US", u16(1));
  // What follows the stream, but for the pad byte, is passed over with a warning.
  const std::tuple<std::string, QXStatus, bool> cases[] = {
      {stored, QX_OK, false},
      {stored + '\0', QX_OK, false},
      {plain + stored, QX_OK, false},
      {stored + "\0\0"s, QX_OK, true},
      {stored + 'x', QX_OK, true},
      {stored + "checksum"s, QX_OK, true},
      {stored.substr(0, stored.size() - 2), QX_ERR_ZLIB, false},
      {"\xFF\xFF", QX_ERR_ZLIB, false}};
  for (const auto& [stream, status, warns] : cases) {
    // Deflated data may come in blocks of odd size, which a plain stream may not.
    for (const Cuts& cuts : {Cuts{}, Cuts{1}, Cuts{7, 0}}) {
      // Without this, the warning of an earlier round would still be in the log and spoil the
      // check that there is none.
      clearLog();
      const Outcome outcome = decode(stream, cuts, 0, UINT32_MAX, kDeflated);
      EXPECT_EQ(outcome.status, status) << stream.size();
      const auto warning = HasLine("Bytes after the end of the deflated data ignored");
      EXPECT_THAT(logLines(), warns ? warning : testing::Not(warning)) << stream.size();
      if (status != QX_OK) continue;
      // Only the end is compared, because in one of the cases the Command Field from the plain
      // part comes first.
      EXPECT_THAT(encoded(outcome.id), testing::EndsWith(content));
    }
  }

  // What was inflated before a fault is read, however the blocks are cut.
  const std::string broken = stored.substr(0, stored.size() - 2) + "\xFF\xFF"s;
  for (const Cuts& cuts : kAllCuts) {
    const Outcome outcome = decode(broken, cuts, 0, UINT32_MAX, kDeflated);
    EXPECT_EQ(outcome.status, QX_ERR_ZLIB);
    EXPECT_EQ(outcome.errorTag, QX_ATT_PATIENT_COMMENTS);
    EXPECT_TRUE(encoded(outcome.id) == content) << cuts.size();
  }

  // A fault that comes after a full piece of output is found by a subsequent call.
  std::string cutShort =
      encoded(decoded(element(kPixels, "OB", patternOf(100000))), DEFLATED_EXPLICIT_LITTLE_ENDIAN);
  // The value is large enough for its output to need more than one call, so the damage in the last
  // four bytes is met only after the first calls went well.
  cutShort.replace(cutShort.size() - 4, 4, "\xFF\xFF\xFF\xFF");
  clearLog();
  EXPECT_EQ(decode(cutShort, {}, 0, UINT32_MAX, kDeflated).status, QX_ERR_ZLIB);
  EXPECT_THAT(logLines(), HasLine("Unexpected error with subsequent inflate: "));

  MemorySink empty;
  ASSERT_OK(QX_Message_To_Stream(decoded(kModality), kPixels, kPixels, kDeflated, &empty,
                                 MemorySink::writeStream));
  // No element lies in the range, and yet the output is not empty: it is a deflated stream with
  // one empty final block, which can be read back without error.
  EXPECT_EQ(empty.bytes, "\3\0"s);
  EXPECT_OK(decodeInto(openEmptyMessage(), empty.bytes, kDeflated));
}

/// With the info lines in the log.
class DeflateStage : public Decoder {
 protected:
  // The setting goes in from the constructor, which GoogleTest runs before SetUp.
  DeflateStage() { addToStartupFile("INFO_MESSAGE = MEMORY"); }
};

TEST_F(DeflateStage, IsReleasedOnlyAfterARunThatDidNotFail) {
  constexpr auto kDeflated = DEFLATED_EXPLICIT_LITTLE_ENDIAN;
  const std::string deflated = encoded(decoded(kModality), kDeflated);
  EXPECT_THAT(logLines(), HasLine("Deflate resources released"));
  clearLog();
  EXPECT_EQ(decode(deflated, {}, 0, UINT32_MAX, kDeflated).status, QX_OK);
  EXPECT_THAT(logLines(), HasLine("Inflate resources released"));

  clearLog();
  // In implicit VR the length has 32 bits, so a text of 70000 bytes can be read. In explicit VR an
  // LT has only 16 bits for it, at most 65535, so the write fails, after Modality has already gone
  // through.
  const int32_t tooLong = decoded(element(QX_ATT_MODALITY, "", "CT") +
                                      element(QX_ATT_PATIENT_COMMENTS, "", std::string(70000, 'x')),
                                  IMPLICIT_LITTLE_ENDIAN);
  MemorySink sink;
  EXPECT_EQ(QX_Message_To_Stream(tooLong, 0, UINT32_MAX, kDeflated, &sink, MemorySink::writeStream),
            QX_ERR_VR_LENGTH);
  // Without its last two bytes the deflated stream has no proper end, so the inflating side fails
  // too.
  EXPECT_EQ(decode(deflated.substr(0, deflated.size() - 2), {}, 0, UINT32_MAX, kDeflated).status,
            QX_ERR_ZLIB);
  // Covers both failed runs, since the log was cleared before the first of them.
  EXPECT_THAT(logLines(), testing::Not(HasLine("resources released")));
}

TEST_F(Decoder, InflatesStreamsThatFillItsBufferExactly) {
  for (const bool flushes : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(DEFLATE_ALLOW_FLUSH, flushes));
    // With its 12-byte header the element makes a stream of exactly 4 * 28672 bytes, so the last
    // piece of output is full to the brim and the end of the deflated data has to be found with no
    // output left to come.
    const std::string stream = element(kPixels, "OW", std::string(4 * 28672 - 12, '\0'));
    const std::string deflated = encoded(decoded(stream), DEFLATED_EXPLICIT_LITTLE_ENDIAN);
    // The zeros shrink to so little that a single input block yields many times its size in
    // output, and the decoder has to go on inflating without asking for more input.
    EXPECT_LT(deflated.size(), 1000U);
    EXPECT_EQ(deflated.size() % 2, 0U);
    for (const Cuts& cuts : kAllCuts) {
      EXPECT_TRUE(encoded(decoded(deflated, DEFLATED_EXPLICIT_LITTLE_ENDIAN, cuts)) == stream);
    }
  }
}

}  // namespace
}  // namespace quexon::test

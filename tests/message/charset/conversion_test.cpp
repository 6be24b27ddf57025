/*
 * Tests the conversion between UTF-16 text and bytes in DICOM character sets, both through the raw
 * calls and through the values of a message. The helpers decode and encode run a call on a guarded
 * buffer and return its status with the result, which the tests compare with ok(). Encoding gets
 * the whole list of terms, as it may need several sets for one text; decoding gets the first term
 * and follows the escape sequences in the bytes. All of it depends on the Unicode switch, and
 * while that is off the calls answer QX_ERR_REQUEST_NOT_MET.
 */
#include <thread>

#include "support/unicode.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using namespace std::string_literals;
using Terms = std::vector<const char*>;

// Comparing two of these checks the status and the text at once.
template <class Text>
using Outcome = std::pair<QXStatus, Text>;

/// The buffers have exactly the promised size, so that a sanitizer sees a write beyond them.
Outcome<std::u16string> decode(const char* term, std::string_view bytes, int32_t capacity = 200) {
  // The capacity leaves out the terminating zero, hence one unit more. The filling of '#' makes
  // sure that a zero found below was written by the call.
  std::vector<uint16_t> out(capacity + 1, u'#');
  // Starts at 1 so that a failing call that does not reset it to 0 is noticed.
  uint32_t length = 1;
  const QXStatus status =
      QX_Byte_To_Unicode(term, bytes.data(), bytes.size(), capacity, &length, out.data());
  if (status == QX_ERR_REQUEST_NOT_MET) return {status, {}};
  const std::u16string text(out.begin(), std::find(out.begin(), out.end(), 0));
  // On failure the length is 0 even if the buffer holds the text decoded up to then.
  EXPECT_EQ(length, status == QX_OK ? text.size() : 0);
  return {status, text};
}

Outcome<std::string> encode(const Terms& terms, std::u16string_view text, int32_t capacity = 200) {
  std::vector<char> out(capacity, '#');
  uint32_t length = 0;
  const QXStatus status = QX_Unicode_To_Byte(terms.data(), terms.size(), unitsOf(text.data()),
                                             text.size(), capacity, &length, out.data());
  // Encoded bytes get no terminating zero, so the byte after the result must still be the filling.
  // A result that fills the buffer has no such byte.
  if (length > 0 && length < out.size()) {
    EXPECT_EQ(out[length], '#');
  }
  return {status, {out.data(), length}};
}

Outcome<std::string> ok(const std::string& bytes) { return {QX_OK, bytes}; }
Outcome<std::u16string> ok(const std::u16string& text) { return {QX_OK, text}; }

struct Sample {
  // The first term is the set in force at the start, with "" for the default repertoire; the
  // others can be reached by escape sequences.
  Terms terms;
  std::u16string text;
  std::string bytes;
};

// In the first sample with IR 87, "Ab" needs no escape, ESC $ B switches to two-byte kanji, ";3"
// is the one character, and ESC ( B returns to ASCII before the space. In the Korean and Chinese
// samples '^' resets the sets, so the same designation is written again after it. The last sample
// has only ASCII and must come out without an escape.
const Sample kSamples[] = {
    {{"ISO_IR 6"}, u"Doe^John", "Doe^John"},
    {{"ISO_IR 192"}, u"王\U00020000", "\xE7\x8E\x8B\xF0\xA0\x80\x80"},
    {{"GB18030"}, u"王\U00020000", "\xCD\xF5\x95\x32\x82\x36"},
    {{"GBK"}, u"乗^王", "\x81\\^\xCD\xF5"},
    {{"ISO_IR 13"}, u"ﾔﾏ^A\t\r\n\f", "\xD4\xCF^A\t\r\n\f"},
    {{"", "ISO 2022 IR 87"}, u"Ab山 ", "Ab\033$B;3\033(B "},
    // The second bytes of these two are those of '^' and '\'.
    {{"", "ISO 2022 IR 87"}, u"まぼ", "\033$B$^$\\\033(B"},
    {{"ISO 2022 IR 13", "ISO 2022 IR 87"}, u"ﾔ=山\tA", "\xD4=\033$B;3\033(J\tA"},
    {{"ISO 2022 IR 6", "ISO 2022 IR 13"}, u"Aﾔ", "A\033)I\xD4\033(B"},
    {{"", "ISO 2022 IR 159", "ISO 2022 IR 87"},
     u"丂A丂山",
     "\033$(D0!\033(BA\033$(D0!\033$B;3\033(B"},
    {{"ISO 2022 IR 6", "ISO 2022 IR 149"}, u"홍^Ab홍", "\033$)C\xC8\xAB^Ab\033$)C\xC8\xAB"},
    {{"", "ISO 2022 IR 58"}, u"王^王A", "\033$)A\xCD\xF5^\033$)A\xCD\xF5\033(BA"},
    {{"ISO 2022 IR 100", "ISO 2022 IR 144"}, u"éЖé", "\xE9\033-L\xB6\033-A\xE9"},
    {{"", "ISO 2022 IR 87"}, u"=^\\ ", "=^\\ "},
};

using Conversion = UnicodeTest;

TEST_F(Conversion, TextsAndBytesCorrespond) {
  for (const auto& [terms, text, bytes] : kSamples) {
    EXPECT_EQ(encode(terms, text), ok(bytes));
    EXPECT_EQ(decode(terms[0], bytes), ok(text));
    // A capacity of exactly the result must do, and one less must fail. Text is measured in UTF-16
    // units, so a character beyond U+FFFF counts as 2.
    EXPECT_EQ(encode(terms, text, bytes.size()), ok(bytes));
    EXPECT_EQ(decode(terms[0], bytes, text.size()), ok(text));
    EXPECT_EQ(encode(terms, text, bytes.size() - 1).first, QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    EXPECT_EQ(decode(terms[0], bytes, text.size() - 1).first, QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  }
}

/// With the sets above, every defined term of PS3.3 C.12.1.1.2.
struct SingleByteSet {
  std::string number;
  char16_t character;
  char byte;
  char finalByte;  ///< Of the escape sequence that designates it to G1.
};

const SingleByteSet kSingleByteSets[] = {
    {"100", u'é', '\xE9', 'A'}, {"101", u'ő', '\xF5', 'B'}, {"109", u'ĝ', '\xF8', 'C'},
    {"110", u'ā', '\xE0', 'D'}, {"144", u'Ж', '\xB6', 'L'}, {"127", u'ب', '\xC8', 'G'},
    {"126", u'Δ', '\xC4', 'F'}, {"138", u'ש', '\xF9', 'H'}, {"148", u'ğ', '\xF0', 'M'},
    {"166", u'ก', '\xA1', 'T'},
};

// Alone, a set needs no escape. As an extension it is designated before its character, and ASCII
// is restored at the end: for 144 the bytes are A, ESC - L, 0xB6, ESC ( B.
TEST_F(Conversion, EverySingleByteSetConvertsAloneAndAsAnExtension) {
  for (const auto& [number, character, byte, finalByte] : kSingleByteSets) {
    const std::string alone = "ISO_IR " + number;
    const std::string extension = "ISO 2022 IR " + number;
    const std::u16string text = u"A"s + character;
    const std::string designated = "A\033-"s + finalByte + byte + "\033(B";
    EXPECT_EQ(encode({alone.c_str()}, text), ok("A"s + byte)) << number;
    EXPECT_EQ(decode(alone.c_str(), "A"s + byte), ok(text)) << number;
    EXPECT_EQ(encode({"ISO 2022 IR 6", extension.c_str()}, text), ok(designated)) << number;
    EXPECT_EQ(decode("ISO 2022 IR 6", designated), ok(text)) << number;
  }
}

// Byte 0x5C is the yen sign in the Roman half of this set, but in a DICOM value it separates
// values, so the backslash has to pass unchanged.
TEST_F(Conversion, KatakanaKeepsTheValueSeparator) {
  EXPECT_EQ(encode({"ISO_IR 13"}, u"ﾔ\\A"), ok("\xD4\\A"));
  EXPECT_EQ(encode({"ISO 2022 IR 13", "ISO 2022 IR 87"}, u"ﾔ\\A"), ok("\xD4\\A"));
}

TEST_F(Conversion, OneSetSubstitutesAndSeveralRefuse) {
  EXPECT_EQ(encode({}, u"aé"), ok("a\x1A"));
  // The last of the two replaced characters is a surrogate pair, yet it yields a single 0x1A.
  EXPECT_EQ(encode({"ISO_IR 100"}, u"é\u200B\U00020000é"), ok("\xE9\x1A\x1A\xE9"));
  // A lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(encode({"ISO_IR 192"}, std::u16string{0xD800, u'a'}), ok("\xEF\xBF\xBD"
                                                                     "a"));
  EXPECT_EQ(encode({"ISO_IR 13"}, u"A山"), ok("A?"));
  EXPECT_THAT(logLines(), HasLine("charset ISO_IR 13, encoded character 0x5c71 is not in a valid"));

  // GBK refuses although it is the only term.
  EXPECT_EQ(encode({"GBK"}, u"王홍").first, QX_ERR_INVALID_CHARACTERS);
  EXPECT_EQ(encode({"", "ISO 2022 IR 87"}, u"홍").first, QX_ERR_INVALID_CHARACTERS);
  EXPECT_THAT(logLines(), HasLine("failed to encode character 0xd64d"));
  // The character is in the set of IR 87, as the samples show, but not in that of IR 159.
  EXPECT_EQ(encode({"", "ISO 2022 IR 159"}, u"山").first, QX_ERR_INVALID_CHARACTERS);

  uint8_t substitute[2] = {};
  // The size passes the room in and the number of bytes out: 1 is refused, while 2 is accepted and
  // comes back as 1.
  uint32_t size = 1;
  EXPECT_EQ(QX_Unicode_Get_Substitution_Characters("ISO_IR 13", substitute, &size),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  size = 2;
  EXPECT_OK(QX_Unicode_Get_Substitution_Characters("ISO_IR 13", substitute, &size));
  EXPECT_EQ(std::string(substitute, substitute + size), "?");
  // Without a term the set is the default repertoire, as in the encoder.
  size = 2;
  EXPECT_OK(QX_Unicode_Get_Substitution_Characters(nullptr, substitute, &size));
  EXPECT_EQ(std::string(substitute, substitute + size), "\x1A");
}

TEST_F(Conversion, UnknownTermsAndEscapesAreDecodedButNotEncoded) {
  EXPECT_EQ(decode("KOI8", "\xE9"), ok(u"é"));
  EXPECT_THAT(logLines(), HasLine("Unknown character set KOI8. Decoding using charset ISO_IR 100"));
  // The unknown escape stays in the text as ordinary characters, and so does the lone one at the
  // end. The bytes C3 A9 come out as one character, as UTF-8 reads them.
  EXPECT_EQ(decode("", "a\033$(C\xC3\xA9\033"), ok(u"a\033$(Cé\033"));
  EXPECT_THAT(logLines(), HasLine("Unknown escape sequence in string value"));
  // With a null term the escape sequence is not followed, unlike with "".
  EXPECT_EQ(decode(nullptr, "\033$B;3"), ok(u"\033$B;3"));
  // Two escapes with nothing between them add no text, and decoding stops at the zero byte, so 'b'
  // is dropped.
  EXPECT_EQ(decode("", "\033$B\033(Ba\0b"s), ok(u"a"));

  // An unknown term, an extension without the ISO 2022 form and a list of seven terms. The letter
  // itself could be encoded in each case, so the refusal is due to the list.
  for (const Terms& terms : {Terms{"KOI8"}, Terms{"", "ISO_IR 100"}, Terms(7, "ISO 2022 IR 6")}) {
    EXPECT_EQ(encode(terms, u"a").first, QX_ERR_REQUEST_NOT_MET);
  }
}

TEST_F(Conversion, BuffersAreChecked) {
  // The text needs 4 units. A third would still fit, but the run after the escape is written whole
  // or not at all, which leaves "ab".
  EXPECT_EQ(decode("", "ab\033$B;3;3", 3),
            Outcome<std::u16string>(QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER, u"ab"));
  EXPECT_THAT(logLines(), HasLine("Buffer size not enough, avail 3, need 4"));

  char byte = '#';
  uint16_t unit = 0;
  uint32_t length = 0;
  for (const int32_t capacity : {0, -1}) {
    EXPECT_EQ(QX_Unicode_To_Byte(nullptr, 0, unitsOf(u"a"), 1, capacity, &length, &byte),
              QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    EXPECT_EQ(byte, '#');
  }
  EXPECT_EQ(QX_Unicode_To_Byte(nullptr, 1, &unit, 1, 1, &length, &byte), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Unicode_To_Byte(nullptr, 0, nullptr, 1, 1, &length, &byte), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Byte_To_Unicode("", nullptr, QX_NUL_TERMINATED, 0, &length, &unit),
            QX_ERR_NULL_PARAMETER);
  // A null pointer is accepted when the length is 0. The single unit is enough for capacity 0,
  // since only the terminator goes there.
  EXPECT_OK(QX_Byte_To_Unicode("", nullptr, 0, 0, &length, &unit));
}

TEST_F(Conversion, ValuesFollowTheCharacterSetOfTheirMessage) {
  constexpr uint32_t kNames = QX_ATT_OTHER_PATIENT_NAMES;
  const int32_t message = openEmptyMessage();
  const int32_t item = addItem(message, QX_ATT_CONTENT_SEQUENCE);
  // Set on the message after the item exists and not on the item itself, so the item has to look
  // it up in its parent.
  setTexts(message, QX_ATT_SPECIFIC_CHARACTER_SET, {"", "ISO 2022 IR 87"});
  ASSERT_OK(setUnicode(item, kNames, u"山"));
  // No text and length 0 append an empty value, which is read back below as QX_VALUE_IS_NULL.
  ASSERT_OK(QX_Set_Next_Value_From_UnicodeString(item, kNames, 0, nullptr));
  // The length cuts the text, so "Ab" is stored.
  ASSERT_OK(QX_Set_Next_Value_From_UnicodeString(item, kNames, 2, unitsOf(u"Abc")));
  // The refused text must leave the three values stored before it untouched.
  EXPECT_EQ(setUnicode(item, kNames, u"홍"), QX_ERR_INVALID_CHARACTERS);
  EXPECT_THAT(textsOf(item, kNames), testing::ElementsAre("\033$B;3\033(B", "", "Ab"));

  uint16_t out[8];
  uint32_t length = 0;
  // The value is one character but 8 bytes with its escapes. The room is compared with the bytes,
  // and the length reports how many are needed.
  EXPECT_EQ(QX_Get_Value_To_UnicodeString(item, kNames, 7, &length, out),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(unicodeOf(item, kNames), u"山");
  for (const QXStatus status : {QX_VALUE_IS_NULL, QX_OK, QX_END_OF_VALUES}) {
    EXPECT_EQ(QX_Get_Next_Value_To_UnicodeString(item, kNames, 7, &length, out), status);
  }

  // Neither a UID nor the character set attribute itself is subject to the character set, so their
  // VRs are refused.
  EXPECT_EQ(setUnicode(message, QX_ATT_SOP_CLASS_UID, u"1.2"), QX_ERR_VR_INCOMPATIBLE);
  EXPECT_EQ(setUnicode(-1, kNames, u"a"), QX_ERR_MESSAGE_ID);
  EXPECT_THAT(logLines(), testing::Not(HasLine("QXI_GetSpecificCharSetValue failed")));
  EXPECT_EQ(QX_Set_Value_From_UnicodeString(item, kNames, 1, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Get_Value_To_UnicodeString(message, QX_ATT_SPECIFIC_CHARACTER_SET, 7, &length, out),
            QX_ERR_VR_INCOMPATIBLE);
}

TEST_F(Conversion, TheSwitchIsIndependentOfTheLifecycle) {
  EXPECT_OK(QX_Enable_Unicode_Conversion(1));
  // The raw conversions go on working after the release, and the switch is still on after the next
  // initialization. Calls on a message need the library.
  ASSERT_OK(QX_Library_Release());
  EXPECT_EQ(decode("ISO_IR 144", "\xB6"), ok(u"Ж"));
  EXPECT_EQ(setUnicode(100, QX_ATT_PATIENT_NAME, u"a"), QX_ERR_NOT_INITIALIZED);
  ASSERT_OK(initialize());
  EXPECT_EQ(encode({"ISO_IR 144"}, u"Ж"), ok("\xB6"));

  EXPECT_OK(QX_Enable_Unicode_Conversion(0));
  EXPECT_EQ(decode("", "a").first, QX_ERR_REQUEST_NOT_MET);
  EXPECT_EQ(encode({}, u"a").first, QX_ERR_REQUEST_NOT_MET);
  EXPECT_EQ(setUnicode(openEmptyMessage(), QX_ATT_PATIENT_NAME, u"a"), QX_ERR_REQUEST_NOT_MET);
  EXPECT_OK(QX_Enable_Unicode_Conversion(0));
  EXPECT_THAT(logLines(), HasLine("ICU4C library not initialized"));
}

/// More threads than sets of converters, so that some share one.
TEST_F(Conversion, ThreadsConvertWhileTheSwitchIsThrown) {
  constexpr int kThreads = 20;
  constexpr int kRounds = 20;
  ASSERT_OK(QX_Library_Release());  // No log: the refusals would flood it.
  const auto convertAll = [] {
    for (int round = 0; round < kRounds; ++round) {
      for (const auto& [terms, text, bytes] : kSamples) {
        Outcome<std::string> encoded;
        // The terms of the samples are all known, so this status can only mean that the switch is
        // off at the moment; the thread tries again until it is on.
        while ((encoded = encode(terms, text)).first == QX_ERR_REQUEST_NOT_MET) {
        }
        EXPECT_EQ(encoded, ok(bytes));
        Outcome<std::u16string> decoded;
        while ((decoded = decode(terms[0], bytes)).first == QX_ERR_REQUEST_NOT_MET) {
        }
        EXPECT_EQ(decoded, ok(text));
      }
    }
  };
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back(convertAll);
    EXPECT_OK(QX_Enable_Unicode_Conversion(0));
    // The last call of the loop leaves the switch on. Otherwise the threads would retry for good
    // and the joins below would not return.
    EXPECT_OK(QX_Enable_Unicode_Conversion(1));
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace quexon::test

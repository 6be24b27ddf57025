/*
 * Checks which texts the library accepts for each VR and character set. Every table case goes
 * through check, which builds a fresh message, declares the character sets there and sets the
 * value in an item below it, so the library has to look for the sets in the parent. Refusals come
 * in two kinds, kForm for a wrong length or structure and kCharacter for a byte that may not
 * occur, and even a refused value must be readable afterwards.
 */
#include "support/values.h"

namespace quexon::test {
namespace {

constexpr QXStatus kForm = QX_ERR_INVALID_VALUE;
constexpr QXStatus kCharacter = QX_ERR_INVALID_CHARACTERS;

class Checks : public FixtureDataTest {
 protected:
  /// The status of a set in an item of a message with these character sets. The value must stay.
  static QXStatus check(QX_VR_CODE vr, const std::string& value,
                        const std::vector<std::string>& characterSets = {}) {
    constexpr uint32_t kTag = 0x00220001;
    const int32_t message = openEmptyMessage();
    setTexts(message, QX_ATT_SPECIFIC_CHARACTER_SET, characterSets);
    const int32_t item = addItem(message, QX_ATT_REFERENCED_IMAGE_SEQUENCE);
    EXPECT_OK(QX_Add_Nonstandard_Attribute(item, kTag, vr));
    const QXStatus status = QX_Set_Value_From_String(item, kTag, value.c_str());
    EXPECT_EQ(textOf(item, kTag), value);
    return status;
  }
};

std::string times(size_t count, const std::string& text) {
  std::string all;
  while (count-- > 0) all += text;
  return all;
}

TEST_F(Checks, EachVrHasItsRules) {
  // The rows probe both sides of a limit. An IS of 12 characters passes and one of 13 fails, as do
  // 2147483647 and 2147483648. A DA may have 00 for month and day, but not month 13. In a PN 64
  // characters fit before the "=", but 63 after it, where trailing blanks don't count. In an LO a
  // blank after 64 characters is one too many, though 70 blanks alone pass.
  const struct {
    QX_VR_CODE vr;
    std::vector<std::string> valid, badForm, badCharacter;
  } cases[] = {
      {QX_VR_AE, {"  SCU", times(16, "A"), "  "}, {times(17, "A")}, {"A\\B"}},
      {QX_VR_AS, {"012D"}, {"01D2", "12Y"}, {"012d", "12Y "}},
      {QX_VR_CS, {"A_B 1*?", "  "}, {times(17, "A")}, {"a"}},
      {QX_VR_DA,
       {"20201231", "20200001", "20200101-20201231 ", "-20200101", "  "},
       {"2020123", "20201301", "20200132", "202001011", "20200101--", " 20200101", "20200101  "},
       {"2020.1.1"}},
      {QX_VR_DS,
       {"1.5E+3", "-1e-3", " +.5 ", times(20, " ")},
       {"E5", "1.5E3.0", "+-1", "1-1", "1E1E1", "1..2", times(17, "1")},
       {"1x"}},
      {QX_VR_DT,
       {"20200101120000.1+0100", "2020-", "2020-2021"},
       {"2020+01", "2020.", times(27, "1"), "2020-2021-2022-2023"},
       {"2020T12"}},
      {QX_VR_IS,
       {"2147483647", "-2147483648", " +1 ", "000000052637", "-00000000001"},
       {"2147483648", "-2147483649", "12+3", "0000000000001", "-"},
       {"1.0"}},
      {QX_VR_LO, {times(64, "x"), times(70, " ")}, {times(64, "x") + " "}, {"a\\b", "a\tb"}},
      {QX_VR_LT, {"a\\b\r\n\t\f", times(10240, "x")}, {times(10241, "x")}, {"\x7F"}},
      {QX_VR_PN,
       {times(64, "x") + "=" + times(63, "y") + "  ", "    "},
       {times(65, "x"), "x=" + times(64, "y"), " x"},
       {"a\nb"}},
      {QX_VR_SH, {times(16, "x")}, {times(17, "x")}, {"\x85"}},
      {QX_VR_ST, {times(1024, "x")}, {times(1025, "x")}, {"\x01"}},
      {QX_VR_TM,
       {"235959.999999", "10-12", "1000", "-1200"},
       {"2400", "1060", "100060", "1", "100-", "1000.5", "120000.12345678"},
       {"10:00"}},
      {QX_VR_UC, {times(5000, "x"), "  "}, {" x"}, {"a\\b"}},
      {QX_VR_UR,
       {"//h/a%41b", "https://h/p?q=1 "},
       {"ab://h/%4", "1ab://x", "ab:/x", "urn:oid:1", "ab://"},
       {"ab://h/%4g", "ab://a b", "a_b://x"}},
      {QX_VR_UI, {"1.2.840."}, {times(65, "1")}, {"1.2.a", "1.2.3 "}},
  };
  for (const auto& row : cases) {
    for (const auto& value : row.valid) EXPECT_OK(check(row.vr, value)) << value;
    for (const auto& value : row.badForm) EXPECT_EQ(check(row.vr, value), kForm) << value;
    for (const auto& value : row.badCharacter) EXPECT_EQ(check(row.vr, value), kCharacter) << value;
  }
  EXPECT_THAT(logLines(), HasLine("(0022,0001): value exceeds 64 characters"));
}

TEST_F(Checks, LengthsCountCharactersOfTheDeclaredSet) {
  // The characters take one to four bytes, so 16 of them in GB18030 are 64 bytes and still fit an
  // SH. The escape sequences before and after don't count. Two of the characters end in 0x5C, the
  // code of the backslash, which must not be taken for one here.
  const struct {
    std::vector<std::string> sets;
    std::string before, character, after;
  } cases[] = {
      {{"ISO_IR 100"}, "", "\xE9", ""},
      {{"ISO_IR 192"}, "", "\xE7\x8E\x8B", ""},
      {{"GB18030"}, "", "\x81\x30\x81\x30", ""},
      {{"GBK"}, "", "\x81\x5C", ""},
      {{"", "ISO 2022 IR 87"}, "\x1B$B", "\x3B\x5C", "\x1B(B"},
      {{"", "ISO 2022 IR 149"}, "\x1B$)C", "\xB0\xA1", ""},
      {{"", "ISO 2022 IR 58"}, "", "\xD5\xC5", ""},
  };
  for (const auto& [sets, before, character, after] : cases) {
    SCOPED_TRACE(sets.back());
    EXPECT_OK(check(QX_VR_SH, before + times(16, character) + after, sets));
    EXPECT_EQ(check(QX_VR_SH, before + times(17, character) + after, sets), kForm);
  }
}

TEST_F(Checks, BytesOutsideTheDeclaredSetsAreRefusedWithAReason) {
  // With the setting on, a byte such as 0xE9 could pass without a declared set, and the first case
  // would not be refused.
  ASSERT_OK(QX_Set_Bool_Config_Value(TOLERATE_INVALID_IN_DEFAULT_CHARSET, false));
  const std::vector<std::string> japanese{"", "ISO 2022 IR 87"};
  const struct {
    std::vector<std::string> sets;
    const char* value;
    const char* reason;
  } cases[] = {
      {{}, "\xE9", "Character (0xE9) invalid for ISO-IR 6 character set"},
      {{"ISO_IR 100"}, "\x1B$B;3", "doesn't contain code extension but ESC character found"},
      {japanese, "a\x1B$", "Insufficient input in escape sequence"},
      {japanese, "\x1B-Fa", "Unexpected ISO IR 126 escape sequence found: ESC 2d, 46"},
      {japanese, "\x1B%Ga", "Unknown escape sequence found: ESC 25 47"},
      {japanese, "\x1B$B;", "IR 87 insufficent buffer length"},
      {japanese, "\x1B$B\x7E\x21", "IR 87 character out of range 7e, 21"},
      {{"GBK"}, "\x81\x30", "GBK second byte out of encoding range 81, 30"},
  };
  for (const auto& [sets, value, reason] : cases) {
    EXPECT_EQ(check(QX_VR_LO, value, sets), kCharacter) << reason;
    EXPECT_THAT(logLines(), HasLine(reason));
  }
  // 0xE7 starts a three-byte character in UTF-8. A value that ends in the middle of one is
  // accepted, even with the setting off.
  EXPECT_OK(check(QX_VR_LO, "cut \xE7", {"ISO_IR 192"}));
}

TEST_F(Checks, ParentsThatNameEachOtherEndTheSearch) {
  constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
  const int32_t outer = openEmptyItem();
  const int32_t inner = addItem(outer, kSequence);
  ASSERT_OK(QX_Set_Value_To_Empty(outer, kSequence));
  // The inner item was created below the outer one and now holds it in turn. Setting 0xE9 makes
  // the library look for a character set from parent to parent, which must come to an end in this
  // ring.
  ASSERT_OK(QX_Set_Value_From_Int(inner, kSequence, outer));
  EXPECT_OK(QX_Set_Value_From_String(outer, QX_ATT_PATIENT_ID, "\xE9"));
}

}  // namespace
}  // namespace quexon::test

/*
 * Checks how single values are converted, limited, counted and walked. The conversion tables go
 * through stored, which sets a value and reads it back as text, and read, which sets a text and
 * reads it as a number. Both take a new attribute for each call, so no case sees the value of
 * another, and both turn a failed status into "<number>". The later cases keep one attribute for
 * several calls, because there the cursor or the earlier value matters.
 */
#include <cmath>

#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;

class Values : public FixtureDataTest {
 protected:
  void SetUp() override {
    FixtureDataTest::SetUp();
    id = openEmptyMessage();
  }

  /// A new attribute of that VR.
  uint32_t attributeOf(QX_VR_CODE vr) {
    // Tags count up from 0x00220001 within a case, so one more call moves all later tags,
    // including those expected in log lines.
    EXPECT_OK(QX_Add_Nonstandard_Attribute(id, ++lastTag_, vr));
    return lastTag_;
  }

  /// What a set leaves, as text; or its status.
  template <class Input>
  std::string stored(QX_VR_CODE vr, QXStatus(QX_CALL* set)(int32_t, uint32_t, Input),
                     std::type_identity_t<Input> input) {
    // The input type is taken from the function alone, so a literal such as 4000000000 is
    // converted to the parameter type and does not clash with it. textOf puts a failed status in
    // the same brackets, so a bracketed result can come from the set or from the read.
    const uint32_t tag = attributeOf(vr);
    const QXStatus status = set(id, tag, input);
    return status == QX_OK ? textOf(id, tag) : "<" + std::to_string(status) + ">";
  }

  /// What a read gives of a value set from text; or its status.
  template <class Number>
  std::string read(QX_VR_CODE vr, const std::string& text,
                   QXStatus(QX_CALL* get)(int32_t, uint32_t, Number*)) {
    const uint32_t tag = attributeOf(vr);
    // The status is ignored on purpose: a text like "1.5.2" is refused by the set but kept, and it
    // is the read that is tested here.
    QX_Set_Value_From_String(id, tag, text.c_str());
    Number number{};
    const QXStatus status = get(id, tag, &number);
    return status == QX_OK ? testing::PrintToString(number) : "<" + std::to_string(status) + ">";
  }

  int32_t id = -1;

 private:
  uint32_t lastTag_ = 0x00220000;
};

TEST_F(Values, TextIsConvertedToTheVr) {
  // Numbers beyond 16 bits wrap, as 70000 - 65536 = 4464 for SS and -1 to 65535 for US, while
  // 4294967296 stops at the largest UL and does not wrap to 0. Reals that are too large or too
  // small for their type are refused, and so are "nan" and hexadecimal, which strtod would take.
  const struct {
    QX_VR_CODE vr;
    const char* input;
    const char* expected;
  } cases[] = {
      {QX_VR_US, "-1", "65535"},      {QX_VR_SS, "70000", "4464"},
      {QX_VR_UL, " +12", "12"},       {QX_VR_UL, "4294967296", "4294967295"},
      {QX_VR_SL, "-5", "-5"},         {QX_VR_US, "12x", "<4045>"},
      {QX_VR_US, "", "<4045>"},       {QX_VR_AT, "1048592", "1048592"},
      {QX_VR_FD, "0.1", "0.1"},       {QX_VR_FL, "+0.1", "0.1"},
      {QX_VR_FD, "1e-400", "<4092>"}, {QX_VR_FD, "1e400", "<4092>"},
      {QX_VR_FL, "1e39", "<4092>"},   {QX_VR_FD, "1.5x", "<4045>"},
      {QX_VR_FD, "nan", "<4045>"},    {QX_VR_FD, "0x10", "<4045>"},
      {QX_VR_CS, "", "<4071>"},       {QX_VR_OB, "12", "<4022>"},
  };
  for (const auto& [vr, input, expected] : cases) {
    EXPECT_EQ(stored(vr, QX_Set_Value_From_String, input), expected) << input;
  }
}

TEST_F(Values, NumbersAreConvertedToTheVr) {
  EXPECT_EQ(stored(QX_VR_IS, QX_Set_Value_From_Int, -12), "-12");
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_UInt, 4000000000), "4000000000");
  // The same number wraps when given as an Int and is refused when given as a LongInt.
  EXPECT_EQ(stored(QX_VR_SS, QX_Set_Value_From_Int, 70000), "4464");
  EXPECT_EQ(stored(QX_VR_SS, QX_Set_Value_From_LongInt, 70000), "<4092>");
  EXPECT_EQ(stored(QX_VR_US, QX_Set_Value_From_ULongInt, 65536), "<4092>");
  EXPECT_EQ(stored(QX_VR_SL, QX_Set_Value_From_UShortInt, 40000), "40000");
  EXPECT_EQ(stored(QX_VR_UL, QX_Set_Value_From_ShortInt, -1), "4294967295");
  EXPECT_EQ(stored(QX_VR_AT, QX_Set_Value_From_ShortInt, 1), "<4022>");
  EXPECT_EQ(stored(QX_VR_LO, QX_Set_Value_From_Int, 1), "<4022>");
  // The LO above is the ninth attribute of this case, hence the 9 in the tag.
  EXPECT_THAT(logLines(), HasLine("Failed to convert Int to VR for tag 0x00220009"));

  // A DS holds 16 characters, so the digits are cut to what fits: 14 after "0.", but 8 after "-3."
  // when the exponent takes five.
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_Double, 1.0 / 3), "0.33333333333333");
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_Double, -1e-100 / 3), "-3.33333333e-101");
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_Float, 1.0F / 3), "0.333333");
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_Double, NAN), "<4092>");
  EXPECT_EQ(stored(QX_VR_IS, QX_Set_Value_From_Double, 2.6), "3");
  EXPECT_EQ(stored(QX_VR_IS, QX_Set_Value_From_Double, -1.7e308), "<4045>");
  EXPECT_EQ(stored(QX_VR_SL, QX_Set_Value_From_Double, 2.0), "2");
  // A binary integer takes whole numbers alone, whereas the IS above rounds 2.6 to 3.
  EXPECT_EQ(stored(QX_VR_SL, QX_Set_Value_From_Double, 2.5), "<4092>");
  EXPECT_EQ(stored(QX_VR_US, QX_Set_Value_From_Float, -1), "<4092>");
}

TEST_F(Values, AreReadWithinTheRangeOfTheType) {
  // Reading cuts the fraction off towards zero and does not round.
  EXPECT_EQ(read(QX_VR_DS, "-12.5", QX_Get_Value_To_Int), "-12");
  EXPECT_EQ(read(QX_VR_DS, " 12.5 ", QX_Get_Value_To_Double), "12.5");
  EXPECT_EQ(read(QX_VR_IS, "3000000000", QX_Get_Value_To_ULongInt), "3000000000");
  EXPECT_EQ(read(QX_VR_IS, "3000000000", QX_Get_Value_To_LongInt), "<4092>");
  EXPECT_EQ(read(QX_VR_DS, "1e999", QX_Get_Value_To_Double), "<4092>");
  EXPECT_EQ(read(QX_VR_DS, "1.5.2", QX_Get_Value_To_Double), "<4023>");
  EXPECT_EQ(read(QX_VR_DS, "  ", QX_Get_Value_To_Double), "<4023>") << "blanks are not a zero";
  EXPECT_EQ(read(QX_VR_DS, std::string(50, '1'), QX_Get_Value_To_Double), "<4023>");
  EXPECT_EQ(read(QX_VR_FD, "1e300", QX_Get_Value_To_Float), "<4092>");
  EXPECT_EQ(read(QX_VR_US, "65535", QX_Get_Value_To_ShortInt), "<4092>");
  EXPECT_EQ(read(QX_VR_US, "65535", QX_Get_Value_To_UShortInt), "65535");
  EXPECT_EQ(read(QX_VR_SS, "-1", QX_Get_Value_To_UInt), "<4092>");
  EXPECT_EQ(read(QX_VR_UL, "4294967295", QX_Get_Value_To_ULongInt), "4294967295");
  EXPECT_EQ(read(QX_VR_UL, "4294967295", QX_Get_Value_To_LongInt), "<4092>");
  EXPECT_EQ(read(QX_VR_SL, "-2147483648", QX_Get_Value_To_LongInt), "-2147483648");
  EXPECT_EQ(read(QX_VR_LO, "1", QX_Get_Value_To_Int), "<4022>");

  const uint32_t tag = attributeOf(QX_VR_FD);
  ASSERT_OK(QX_Set_Value_From_Double(id, tag, NAN));
  int32_t integer = 0;
  float real = 0;
  // An integer has no value for NaN, but a float does, so the narrowing read passes it on.
  EXPECT_EQ(QX_Get_Value_To_Int(id, tag, &integer), QX_ERR_OUT_OF_RANGE);
  EXPECT_OK(QX_Get_Value_To_Float(id, tag, &real));
  EXPECT_TRUE(std::isnan(real));
}

TEST_F(Values, ShortBuffersAreNeverOverrun) {
  setTexts(id, QX_ATT_PATIENT_ID, {"ABCDE"});
  // Five characters need six bytes. A size of 0 leaves the buffer untouched, 1 has room for the
  // terminator alone, and 4 takes three characters and the terminator.
  for (const auto& [size, expected] : {std::pair{0, "????????"}, {1, ""}, {4, "ABC"}}) {
    char text[] = "????????";
    EXPECT_EQ(QX_Get_Value_To_String(id, QX_ATT_PATIENT_ID, size, text),
              QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    EXPECT_STREQ(text, expected);
  }
  char text[6];
  int32_t length = 0;
  ASSERT_OK(QX_Get_Value(id, QX_ATT_PATIENT_ID, QX_TYPE_STRING, sizeof text, text, &length));
  EXPECT_EQ(length, 5);
  // The type is judged before the text: a double takes 8 bytes, the buffer has 6, and the length
  // tells the size needed.
  EXPECT_EQ(QX_Get_Value(id, QX_ATT_PATIENT_ID, QX_TYPE_DOUBLE, sizeof text, text, &length),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(QX_Get_Value(id, QX_ATT_PATIENT_ID, QX_DATA_TYPE{12}, sizeof text, text, &length),
            QX_ERR_DATA_TYPE);
}

TEST_F(Values, SettingsGovernCommasAndPadding) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_COMMA_IN_DS_FL_FD_STRINGS, false));
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_String, "1,5"), "<4045>");
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_COMMA_IN_DS_FL_FD_STRINGS, true));
  // The comma is turned into a point when stored. It comes back as a comma once the next setting
  // asks for it, even if the input had a point.
  EXPECT_EQ(stored(QX_VR_DS, QX_Set_Value_From_String, "1,5"), "1.5");
  ASSERT_OK(QX_Set_Bool_Config_Value(RETURN_COMMA_IN_DS_FL_FD_STRINGS, true));
  EXPECT_EQ(stored(QX_VR_FD, QX_Set_Value_From_String, "1.5"), "1,5");

  ASSERT_OK(QX_Set_Bool_Config_Value(REMOVE_PADDING_CHARS, true));
  EXPECT_EQ(stored(QX_VR_CS, QX_Set_Value_From_String, "  A "), "A");
  // In an ST leading blanks belong to the text, so the padding goes from the end alone. A CS loses
  // it on both sides, unless nothing but blanks would be left.
  EXPECT_EQ(stored(QX_VR_ST, QX_Set_Value_From_String, "  A "), "  A");
  EXPECT_EQ(stored(QX_VR_CS, QX_Set_Value_From_String, "   "), "   ");
}

TEST_F(Values, EmptyAndNullAreToldApart) {
  const uint32_t text = attributeOf(QX_VR_CS);
  const uint32_t number = attributeOf(QX_VR_US);
  int32_t count = -1;
  EXPECT_EQ(QX_Get_Value_Count(id, text, &count), QX_ERR_NO_VALUE);
  for (const uint32_t tag : {text, number}) {
    ASSERT_OK(QX_Set_Value_To_NULL(id, tag));
    EXPECT_EQ(QX_Get_Value_Count(id, tag, &count), QX_VALUE_IS_NULL);
    EXPECT_EQ(textOf(id, tag), "<4071>");
    // A text VR can hold several empty values, so the second null joins the first and "7" comes
    // third. A US has no empty value among others: it refuses the second null, and "7" takes the
    // place of the first.
    EXPECT_EQ(QX_Set_Next_Value_To_NULL(id, tag), tag == text ? QX_OK : QX_ERR_VR_INCOMPATIBLE);
    ASSERT_OK(QX_Set_Next_Value_From_String(id, tag, "7"));
  }
  EXPECT_THAT(textsOf(id, text), ElementsAre("", "", "7"));
  EXPECT_THAT(textsOf(id, number), ElementsAre("7"));

  uint32_t length = 0;
  EXPECT_OK(QX_Get_Value_Length(id, number, 1, &length));
  EXPECT_EQ(length, 2U);
  EXPECT_EQ(QX_Get_Value_Length(id, text, 4, &length), QX_ERR_VALUE_NUMBER);
  EXPECT_EQ(QX_Set_Value_From_String(id, number, "x"), QX_ERR_INVALID_VALUE);
  EXPECT_EQ(textOf(id, number), "<4017>") << "a refused first set has dropped the old value";
}

TEST_F(Values, TheCursorWalksAndDeletes) {
  const uint32_t tag = attributeOf(QX_VR_CS);
  const auto next = [&] {
    char text[8];
    const QXStatus status = QX_Get_Next_Value_To_String(id, tag, sizeof text, text);
    return status == QX_OK ? std::string(text) : std::to_string(status);
  };
  setTexts(id, tag, {"A", "B", "C", "D"});
  EXPECT_EQ(next(), "A");
  EXPECT_EQ(next(), "B");
  // Deletes B, which was read last. The next read must give C, neither skipping it nor repeating
  // A.
  ASSERT_OK(QX_Delete_Current_Value(id, tag));
  EXPECT_EQ(next(), "C");
  EXPECT_EQ(next(), "D");
  EXPECT_EQ(next(), "4063");
  EXPECT_EQ(next(), "4063");
  // Past the end there is no current value to delete. Reading the first value again through textOf
  // brings the cursor back, and the next deletion takes A.
  EXPECT_EQ(QX_Delete_Current_Value(id, tag), QX_END_OF_VALUES);
  EXPECT_EQ(textOf(id, tag), "A");
  ASSERT_OK(QX_Delete_Current_Value(id, tag));
  ASSERT_OK(QX_Set_Next_Value_From_String(id, tag, "E"));
  EXPECT_THAT(textsOf(id, tag), ElementsAre("C", "D", "E"));

  const uint32_t sequence = attributeOf(QX_VR_SQ);
  const int32_t items[] = {addItem(id, sequence), addItem(id, sequence)};
  // No value has been read yet, so the first item is the current one, although the second was
  // added last.
  ASSERT_OK(QX_Delete_Current_Value(id, sequence));
  EXPECT_FALSE(isOpen(items[0]));
  EXPECT_THAT(itemsOf(id, sequence), ElementsAre(items[1]));
}

TEST_F(Values, AnAttributeHoldsVeryMany) {
  // If each call searched from the first value, a pass would take about 5,000,000,000 steps, so
  // the time shows whether appending and reading go on from where they stand. SL stands for binary
  // values and IS for texts.
  constexpr int32_t kCount = 100000;
  for (const QX_VR_CODE vr : {QX_VR_SL, QX_VR_IS}) {
    const uint32_t tag = attributeOf(vr);
    for (int32_t n = 0; n < kCount; ++n) ASSERT_OK(QX_Set_Next_Value_From_Int(id, tag, n));
    for (int32_t n = 0, value = -1; n < kCount; ++n) {
      ASSERT_OK(QX_Get_Next_Value_To_Int(id, tag, &value));
      ASSERT_EQ(value, n);
    }
  }
}

TEST_F(Values, APartOfAnElementIsNeverReadPast) {
  const uint32_t tag = attributeOf(QX_VR_OB);
  ASSERT_OK(QX_Set_Value_From_Buffer(id, tag, "\x01\x02", 2));
  // Two bytes are half of a UL. They are set as OB first, which allows any even length, and then
  // renamed.
  ASSERT_OK(QX_Set_Value_Representation(id, tag, QX_VR_UL));
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, false));
  EXPECT_EQ(textOf(id, tag), "<4063>");
  EXPECT_THAT(logLines(), HasLine("Total attribute length (2) not a multiple of size"));
  ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_INVALID_LENGTH_FOR_VR, true));
  // The missing upper bytes count as zero: 0x0201 is 513.
  EXPECT_EQ(textOf(id, tag), "513");
}

}  // namespace
}  // namespace quexon::test

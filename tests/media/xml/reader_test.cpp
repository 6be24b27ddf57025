// The XML reader, through the public interface: what the writer wrote, and text made by hand.
#include "support/values.h"
#include "support/xml.h"

namespace quexon::test {
namespace {

constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
// Without both options the bytes would be missing from the text and could not be read back.
constexpr uint32_t kAllBinary = QX_XML_BINARY_VALUES | QX_XML_PIXEL_DATA;
// Holds the characters that must be escaped inside a quoted XML attribute.
constexpr char kCreator[] = "OUR & \"THEIR\" <CODE>";

/// An Attribute element as the writer makes it, without Name and Length, which the reader does not
/// look at.
std::string element(const std::string& tag, const std::string& vr, const std::string& content,
                    const std::string& more = "") {
  // The content goes in unescaped, so a test can write references itself; a text in "more" must
  // begin with a blank.
  return "<Attribute Tag=\"" + tag + "\" VR=\"" + vr + "\"" + more + ">" + content +
         "</Attribute>\n";
}

class XmlReader : public LibraryTest {
 protected:
  /// A message with a value of every kind.
  static int32_t richMessage() {
    const int32_t id = openEmptyMessage();
    setTexts(id, QX_ATT_IMAGE_TYPE, {"ORIGINAL", "", "AXIAL"});
    setTexts(id, QX_ATT_PATIENT_NAME, {"Doe^John"});
    // The escape character earns this status, yet the value is kept: the round trip expects it
    // back unchanged.
    EXPECT_EQ(QX_Set_Value_From_String(id, QX_ATT_STUDY_DESCRIPTION, "tab\there & <there>\x1B"),
              QX_ERR_INVALID_CHARACTERS);
    setTexts(id, QX_ATT_IMAGE_COMMENTS, {std::string(3000, 'c') + "\\ and one"});
    EXPECT_OK(QX_Set_Value_To_NULL(id, QX_ATT_STUDY_DATE));
    EXPECT_OK(QX_Set_Value_From_Int(id, QX_ATT_ROWS, 512));
    EXPECT_OK(QX_Set_Next_Value_From_Double(id, QX_ATT_PIXEL_SPACING, 0.5));
    EXPECT_OK(QX_Set_Next_Value_From_Double(id, QX_ATT_PIXEL_SPACING, 0.25));
    EXPECT_OK(QX_Set_Value_From_Double(id, QX_ATT_DIFFUSION_B_VALUE, 1000.125));
    EXPECT_OK(QX_Set_Value_From_ULongInt(id, QX_ATT_FRAME_INCREMENT_POINTER, 0x00181063));
    // Five bytes, an odd number that starts with a zero byte, so neither string handling nor
    // padding may alter it.
    EXPECT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_ENCAPSULATED_DOCUMENT, "\0\1\2\3\4", 5));
    EXPECT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, patternOf(1000).data(), 1000));
    EXPECT_OK(QX_Add_Nonstandard_Attribute(id, 0x00AA0010, QX_VR_UN));
    EXPECT_OK(QX_Set_Value_From_Buffer(id, 0x00AA0010, "un", 2));
    const int32_t item = addItem(id, kSequence);
    setTexts(item, QX_ATT_REFERENCED_SOP_INSTANCE_UID, {"1.2.3"});
    setTexts(addItem(item, kSequence), QX_ATT_PATIENT_ID, {"deep"});
    addItem(id, kSequence);
    EXPECT_OK(QX_Set_Value_To_NULL(id, QX_ATT_CONTENT_SEQUENCE));
    EXPECT_OK(QX_Add_Private_Block(id, kCreator, 0x0029));
    EXPECT_OK(QX_Add_Private_Attribute(id, kCreator, 0x0029, 0x10, QX_VR_LO));
    EXPECT_OK(QX_Set_pValue_From_String(id, kCreator, 0x0029, 0x10, "private"));
    return id;
  }

  static std::string patternOf(size_t size) {
    std::string bytes(size, '\0');
    // 7 has no factor in common with 256, so all 256 byte values occur before the pattern repeats;
    // 1000 bytes cover each of them.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    return bytes;
  }
};

TEST_F(XmlReader, ReadsBackWhatTheWriterWrote) {
  const int32_t original = richMessage();
  for (const uint32_t options : {kAllBinary, kAllBinary | QX_XML_BASE64}) {
    const std::string xml = xmlOf(original, options);
    // The text is supplied whole, and then seven bytes at a time, so that tags, references and
    // encoded bytes are cut at arbitrary places.
    for (const size_t cut : {SIZE_MAX, size_t{7}}) {
      const int32_t copy = openEmptyMessage();
      ASSERT_OK(readXml(copy, xml, cut));
      EXPECT_EQ(xmlOf(copy, options), xml);
      // Equal XML alone would not show a mistake that is made the same way in both texts, so
      // values are checked in the message as well.
      EXPECT_EQ(bytesOf(copy, QX_ATT_PIXEL_DATA), patternOf(1000));
      EXPECT_EQ(textsOf(copy, QX_ATT_IMAGE_TYPE),
                (std::vector<std::string>{"ORIGINAL", "", "AXIAL"}));
      EXPECT_EQ(textOf(copy, QX_ATT_STUDY_DESCRIPTION), "tab\there & <there>\x1B");
      uint32_t pointer = 0;
      EXPECT_OK(QX_Get_Value_To_ULongInt(copy, QX_ATT_FRAME_INCREMENT_POINTER, &pointer));
      EXPECT_EQ(pointer, 0x00181063U);
      char value[16] = "";
      EXPECT_OK(QX_Get_pValue_To_String(copy, kCreator, 0x0029, 0x10, sizeof value, value));
      EXPECT_STREQ(value, "private");
      QX_VR_CODE vr{};
      uint32_t count = 0;
      EXPECT_OK(QX_Get_Attribute_Info(copy, QX_ATT_PIXEL_DATA, &vr, &count));
      EXPECT_EQ(vr, QX_VR_OW);
    }
  }
}

// The references that the writer makes for bytes without a character, and those of control bytes
// that earlier documents hold, give back the bytes.
TEST_F(XmlReader, TurnsTheReferencesOfBytesBackIntoThem) {
  // 9243 is 0x2400 + 27, Unicode's picture of the escape character, and gives back byte 27. 9248
  // would be 0x2400 + 32, which is no control character any more, so it stays as text. So do 256,
  // which no byte can hold, and the hexadecimal form.
  const std::pair<std::string, std::string> cases[] = {
      {"a&#9243;b&#27;c&#09;",
       "a\x1B"
       "b\x1B"
       "c\t"},
      {"Fran&#231;ois&#128;&#255;", "Fran\xE7ois\x80\xFF"},
      // Other references are no bytes of the writer's.
      {"&#8364;&#256;&#9248;&#1;&#x41;", "&#8364;&#256;&#9248;&#1;&#x41;"},
  };
  for (const auto& [content, text] : cases) {
    const int32_t id = openEmptyMessage();
    ASSERT_OK(readXml(id, element("00081030", "LO", content)));
    EXPECT_EQ(textOf(id, QX_ATT_STUDY_DESCRIPTION), text) << content;
  }
}

TEST_F(XmlReader, ReadsTheTextTwiceFromTheStart) {
  const int32_t id = openEmptyMessage();
  XmlSource source(element("00100020", "LO", "ID"), 3);
  ASSERT_OK(QX_XML_To_Message(id, &source, XmlSource::read));
  // The whole text is read two times, so a caller's read function must be able to start again from
  // the beginning.
  EXPECT_EQ(source.passes(), 2);
  EXPECT_EQ(textOf(id, QX_ATT_PATIENT_ID), "ID");
}

TEST_F(XmlReader, ReplacesWithOneValueAndAppendsSeveral) {
  const int32_t id = openEmptyMessage();
  setTexts(id, QX_ATT_IMAGE_TYPE, {"OLD"});
  setTexts(id, QX_ATT_PATIENT_ID, {"OLD"});
  // A single value takes the place of "OLD", two values are added behind it, and empty content
  // makes the attribute NULL.
  ASSERT_OK(readXml(id, element("00080008", "CS", "A\\B") + element("00100020", "LO", "NEW") +
                            element("00100010", "PN", "")));
  EXPECT_EQ(textsOf(id, QX_ATT_IMAGE_TYPE), (std::vector<std::string>{"OLD", "A", "B"}));
  EXPECT_EQ(textsOf(id, QX_ATT_PATIENT_ID), (std::vector<std::string>{"NEW"}));
  uint32_t length = 99;
  EXPECT_EQ(QX_Get_Value_Length(id, QX_ATT_PATIENT_NAME, 1, &length), QX_VALUE_IS_NULL);
}

TEST_F(XmlReader, TakesLongTextAndGoesOnAfterAValueThatBreaksItsRules) {
  const int32_t id = openEmptyMessage();
  const std::string longText(5000, 'u');
  const std::string longGap(1000, ' ');
  // The lower case breaks the rules of CS, yet the value is stored and reading goes on. The 5000
  // characters and the gap of 1000 blanks test that neither long text nor long white space loses
  // its place.
  ASSERT_OK(readXml(id, element("00080008", "CS", "lower case\\" + longText + "\\LAST") + longGap +
                            element("00100021", "LO", "after the gap")));
  EXPECT_EQ(textsOf(id, QX_ATT_IMAGE_TYPE),
            (std::vector<std::string>{"lower case", longText, "LAST"}));
  EXPECT_EQ(textOf(id, QX_ATT_ISSUER_OF_PATIENT_ID), "after the gap");
}

TEST_F(XmlReader, DecodesBinaryValuesInEitherForm) {
  // All four contents stand for "ABCD". Line breaks inside Base64 are passed over, and neither the
  // name nor the value of the Encoding attribute depends on case.
  const struct {
    const char* more;
    const char* content;
  } cases[] = {
      {"", "41 42 43 44"},
      {" Encoding=\"Base64\"", "QUJD\r\nRA==\r\n"},
      {" ENCODING=\"base64\"", "QUJDRA=="},
      {" Encoding=\"B\"", "QUJDRA=="},
  };
  for (const auto& [more, content] : cases) {
    const int32_t id = openEmptyMessage();
    ASSERT_OK(readXml(id, element("00420011", "OB", content, more)));
    EXPECT_EQ(bytesOf(id, QX_ATT_ENCAPSULATED_DOCUMENT), "ABCD") << more;
  }

  // A pair is read as a number up to its first character that is not a digit.
  const int32_t id = openEmptyMessage();
  // "4z" gives 4, "Z4" stops at once and gives 0, and neither ends the value: 62 is still read as
  // "b".
  ASSERT_OK(readXml(id, element("00420011", "OB", "41 4z Z4 62")));
  // The size is passed because the expected bytes contain a zero.
  EXPECT_EQ(bytesOf(id, QX_ATT_ENCAPSULATED_DOCUMENT), std::string("A\x04\0b", 4));
}

TEST_F(XmlReader, KeepsTheVrOfTheTextWhereTheAttributeHasNoValue) {
  const int32_t id = openEmptyMessage();
  setTexts(id, QX_ATT_MODALITY, {"CT"});
  // The modality has a value already and keeps its CS against the LO of the text. The other two
  // have none and take the VR that the text names, even where the dictionary has another.
  ASSERT_OK(readXml(id, element("00280303", "SH", "MODIFIED") + element("00080060", "LO", "MR") +
                            element("7FE00010", "OB", "01 02")));
  const std::pair<uint32_t, QX_VR_CODE> cases[] = {
      {QX_ATT_LONGITUDINAL_TEMPORAL_INFORMATION_MODIFIED, QX_VR_SH},
      {QX_ATT_MODALITY, QX_VR_CS},
      {QX_ATT_PIXEL_DATA, QX_VR_OB}};
  for (const auto& [tag, expected] : cases) {
    QX_VR_CODE vr{};
    uint32_t count = 0;
    EXPECT_OK(QX_Get_Attribute_Info(id, tag, &vr, &count));
    EXPECT_EQ(vr, expected) << std::hex << tag;
  }
}

TEST_F(XmlReader, PlacesPrivateAttributesInTheBlockOfTheirCode) {
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Add_Private_Block(id, "OTHER", 0x0009));
  const std::string code = " PCode=\"MINE\"";
  // The text puts "MINE" in block 10, which "OTHER" holds already. The code decides, not the
  // number: the creator moves to (0009,0011) and its attribute goes with it.
  ASSERT_OK(readXml(
      id, element("00090010", "LO", "MINE", code) + element("00091010", "LO", "value", code)));
  char value[16] = "";
  EXPECT_OK(QX_Get_pValue_To_String(id, "MINE", 0x0009, 0x10, sizeof value, value));
  EXPECT_STREQ(value, "value");
  EXPECT_EQ(textOf(id, 0x00090010), "OTHER");
  EXPECT_EQ(textOf(id, 0x00090011), "MINE");
}

TEST_F(XmlReader, PassesOverWhatItCannotPlace) {
  const int32_t id = openEmptyMessage();
  // An attribute without a tag is dropped with everything inside it; the name in its item must not
  // end up in the message around it.
  const std::string nested = "<Attribute Name=\"no tag\">\n<Item>\n" +
                             element("00100010", "PN", "Inner") + "</Item>\n" + "</Attribute>\n";
  ASSERT_OK(readXml(id, "<?xml version=\"1.0\"?>\n<Root><Other>text</Other>\n" +
                            element("00100020", "LO", "ID") + nested +
                            element("00100030", "DA", "20240101") + "</Root>"));
  EXPECT_EQ(textOf(id, QX_ATT_PATIENT_ID), "ID");
  EXPECT_EQ(textOf(id, QX_ATT_PATIENT_BIRTH_DATE), "20240101");
  EXPECT_EQ(textOf(id, QX_ATT_PATIENT_NAME), "<4043>");
  EXPECT_THAT(logLines(), HasLine("Invalid format of the XML attribute description."));

  const int32_t late = openEmptyMessage();
  // With 256 blanks in front of the first element nothing is found, and the call still succeeds: a
  // status of QX_OK does not prove that anything was read.
  ASSERT_OK(readXml(late, std::string(256, ' ') + element("00100020", "LO", "ID")));
  EXPECT_EQ(tagsOf(late), std::vector<uint32_t>{});
}

TEST_F(XmlReader, RefusesItemsWithoutEndAndItemsTooDeep) {
  // The Item is never closed, so both texts below end inside an open one; the second opens 300 of
  // them.
  const std::string open = "<Attribute Tag=\"00081140\" VR=\"SQ\">\n<Item>\n";
  std::string deep;
  for (int level = 0; level < 300; ++level) deep += open;
  for (const std::string& text : {open + element("00100020", "LO", "ID"), deep}) {
    const int32_t id = openEmptyMessage();
    EXPECT_EQ(readXml(id, text), QX_ERR_SYSTEM);
  }
  // The items in the message are counted from 0, and the tag is printed without its leading zeros.
  EXPECT_THAT(logLines(), HasLine("Failed to parse Item '0' for attribute '0x81140'"));
}

}  // namespace
}  // namespace quexon::test

// The XML writer, through the public interface.
#include "support/values.h"
#include "support/xml.h"

namespace quexon::test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr uint32_t kSequence = QX_ATT_REFERENCED_IMAGE_SEQUENCE;
constexpr uint32_t kPrivateCreator = 0x00090010;
constexpr uint32_t kPrivateValue = 0x00091010;

class XmlWriter : public LibraryTest {};

// The setters run out of tag order, yet the document comes out sorted by tag, so Image Type
// (0008,0008) precedes the name that was set first. An attribute with a NULL value is written with
// Length 0, one that was added but given no value is left out, and the command group length does
// not show up in the data set.
TEST_F(XmlWriter, WritesTheWholeDocumentOfAMessage) {
  const int32_t id = openEmptyMessage();
  setTexts(id, QX_ATT_PATIENT_NAME, {"Doe^John"});
  // Several values are joined by a backslash, and the separator counts: A\B has Length 3.
  setTexts(id, QX_ATT_IMAGE_TYPE, {"A", "B"});
  // Length is that of the written digits, 3 for 512, and not the two bytes of a binary US.
  ASSERT_OK(QX_Set_Value_From_Int(id, QX_ATT_ROWS, 512));
  ASSERT_OK(QX_Set_Value_To_NULL(id, QX_ATT_STUDY_DATE));
  ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_STUDY_TIME));
  ASSERT_OK(QX_Set_Value_From_UInt(id, QX_ATT_COMMAND_GROUP_LENGTH, 4));
  EXPECT_EQ(xmlOf(id),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<DcmMessage>\n"
            "<DataSet Service=\"Unknown Service\" Command=\"null\">\n"
            "<Attribute Tag=\"00080008\" VR=\"CS\" Name=\"Image Type\" Length=\"3\">A\\B"
            "</Attribute>\n"
            "<Attribute Tag=\"00080020\" VR=\"DA\" Name=\"Study Date\" Length=\"0\"></Attribute>\n"
            "<Attribute Tag=\"00100010\" VR=\"PN\" Name=\"Patient's Name\" Length=\"8\">Doe^John"
            "</Attribute>\n"
            "<Attribute Tag=\"00280010\" VR=\"US\" Name=\"Rows\" Length=\"3\">512</Attribute>\n"
            "</DataSet>\n"
            "</DcmMessage>\n");
}

// Bytes that XML 1.0 has no character for, such as the escape of ISO 2022 text and those of text
// in the file's own character set while Unicode conversion is off, become references that a
// parser takes; UTF-8 characters stay as they are.
TEST_F(XmlWriter, EscapesTextAndCountsTheEscapedLength) {
  // Length counts bytes after escaping. In the first case a, &#09;, b, &amp;, &lt;, &apos;,
  // &quot;, &gt; and &#9243; add up to 1+5+1+5+4+6+6+4+7 = 39. The escape 0x1B becomes 0x2400 +
  // 0x1B = 9243, its visible symbol, because XML 1.0 forbids a reference to 0x1B itself. In the
  // third case six characters take 9 bytes of UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"a\tb&<'\">\x1B", "Length=\"39\">a&#09;b&amp;&lt;&apos;&quot;&gt;&#9243;<"},
      {"Fran\xE7ois\r\n", "Length=\"23\">Fran&#231;ois&#13;&#10;<"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "Length=\"9\">caf\xC3\xA9 \xE2\x82\xAC<"},
      // A lone continuation byte, a sequence cut short, a surrogate and U+FFFF.
      {"\x80\xC3 \xED\xA0\x80\xEF\xBF\xBF",
       "Length=\"49\">&#128;&#195; &#237;&#160;&#128;&#239;&#191;&#191;<"},
  };
  for (const auto& [text, written] : cases) {
    const int32_t id = openEmptyMessage();
    // Control characters are refused by the rules of LO, and stored all the same.
    QX_Set_Value_From_String(id, QX_ATT_STUDY_DESCRIPTION, text.c_str());
    // The expected texts end with the '<' of the closing tag, so that extra characters after the
    // value would fail the match.
    EXPECT_THAT(xmlOf(id), HasSubstr(written)) << text;
  }
}

// UN is written without any option, OB needs QX_XML_BINARY_VALUES, and pixel data needs its own
// option even when binary values are on. Length stays the number of value bytes, 2 here, whether
// the content is hex or Base64.
TEST_F(XmlWriter, WritesBinaryValuesAsTheOptionsSay) {
  const int32_t id = openEmptyMessage();
  ASSERT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_ENCAPSULATED_DOCUMENT, "\x00\x01", 2));
  ASSERT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, "\xFF\xFE", 2));
  ASSERT_OK(QX_Add_Nonstandard_Attribute(id, 0x00AA0010, QX_VR_UN));
  ASSERT_OK(QX_Set_Value_From_Buffer(id, 0x00AA0010, "xy", 2));
  // This prefix stops before Length because Base64 output puts an Encoding attribute there. It
  // also serves as the text that must be absent.
  const std::string ob = "<Attribute Tag=\"00420011\" VR=\"OB\" Name=\"Encapsulated Document\"";
  const std::string un = "VR=\"UN\" Name=\"Non-standard attribute name\" Length=\"2\">78 79<";
  const struct {
    uint32_t options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {0, {un}, {ob, "7FE00010"}},
      {QX_XML_BINARY_VALUES, {ob + " Length=\"2\">00 01</Attribute>\n", un}, {"7FE00010"}},
      {QX_XML_BINARY_VALUES | QX_XML_BASE64,
       {ob + " Encoding=\"Base64\" Length=\"2\">AAE=\r\n</Attribute>\n"},
       {"7FE00010"}},
      {QX_XML_PIXEL_DATA,
       {"Tag=\"7FE00010\" VR=\"OW\" Name=\"Pixel Data\" Length=\"2\">FF FE<"},
       {ob}},
  };
  for (const auto& [options, present, absent] : cases) {
    const std::string xml = xmlOf(id, options);
    for (const std::string& text : present) EXPECT_THAT(xml, HasSubstr(text)) << options;
    for (const std::string& text : absent) EXPECT_THAT(xml, Not(HasSubstr(text))) << options;
  }
}

// The Length of a sequence is its number of items, here 2, and an item without attributes still
// gets its own element. The Patient ID tag that ends the expected text shows that the sequence is
// closed before the outer data set goes on.
TEST_F(XmlWriter, WritesItemsInsideTheirSequence) {
  const int32_t id = openEmptyMessage();
  setTexts(addItem(id, kSequence), QX_ATT_REFERENCED_SOP_INSTANCE_UID, {"1.2"});
  addItem(id, kSequence);
  setTexts(id, QX_ATT_PATIENT_ID, {"P"});
  EXPECT_THAT(xmlOf(id),
              HasSubstr("<Attribute Tag=\"00081140\" VR=\"SQ\" Name=\"Referenced Image Sequence\" "
                        "Length=\"2\">\n<Item>\n<Attribute Tag=\"00081155\" VR=\"UI\" "
                        "Name=\"Referenced SOP Instance UID\" Length=\"3\">1.2</Attribute>\n"
                        "</Item>\n<Item>\n</Item>\n</Attribute>\n<Attribute Tag=\"00100020\""));
  EXPECT_THAT(xmlOf(id, QX_XML_NO_SEQUENCES), Not(HasSubstr("00081140")));
}

// Service and Command are derived from the SOP Class UID, as no test line names them. The transfer
// syntax appears twice for a file: as an attribute of the meta information and in the start tag of
// the data set.
TEST_F(XmlWriter, GivesFilesTheirMetaInformationAndDirectoriesTheDataSetOnly) {
  const int32_t file = createEmptyFile();
  setTexts(file, QX_ATT_TRANSFER_SYNTAX_UID, {"1.2.840.10008.1.2.1"});
  setTexts(file, QX_ATT_SOP_CLASS_UID, {"1.2.840.10008.5.1.4.1.1.7"});
  const std::string xml = xmlOf(file);
  EXPECT_THAT(xml, HasSubstr("<DcmFile>\n<FileMetaInfo Service=\"STANDARD_SEC_CAPTURE\" "
                             "Command=\"C_STORE_RQ\">\n<Attribute Tag=\"00020010\""));
  EXPECT_THAT(xml, HasSubstr("</FileMetaInfo>\n<DataSet Service=\"STANDARD_SEC_CAPTURE\" "
                             "Command=\"C_STORE_RQ\" TransferSyntax=\"1.2.840.10008.1.2.1\">\n"));

  const int32_t directory = createDicomdir();
  setTexts(directory, QX_ATT_FILE_SET_ID, {"SET"});
  setTexts(directory, QX_ATT_TRANSFER_SYNTAX_UID, {"1.2.840.10008.1.2.1"});
  // Comparing the whole document proves that the File-set ID is left out: the directory has a
  // value for it, but its data set is written empty and there is no FileMetaInfo element.
  EXPECT_EQ(xmlOf(directory),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DICOMDIR>\n"
            "<DataSet TransferSyntax=\"1.2.840.10008.1.2.1\">\n</DataSet>\n</DICOMDIR>\n");
}

TEST_F(XmlWriter, NamesPrivateAttributesByTheirCreatorAndEscapesIt) {
  const int32_t id = openEmptyMessage();
  // Written raw, this creator would end the PCode attribute and its tag and begin a second element
  // that looks like a Patient's Name.
  const char* creator = "X\"><Attribute Tag=\"00100010";
  ASSERT_OK(QX_Add_Private_Block(id, creator, 0x0009));
  // Element 0x10 of the block reserved at (0009,0010) becomes tag (0009,1010), the one expected
  // below.
  ASSERT_OK(QX_Add_Private_Attribute(id, creator, 0x0009, 0x10, QX_VR_LO));
  ASSERT_OK(QX_Set_pValue_From_String(id, creator, 0x0009, 0x10, "v"));
  const std::string code = "PCode=\"X&quot;&gt;&lt;Attribute Tag=&quot;00100010\"";
  const std::string xml = xmlOf(id);
  EXPECT_THAT(
      xml, HasSubstr("<Attribute Tag=\"00090010\" VR=\"LO\" Name=\"Private Creator Code\" " + code +
                     " Length="));
  EXPECT_THAT(xml, HasSubstr("<Attribute Tag=\"00091010\" VR=\"LO\" Name=\"Private\" " + code +
                             " Length=\"1\">v</Attribute>"));
  // Both the creator element and the value have to go, since either tag contains 0009.
  EXPECT_THAT(xmlOf(id, QX_XML_NO_PRIVATE), Not(HasSubstr("0009")));
  // The escaped creator has &quot; after Tag=, so this search can only hit an element that broke
  // out of the attribute.
  EXPECT_EQ(xmlOf(id).find("<Attribute Tag=\"00100010"), std::string::npos);
}

/// A value callback that gives its blocks one by one and announces a length of its choosing.
struct Giver {
  // The library hands back the pointer given at registration as self, which is how a static
  // function reaches its Giver. Requests other than the two handled here are answered with QX_OK
  // and change nothing.
  static QXStatus QX_CALL give(int32_t, uint32_t, void* self, QX_CALLBACK_REQUEST request,
                               uint32_t* length, void** data, int, int* isLast) {
    Giver& giver = *static_cast<Giver*>(self);
    if (request == GIVE_LENGTH) {
      *length = giver.announced;
    } else if (request == GIVE_DATA) {
      // The block is copied into a member because the caller reads it through *data after this
      // function has returned. With two blocks, isLast is 0 after the first and 1 after the
      // second; a request beyond the last makes at() throw.
      giver.block = giver.blocks.at(giver.given++);
      *length = static_cast<uint32_t>(giver.block.size());
      *data = giver.block.data();
      *isLast = giver.given == giver.blocks.size();
    }
    return QX_OK;
  }

  // May differ from the sum of the block sizes, which is what the test below varies.
  uint32_t announced;
  std::vector<std::string> blocks;
  size_t given = 0;
  std::string block;
};

// The written Length has to match the bytes that were really taken, not the announcement. The
// blocks hold 5 bytes: announcing 20 still gives 5, while announcing 3 takes "ab" and only the
// first byte of "cde".
TEST_F(XmlWriter, WritesWhatAValueCallbackGivesWithItsRealLength) {
  int32_t application = -1;
  ASSERT_OK(QX_Register_Application(&application, "GIVER"));
  const struct {
    uint32_t announced;
    const char* content;
  } cases[] = {
      {QX_UNDEFINED_LENGTH, "Length=\"5\">61 62 63 64 65<"},  // read to the last block
      {20, "Length=\"5\">61 62 63 64 65<"},                   // ends short
      {3, "Length=\"3\">61 62 63<"},                          // the rest is dropped
  };
  for (const auto& [announced, content] : cases) {
    // Each case needs a fresh Giver, as its count of given blocks runs on.
    Giver giver{announced, {"ab", "cde"}};
    ASSERT_OK(QX_Register_Callback_Function(application, QX_ATT_PIXEL_DATA, &giver, Giver::give));
    int32_t id = openEmptyMessage();
    // The attribute is added without a value, so the content can only come from the callback.
    ASSERT_OK(QX_Add_Standard_Attribute(id, QX_ATT_PIXEL_DATA));
    ASSERT_OK(QX_Set_Message_Callbacks(application, id));
    EXPECT_THAT(xmlOf(id, QX_XML_PIXEL_DATA), HasSubstr(content)) << announced;
    ASSERT_OK(QX_Free_Message(&id));
  }
}

// The value has 20 blocks of 10000 bytes, 200000 in all, against a work buffer of 2048. Since
// 10000 is not a multiple of 3, groups of Base64 straddle the borders of the blocks, and padding
// in the middle would spoil the result.
TEST_F(XmlWriter, StreamsALargeValueInSmallBlocks) {
  ASSERT_OK(QX_Set_Int_Config_Value(WORK_BUFFER_SIZE, 2048));
  const int32_t id = openEmptyMessage();
  std::vector<std::string> blocks;
  std::string all;
  for (int block = 0; block < 20; ++block) {
    // Each block has its own letter, A to T, so that a lost or swapped block shows in the
    // comparison.
    blocks.push_back(std::string(10000, static_cast<char>('A' + block)));
    all += blocks.back();
  }
  ASSERT_OK(setBlocks(id, QX_ATT_ENCAPSULATED_DOCUMENT, blocks));
  for (const uint32_t options : {0U, static_cast<uint32_t>(QX_XML_BASE64)}) {
    MemorySink sink;
    ASSERT_OK(
        QX_Message_To_XML(id, &sink, QX_XML_BINARY_VALUES | options, MemorySink::writeStream));
    // Even the shorter output, Base64, has over 270000 characters and would make more than 130
    // pieces of 2048 bytes.
    EXPECT_GT(sink.blocks, 100U);
    // The first "> after the tag number ends the start tag, and 2 skips it. Neither hex nor Base64
    // contains '<', so the next one begins the closing tag.
    const size_t start = sink.bytes.find("\">", sink.bytes.find("00420011")) + 2;
    const std::string content = sink.bytes.substr(start, sink.bytes.find('<', start) - start);
    const int32_t copy = openEmptyMessage();
    ASSERT_OK(readXml(copy, sink.bytes));
    EXPECT_TRUE(bytesOf(copy, QX_ATT_ENCAPSULATED_DOCUMENT) == all);
    // 3n - 1 characters, or Base64 in lines of 76 with CR LF.
    EXPECT_EQ(content.size(),
              options == 0 ? 3 * all.size() - 1 : (all.size() + 2) / 3 * 4 + 3509 * 2);
  }
}

QXStatus QX_CALL refuseBlock(int32_t, void*, uint32_t, const void*, int, int) {
  return QX_ERR_REQUEST_NOT_MET;
}

TEST_F(XmlWriter, RefusesAnEmptyObjectAndPassesOnAFailingFunction) {
  int32_t id = openEmptyMessage();
  MemorySink sink;
  // The check comes before the first output, so the sink gets no block at all.
  EXPECT_EQ(QX_Message_To_XML(id, &sink, 0, MemorySink::writeStream), QX_ERR_OBJECT_EMPTY);
  EXPECT_EQ(sink.blocks, 0U);
  EXPECT_THAT(logLines(), HasLine("Failed to convert MESSAGE to XML : "));

  setTexts(id, QX_ATT_PATIENT_ID, {"P"});
  // The caller sees QX_ERR_CALLBACK_FAILED, not the status that refuseBlock returned. The value
  // set above is needed to get past the check for an empty object.
  EXPECT_EQ(QX_Message_To_XML(id, nullptr, 0, refuseBlock), QX_ERR_CALLBACK_FAILED);
  EXPECT_EQ(QX_Message_To_XML(id, nullptr, 0, nullptr), QX_ERR_NULL_PARAMETER);
  // With both a bad ID and no function, the ID is reported, so it is checked first.
  EXPECT_EQ(QX_Message_To_XML(id + 1000, nullptr, 0, nullptr), QX_ERR_MESSAGE_ID);
  EXPECT_EQ(QX_Message_To_XML_Native(id, &sink, 0, MemorySink::writeStream), QX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QX_XML_Native_To_Message(id, &sink, XmlSource::read), QX_ERR_NOT_SUPPORTED);
  EXPECT_OK(QX_Free_Message(&id));
}

// A plain TEST without the fixture, so nothing initializes the library. The JSON calls answer that
// they are not supported even then, while the XML calls, the native one included, report the
// missing initialization ahead of the null function.
TEST(XmlCalls, AnswerBeforeInitializationAsTheyShould) {
  EXPECT_EQ(QX_Message_To_Json(1, nullptr, 0, nullptr), QX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QX_Json_To_Message(1, nullptr, nullptr), QX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QX_Message_To_XML(1, nullptr, 0, nullptr), QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QX_Message_To_XML_Native(1, nullptr, 0, nullptr), QX_ERR_NOT_INITIALIZED);
  EXPECT_EQ(QX_XML_To_Message(1, nullptr, nullptr), QX_ERR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace quexon::test

// Real files go to XML and back; xmllint judges the XML, pydicom the files written from it.
#include "support/xml.h"
#include "support/programs.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

/// Those of Debian's python3-pydicom.
const std::filesystem::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data";

constexpr uint32_t kEverything = QX_XML_BINARY_VALUES | QX_XML_PIXEL_DATA;

struct Sample {
  const char* name;
  /// The text of XML holds FL values to 7 digits and FD to 16, and re-encoded text may choose other
  /// escape sequences: the XML of the copy is then the same, but not all its bytes.
  bool keepsItsBytes;
};

class RealFileAsXml : public LibraryTest, public testing::WithParamInterface<Sample> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_OK(QX_Enable_Unicode_Conversion(1));
  }
  void TearDown() override { QX_Enable_Unicode_Conversion(0); }
};

TEST_P(RealFileAsXml, IsWellFormedAndComesBackWithTheSameContent) {
  const std::filesystem::path original = kSamples / GetParam().name;
  const int32_t id = opened(readFile(original));
  std::string names;
  for (const uint32_t options : {kEverything, kEverything | QX_XML_BASE64}) {
    const std::string xml = xmlOf(id, options);
    const std::string name = "copy" + std::to_string(options);
    writeFile(name + ".xml", xml);
    runProgram("xmllint --noout " + name + ".xml");

    const int32_t copy = createEmptyFile();
    ASSERT_OK(readXml(copy, xml));
    EXPECT_TRUE(xmlOf(copy, options) == xml) << name;
    writeFile(name, written(copy));
    names += " " + name;
  }
  if (!GetParam().keepsItsBytes) return;
  runProgram("/usr/bin/python3 -B '" + (sourceDir() / "tests/interop/same_content.py").string() +
             "' '" + original.string() + "'" + names);
}

INSTANTIATE_TEST_SUITE_P(Pydicom, RealFileAsXml,
                         testing::Values(Sample{"test_files/CT_small.dcm", false},
                                         Sample{"test_files/MR_small_implicit.dcm", true},
                                         Sample{"test_files/ExplVR_BigEnd.dcm", true},
                                         Sample{"test_files/test-SR.dcm", true},
                                         Sample{"test_files/priv_SQ.dcm", true},
                                         Sample{"test_files/SC_rgb_small_odd.dcm", true},
                                         Sample{"charset_files/chrH32.dcm", true},
                                         Sample{"charset_files/chrRuss.dcm", true},
                                         Sample{"charset_files/chrSQEncoding.dcm", false}));

}  // namespace
}  // namespace quexon::test

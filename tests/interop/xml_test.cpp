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
  /// Re-encoded text may choose other escape sequences: the XML of the copy is then the same, but
  /// not all its bytes.
  bool keepsItsBytes;
};

/// Has pydicom compare a file with the copies that it names.
void expectSameContent(const std::string& original, const std::string& copies) {
  runProgram(script("same_content.py") + " '" + original + "' " + copies);
}

class RealFileAsXml : public LibraryTest, public testing::WithParamInterface<Sample> {
 protected:
  void TearDown() override { QX_Enable_Unicode_Conversion(0); }
};

// With Unicode conversion off, text stays in the file's own character sets, which the document
// must still carry in a form that a standard parser takes.
TEST_P(RealFileAsXml, IsWellFormedAndComesBackWithTheSameContent) {
  const std::filesystem::path original = kSamples / GetParam().name;
  std::string names;
  std::string unconverted;
  for (const int converts : {1, 0}) {
    ASSERT_OK(QX_Enable_Unicode_Conversion(converts));
    const int32_t id = opened(readFile(original));
    for (const uint32_t options : {kEverything, kEverything | QX_XML_BASE64}) {
      const std::string xml = xmlOf(id, options);
      const std::string name = "copy" + std::to_string(converts) + "-" + std::to_string(options);
      writeFile(name + ".xml", xml);
      runProgram("xmllint --noout " + name + ".xml");

      const int32_t copy = createEmptyFile();
      ASSERT_OK(readXml(copy, xml));
      EXPECT_TRUE(xmlOf(copy, options) == xml) << name;
      writeFile(name, written(copy));
      (converts == 0 ? unconverted : names) += " " + name;
    }
  }
  expectSameContent(original.string(), unconverted);
  if (GetParam().keepsItsBytes) expectSameContent(original.string(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Pydicom, RealFileAsXml,
    testing::Values(
        Sample{"test_files/CT_small.dcm", true}, Sample{"test_files/MR_small_implicit.dcm", true},
        Sample{"test_files/ExplVR_BigEnd.dcm", true}, Sample{"test_files/test-SR.dcm", true},
        Sample{"test_files/priv_SQ.dcm", true}, Sample{"test_files/SC_rgb_small_odd.dcm", true},
        Sample{"test_files/dicomdirtests/77654033/CT2/17106", true},
        Sample{"charset_files/chrH32.dcm", true}, Sample{"charset_files/chrRuss.dcm", true},
        Sample{"charset_files/chrFren.dcm", true}, Sample{"charset_files/chrJapMulti.dcm", true},
        Sample{"charset_files/chrX1.dcm", true}, Sample{"test_files/MR_small_RLE.dcm", true},
        Sample{"test_files/JPEG2000.dcm", true}, Sample{"test_files/image_dfl.dcm", true},
        Sample{"charset_files/chrSQEncoding.dcm", false}));

/// FL and FD values that need every digit of their type, and the ends of their ranges, below the
/// normal ones too, as pydicom writes them: little endian, bit for bit.
constexpr char kRealValues[] = R"(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
fl = [-63.1999969482421875, 0.1, 3.4028234663852886e38, 1.1754943508222875e-38,
      float.fromhex("0x1.000002p0"), float.fromhex("0x1.fffffep-1"), 16777215.0, -0.0,
      float.fromhex("0x1p-149"), -float.fromhex("0x1.fffffcp-127"), float.fromhex("0x1p-140")]
fd = [0.12345678901234568, 0.1, 1.7976931348623157e308, 2.2250738585072014e-308, 5e-324,
      float.fromhex("0x1.0000000000001p0"), 9007199254740993.0, -0.0]
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
ds.SOPInstanceUID = "1.2.3.4"
ds.add_new(0x0018605A, "FL", fl)
ds.add_new(0x00186054, "FD", fd)
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(sys.argv[1], write_like_original=False)
)";

TEST_F(LibraryTest, FloatingPointValuesComeBackFromXmlWithTheSameBits) {
  writeFile("make.py", kRealValues);
  runProgram("/usr/bin/python3 -B make.py original.dcm");
  const int32_t copy = createEmptyFile();
  ASSERT_OK(readXml(copy, xmlOf(opened(readFile("original.dcm")))));
  writeFile("copy.dcm", written(copy));
  expectSameContent("original.dcm", "copy.dcm");
}

// Icons compressed as the image is lie encapsulated in their items, and come back so: pydicom
// finds every item and fragment of the original in the copy, in either form of binary content.
TEST_F(LibraryTest, CompressedIconsComeBackFromXmlEncapsulated) {
  runProgram(script("example_images.py") + " icons native.dcm jpeg.dcm broken.dcm");
  const int32_t original = opened(readFile("jpeg.dcm"));
  std::string names;
  for (const uint32_t options : {kEverything, kEverything | QX_XML_BASE64}) {
    const int32_t copy = createEmptyFile();
    ASSERT_OK(readXml(copy, xmlOf(original, options)));
    const std::string name = "copy" + std::to_string(options) + ".dcm";
    writeFile(name, written(copy));
    names += " " + name;
  }
  expectSameContent("jpeg.dcm", names);
}

}  // namespace
}  // namespace quexon::test

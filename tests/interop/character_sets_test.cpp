// The names of pydicom's files in many character sets: what we decode is what pydicom decodes, and
// pydicom reads what we encode as the same text.
#include <algorithm>
#include <sstream>

#include "support/programs.h"
#include "support/streams.h"
#include "support/unicode.h"
#include "support/values.h"
#include "support/xml.h"

namespace quexon::test {
namespace {

/// Those of Debian's python3-pydicom.
const std::filesystem::path kCharsetFiles =
    "/usr/lib/python3/dist-packages/pydicom/data/charset_files";

/// The names that pydicom reads from the files, one for each.
std::vector<std::u16string> pydicomNames(const std::vector<std::string>& files) {
  std::string arguments;
  for (const std::string& file : files) arguments += " '" + file + "'";
  std::istringstream lines(runProgram(script("names.py") + arguments));
  std::vector<std::u16string> names;
  for (std::string line; std::getline(lines, line);) {
    std::u16string name;
    for (size_t place = 0; place + 4 <= line.size(); place += 4) {
      const unsigned low = std::stoul(line.substr(place, 2), nullptr, 16);
      const unsigned high = std::stoul(line.substr(place + 2, 2), nullptr, 16);
      name.push_back(static_cast<char16_t>(high << 8 | low));
    }
    names.push_back(name);
  }
  return names;
}

using CharacterSets = UnicodeTest;

TEST_F(CharacterSets, NamesGoBothWaysAsPydicomReadsThem) {
  std::vector<std::string> originals;
  for (const auto& entry : std::filesystem::directory_iterator(kCharsetFiles)) {
    if (entry.path().extension() == ".dcm") originals.push_back(entry.path().string());
  }
  std::ranges::sort(originals);
  std::erase_if(originals, [](const std::string& file) {
    int32_t count = 0;
    return QX_Get_Value_Count(opened(readFile(file)), QX_ATT_PATIENT_NAME, &count) != QX_OK;
  });
  ASSERT_GE(originals.size(), 13U);

  std::vector<std::string> copies;
  std::vector<std::u16string> ours;
  for (const std::string& file : originals) {
    const int32_t id = opened(readFile(file));
    ours.push_back(unicodeOf(id, QX_ATT_PATIENT_NAME));
    EXPECT_OK(setUnicode(id, QX_ATT_PATIENT_NAME, ours.back())) << file;
    copies.push_back(std::filesystem::path(file).filename().string());
    writeFile(copies.back(), written(id));
  }
  const std::vector<std::u16string> theirs = pydicomNames(originals);
  const std::vector<std::u16string> ofCopies = pydicomNames(copies);
  ASSERT_EQ(theirs.size(), originals.size());
  ASSERT_EQ(ofCopies.size(), originals.size());
  for (size_t index = 0; index < originals.size(); ++index) {
    EXPECT_FALSE(theirs[index].empty()) << originals[index];
    EXPECT_TRUE(ours[index] == theirs[index]) << originals[index];
    EXPECT_TRUE(ofCopies[index] == theirs[index]) << originals[index];
  }
}

/// Names in GBK or GB18030 whose characters end in 5CH, as pydicom writes them ("write FILE SET"),
/// and the check that a file holds them as Python encodes them ("check FILE"). pydicom itself
/// splits such a name at the 5CH when it decodes it, as DCMTK does.
constexpr char kGbNames[] = R"(
import sys
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
NAME = "\u4e57^\u5013"
OTHERS = ["\u4e57", "A\u533c\u4fd3", "\u00e9"]
if sys.argv[1] == "write":
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = "1.2.3.4"
    ds.SpecificCharacterSet = sys.argv[3]
    ds.PatientName = NAME
    ds.OtherPatientNames = OTHERS
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(sys.argv[2], write_like_original=False)
else:
    ds = pydicom.dcmread(sys.argv[2])
    codec = ds.SpecificCharacterSet.lower()
    found = [ds.get_item(tag).value.rstrip(b" ") for tag in (0x00100010, 0x00101001)]
    sys.exit(found != [NAME.encode(codec), b"\\".join(name.encode(codec) for name in OTHERS)])
)";

std::vector<std::u16string> unicodeValues(int32_t id, uint32_t tag) {
  std::vector<std::u16string> values;
  uint16_t units[1024] = {};
  uint32_t length = 0;
  for (auto read = QX_Get_Value_To_UnicodeString;
       read(id, tag, std::size(units) - 1, &length, units) == QX_OK;
       read = QX_Get_Next_Value_To_UnicodeString) {
    values.emplace_back(units, units + length);
  }
  return values;
}

// In these two sets a 5CH byte can be the second of a character, as the standard warns: it
// separates no values, as we read, set, write and turn it into XML and back.
TEST_F(CharacterSets, ASecondByteOf5CHSeparatesNoValuesInGbkOrGb18030) {
  const std::vector<std::u16string> name = {u"\u4e57^\u5013"};
  const std::vector<std::u16string> others = {u"\u4e57", u"A\u533c\u4fd3", u"\u00e9"};
  writeFile("names.py", kGbNames);
  for (const std::string set : {"GBK", "GB18030"}) {
    SCOPED_TRACE(set);
    runProgram("/usr/bin/python3 -B names.py write original.dcm " + set);
    const int32_t id = opened(readFile("original.dcm"));
    EXPECT_EQ(unicodeValues(id, QX_ATT_PATIENT_NAME), name);
    EXPECT_EQ(unicodeValues(id, QX_ATT_OTHER_PATIENT_NAMES), others);

    EXPECT_OK(setUnicode(id, QX_ATT_PATIENT_NAME, name[0]));
    EXPECT_OK(setUnicode(id, QX_ATT_OTHER_PATIENT_NAMES, others[0]));
    for (size_t index = 1; index < others.size(); ++index) {
      EXPECT_OK(QX_Set_Next_Value_From_UnicodeString(
          id, QX_ATT_OTHER_PATIENT_NAMES, QX_NUL_TERMINATED, unitsOf(others[index].c_str())));
    }
    writeFile("copy.dcm", written(id));
    runProgram("/usr/bin/python3 -B names.py check copy.dcm");

    for (const int unicode : {1, 0}) {
      ASSERT_OK(QX_Enable_Unicode_Conversion(unicode));
      const int32_t copy = createEmptyFile();
      ASSERT_OK(readXml(copy, xmlOf(id)));
      EXPECT_EQ(textsOf(copy, QX_ATT_PATIENT_NAME).size(), name.size()) << unicode;
      EXPECT_EQ(textsOf(copy, QX_ATT_OTHER_PATIENT_NAMES).size(), others.size()) << unicode;
      writeFile("copy.dcm", written(copy));
      runProgram("/usr/bin/python3 -B names.py check copy.dcm");
    }
    ASSERT_OK(QX_Enable_Unicode_Conversion(1));
  }
}

}  // namespace
}  // namespace quexon::test

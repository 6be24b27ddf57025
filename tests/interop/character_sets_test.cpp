// The names of pydicom's files in many character sets: what we decode is what pydicom decodes, and
// pydicom reads what we encode as the same text.
#include <algorithm>
#include <sstream>

#include "support/programs.h"
#include "support/streams.h"
#include "support/unicode.h"

namespace quexon::test {
namespace {

/// Those of Debian's python3-pydicom.
const std::filesystem::path kCharsetFiles =
    "/usr/lib/python3/dist-packages/pydicom/data/charset_files";

/// The names that pydicom reads from the files, one for each.
std::vector<std::u16string> pydicomNames(const std::vector<std::string>& files) {
  std::string arguments;
  for (const std::string& file : files) arguments += " '" + file + "'";
  std::istringstream lines(runProgram("/usr/bin/python3 -B '" +
                                      (sourceDir() / "tests/interop/names.py").string() + "'" +
                                      arguments));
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

}  // namespace
}  // namespace quexon::test

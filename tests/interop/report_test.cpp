// DCMTK reads the reports that we build, with the same tree.
#include <regex>
#include <sstream>

#include "support/programs.h"
#include "support/reports.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

/// DCMTK's names of the value types, by the number that describeReport gives; 16 is by reference.
const char* const kTypeNames[] = {"TEXT",      "CODE",   "NUM",       "DATETIME", "DATE",
                                  "TIME",      "UIDREF", "PNAME",     "SCOORD",   "TCOORD",
                                  "TCOORD",    "TCOORD", "COMPOSITE", "IMAGE",    "WAVEFORM",
                                  "CONTAINER", "->",     "SCOORD3D"};

/// Depth and value type of each node, or "->" and the location that a reference names.
std::string outlineOfOurs(const std::string& description) {
  // A text value may hold a CR, which does not end a line here.
  const std::regex line(R"(([0-9.]+) (?:r[0-9]+ )?(?:t([0-9]+))?(?: -> ([0-9.]+))?[\s\S]*)");
  std::istringstream lines(description);
  // Each node ends up as one line, so two outlines match only if the nodes come in the same order
  // with the same depth and type.
  std::string outline;
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    // Lines that do not begin with a location, such as the rest of a text value that holds a line
    // feed, are no nodes and are skipped.
    if (!std::regex_match(text, match, line)) continue;
    const std::string location = match[1];
    const auto depth = std::count(location.begin(), location.end(), '.');
    const std::string type = match[2].matched ? kTypeNames[std::stoi(match[2])] : "CONTAINER";
    outline += std::to_string(depth) + " " + type +
               (match[3].matched ? " " + match[3].str() : std::string()) + "\n";
  }
  return outline;
}

// Brings dsrdump's text into the form of outlineOfOurs, so that the two can be compared as
// strings.
std::string outlineOfDsrdump(const std::string& dump) {
  // The first alternative takes a node with a value type before the colon, the second a reference
  // that holds just a location. Header lines fit neither.
  const std::regex line(R"(( *)<(?:[a-z ]+ )?([A-Z0-9]+):.*|( *)<[a-z ]+ ([0-9.]+)>)");
  std::istringstream lines(dump);
  std::string outline;
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) continue;
    // Groups 1 and 2 belong to a node, 3 and 4 to a reference. Two spaces of indentation make one
    // level, so four spaces give depth 2.
    if (match[2].matched) {
      outline += std::to_string(match[1].length() / 2) + " " + match[2].str() + "\n";
    } else {
      outline += std::to_string(match[3].length() / 2) + " -> " + match[4].str() + "\n";
    }
  }
  return outline;
}

using ReportsForPeers = LibraryTest;

TEST_F(ReportsForPeers, EveryValueTypeAndAReferenceAreReadByDsrdump) {
  const int32_t root = createReport();
  addEveryValueType(root);
  ASSERT_OK(QX_SR_To_Message(root));
  // The SOP class is Comprehensive 3D SR, which permits SCOORD3D items.
  for (const auto& [tag, text] : std::vector<std::pair<uint32_t, std::string>>{
           {QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.88.34"},
           {QX_ATT_SOP_INSTANCE_UID, "1.2.3.4"},
           {QX_ATT_MODALITY, "SR"},
           {QX_ATT_STUDY_INSTANCE_UID, "1.2.3"},
           {QX_ATT_SERIES_INSTANCE_UID, "1.2.3.1"},
           {QX_ATT_SERIES_NUMBER, "1"},
           {QX_ATT_INSTANCE_NUMBER, "1"},
           {QX_ATT_COMPLETION_FLAG, "PARTIAL"},
           {QX_ATT_VERIFICATION_FLAG, "UNVERIFIED"},
           {QX_ATT_CONTENT_DATE, "20240229"},
           {QX_ATT_CONTENT_TIME, "1230"}}) {
    setTexts(root, tag, {text});
  }
  // Our outline is taken from a decoded copy, so it also covers the encoding and decoding of the
  // tree.
  const int32_t copy = decoded(encoded(root));
  ASSERT_OK(QX_Message_To_SR(copy));
  const std::string ours = outlineOfOurs(describeReport(copy));
  ASSERT_OK(QX_Message_To_File(root, "report.dcm"));
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(root, EXPLICIT_LITTLE_ENDIAN));
  writeFile("report.dcm", written(root));

  const std::string theirs = outlineOfDsrdump(runProgram("dsrdump report.dcm"));
  // The fixed count keeps two empty or equally shortened outlines from passing as equal.
  EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 19);
  EXPECT_THAT(ours, testing::HasSubstr("-> 1.8.1.1"));
  EXPECT_EQ(theirs, ours);
}

TEST_F(ReportsForPeers, PydicomsReportsAreWalkedCompletely) {
  const std::filesystem::path files = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
  for (const char* name : {"reportsi.dcm", "reportsi_with_empty_number_tags.dcm", "test-SR.dcm"}) {
    const int32_t report = opened(readFile(files / name));
    ASSERT_OK(QX_File_To_Message(report));
    ASSERT_OK(QX_Message_To_SR(report)) << name;
    const std::string ours = outlineOfOurs(describeReport(report));
    const std::string theirs =
        runProgram(script("report_outline.py") + " '" + (files / name).string() + "'");
    // At least eight nodes are required, since two empty outlines would be equal too.
    EXPECT_GT(std::count(ours.begin(), ours.end(), '\n'), 7) << name;
    EXPECT_EQ(ours, theirs) << name;
  }
}

}  // namespace
}  // namespace quexon::test

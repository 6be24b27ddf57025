/*
 * Checks the compact dump that QXlog_Message sends to the log, as opposed to the roomier listing
 * written to a file. The T2_MESSAGE log is kept in memory, and dumped turns its lines back into
 * plain text for comparison.
 */
#include "message/object/listing.h"

#include "message/object/objects.h"
#include "support/values.h"

namespace quexon::test {
namespace {

class LogListing : public FixtureDataTest {
 protected:
  LogListing() { addToStartupFile("T2_MESSAGE = MEMORY"); }

  /// The continuation lines of the dump, without the thread that each begins with.
  std::string dumped(int32_t id) {
    // Lines logged while the object was built must go first, or they would be mixed into the dump.
    // The ID must be that of an open object, since the result of findObject is dereferenced.
    clearLog();
    QXlog_Message(*findObject(id), Direction::Sent, 1);
    std::string text;
    for (const std::string& line : logLines()) {
      const size_t start = line.find(")  ");
      // Lines with the T2 label are left out; from the others, everything up to the first closing
      // parenthesis and two blanks is cut.
      if (line.find(" T2: ") == std::string::npos) text += line.substr(start + 3) + "\n";
    }
    return text;
  }
};

TEST_F(LogListing, IsTheCompactForm) {
  const int32_t id = openEmptyMessage();
  // Five values of 15 characters give the length 75, without separators. The first value stands
  // beside the tag; the remaining 64 characters, backslashes included, wrap after 60, leaving
  // LMNO.
  setTexts(id, QX_ATT_IMAGE_TYPE, std::vector<std::string>(5, "ABCDEFGHIJKLMNO"));
  setTexts(addItem(id, QX_ATT_REFERENCED_IMAGE_SEQUENCE), QX_ATT_ROWS, {"7"});

  // Short names are padded to 15 characters, so the blanks at the line ends belong to the expected
  // text.
  EXPECT_EQ(dumped(id), R"(==================================================
MESSAGE ID: 100
     Service Supported: (Unknown Service)
     Command Supported: (null)
MESSAGE Attributes:
0008,0008 CS |ABCDEFGHIJKLMNO| ( 75)Image Type     
    |\ABCDEFGHIJKLMNO\ABCDEFGHIJKLMNO\ABCDEFGHIJKLMNO\ABCDEFGHIJK|
    |LMNO|
0008,1140 SQ ||                (  1)Referenced Image Sequence
    ==================================================
    <Sequence: Item 101 of MESSAGE 100 (0008,1140)>
    ==================================================
    ITEM Attributes:
    0028,0010 US |7|               (  2)Rows           
    ===== End of ITEM ID: 101 =====
MESSAGE ID: 100 (continued)
===== End of MESSAGE ID: 100 =====
)");
}

}  // namespace
}  // namespace quexon::test

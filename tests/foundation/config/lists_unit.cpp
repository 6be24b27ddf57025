// The two keys whose texts are parsed into lists.
#include "foundation/config/config.h"
#include "foundation/config/tag_filter.h"
#include "support/library_test.h"
#include "support/settings.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using Kind = TagFilterEntry::Kind;

// The fixture adds both keys to the system profile, so a test starts from lists that came out of a
// file and not from a set call.
class ConfiguredLists : public FixtureDataTest {
 protected:
  ConfiguredLists() {
    addToSystemProfile("ASSOC_PARMS", "ACCEPT_LIST_OF_APPLICATION_TITLES = AE1 , AE 2; ;AE3");
    addToSystemProfile(
        "MESSAGE_PARMS",
        "DECODER_TAG_FILTER = MINE[DUPG0019-DUPG0021 PRIVATE], G0009, 00100010-0x00100020");
  }
};

TEST_F(ConfiguredLists, TitlesAreReplacedWholeAndFailClosed) {
  // Comma and semicolon both part the titles. Blanks around a title are dropped but the one inside
  // AE 2 stays, and the blank entry before AE3 yields no title, so the empty name is refused.
  for (const char* title : {"AE1", "AE 2", "AE3"}) EXPECT_TRUE(isOnAcceptList(title)) << title;
  for (const char* title : {"ae1", "AE", ""}) EXPECT_FALSE(isOnAcceptList(title)) << title;

  const auto set = [](const char* text) {
    return QX_Set_String_Config_Value(ACCEPT_LIST_OF_APPLICATION_TITLES, text);
  };
  // The second title has 17 characters, and one bad title refuses the whole text. AE1 is then off
  // the list although old and new text both name it, while the key still reads as the old text.
  EXPECT_EQ(set("AE1/SEVENTEEN_LETTERS"), QX_ERR_REQUEST_NOT_MET);
  EXPECT_THAT(logLines(), HasLine("invalid length for [SEVENTEEN_LETTERS] title"));
  EXPECT_FALSE(isOnAcceptList("AE1"));
  EXPECT_EQ(setting(ACCEPT_LIST_OF_APPLICATION_TITLES), "AE1 , AE 2; ;AE3");

  EXPECT_EQ(set(" # nothing"), QX_ERR_REQUEST_NOT_MET);
  // The text n/a stands for no list. Were it split at the slash like the text above, n would
  // become a title.
  EXPECT_OK(set("n/a"));
  EXPECT_FALSE(isOnAcceptList("n"));
}

TEST_F(ConfiguredLists, ATagFilterIsReplacedOnlyByOneThatParses) {
  const auto first = decoderTagFilter();
  ASSERT_NE(first, nullptr);
  // The fields are kind, first number and second number. Numbers are read as hexadecimal, so
  // DUPG0019 gives 0x19, and an entry without a second number holds 0 there.
  EXPECT_THAT(*first, ElementsAre(FieldsAre(Kind::DuplicateGroupRange, 0x19, 0x21),
                                  FieldsAre(Kind::Private, 0, 0), FieldsAre(Kind::Group, 9, 0),
                                  FieldsAre(Kind::TagRange, 0x00100010, 0x00100020)));

  for (const char* refused : {"A[G1", "]A[G1", "A[G1] B[G2]", "G1, 00000000000000000001-2"}) {
    EXPECT_EQ(QX_Set_String_Config_Value(DECODER_TAG_FILTER, refused), QX_ERR_REQUEST_NOT_MET)
        << refused;
    // Comparing the pointers shows that the very same filter stays in place, not a rebuilt equal
    // one.
    EXPECT_EQ(decoderTagFilter(), first);
  }
  EXPECT_THAT(logLines(), HasLine("Invalid format for param: DECODER_TAG_FILTER = A[G1"));

  // The part without a name is accepted, the open range 7- leaves 0 as its end, and text behind a
  // closing bracket is skipped.
  ASSERT_OK(QX_Set_String_Config_Value(DECODER_TAG_FILTER, "[DUP7-],B[G1-G3]ignored"));
  EXPECT_THAT(*decoderTagFilter(), ElementsAre(FieldsAre(Kind::DuplicateTagRange, 7, 0),
                                               FieldsAre(Kind::GroupRange, 1, 3)));
  ASSERT_OK(QX_Set_String_Config_Value(DECODER_TAG_FILTER, "NONE"));
  EXPECT_EQ(decoderTagFilter(), nullptr);
}

}  // namespace
}  // namespace quexon::test

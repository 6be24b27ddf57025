/*
 * Checks the translation between transfer syntax numbers, names and UIDs, and the traits of
 * private syntaxes. Those depend on configuration, which the last test changes while the library
 * is running.
 */
#include "message/object/transfer_syntax.h"

#include "support/library_test.h"

namespace quexon::test {
namespace {

using testing::FieldsAre;

class TransferSyntaxes : public FixtureDataTest {};

TEST_F(TransferSyntaxes, EachConfiguredUidLeadsBackToItsSyntax) {
  std::vector<int32_t> withoutUid;
  // Numbers that yield no UID are collected, not skipped silently, so the final check also fails
  // if a syntax gains or loses its UID.
  for (int32_t number = 99; number <= 143; ++number) {
    char uid[65];
    QX_TRANSFER_SYNTAX found{};
    if (QX_Get_Transfer_Syntax_From_Enum(QX_TRANSFER_SYNTAX{number}, uid, sizeof uid) != QX_OK) {
      withoutUid.push_back(number);
      continue;
    }
    EXPECT_OK(QX_Get_Enum_From_Transfer_Syntax(uid, &found));
    EXPECT_EQ(found, number) << uid;
  }
  EXPECT_THAT(withoutUid, testing::ElementsAre(99, 103, 129, 130, 143));
}

TEST_F(TransferSyntaxes, UidsLoseTrailingBlanksAndAnEmptyOneIsUnknown) {
  // This must be a writable array, because the lookup cuts the trailing blanks off in the caller's
  // own buffer.
  char padded[] = "1.2.840.10008.1.2.1  ";
  QX_TRANSFER_SYNTAX found{};
  EXPECT_OK(QX_Get_Enum_From_Transfer_Syntax(padded, &found));
  EXPECT_EQ(found, EXPLICIT_LITTLE_ENDIAN);
  EXPECT_STREQ(padded, "1.2.840.10008.1.2.1");
  for (const char* unknown : {"", " ", "1.2.840.10008.1"}) {
    // Starting from RLE proves that a failed lookup overwrites the result with
    // IMPLICIT_LITTLE_ENDIAN.
    found = RLE;
    EXPECT_EQ(QX_Get_Enum_From_Transfer_Syntax(unknown, &found), QX_ERR_TRANSFER_SYNTAX);
    EXPECT_EQ(found, IMPLICIT_LITTLE_ENDIAN);
  }
  // The UID has 17 characters and needs an 18th byte for the terminator.
  EXPECT_EQ(QX_Get_Transfer_Syntax_From_Enum(IMPLICIT_LITTLE_ENDIAN, padded, 17),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QXI_GetSyntaxEnumFromName("Jpeg_Baseline"), JPEG_BASELINE);
  EXPECT_EQ(QXI_GetSyntaxEnumFromName(""), std::nullopt);
}

TEST_F(TransferSyntaxes, PrivateOnesFollowTheConfigurationAtOnce) {
  EXPECT_THAT(syntaxTraits(PRIVATE_SYNTAX_2), FieldsAre(true, ByteOrder::Little, false, false));
  ASSERT_OK(QX_Set_Bool_Config_Value(PRIVATE_SYNTAX_2_LITTLE_ENDIAN, 0));
  ASSERT_OK(QX_Set_Bool_Config_Value(PRIVATE_SYNTAX_2_ENCAPSULATED, 1));
  // Only the byte order and the last flag change, and PRIVATE_SYNTAX_1 keeps its own settings.
  EXPECT_THAT(syntaxTraits(PRIVATE_SYNTAX_2), FieldsAre(true, ByteOrder::Big, false, true));
  EXPECT_THAT(syntaxTraits(PRIVATE_SYNTAX_1), FieldsAre(true, ByteOrder::Little, false, false));

  // Of the standard syntaxes, only RLE gives way to a private one with its UID.
  ASSERT_OK(QX_Set_String_Config_Value(PRIVATE_SYNTAX_1_SYNTAX, "1.2.840.10008.1.2.4.50"));
  ASSERT_OK(QX_Set_String_Config_Value(PRIVATE_SYNTAX_2_SYNTAX, "1.2.840.10008.1.2.5"));
  EXPECT_EQ(QXI_ConvertSyntaxToEnum("1.2.840.10008.1.2.4.50"), JPEG_BASELINE);
  EXPECT_EQ(QXI_ConvertSyntaxToEnum("1.2.840.10008.1.2.5"), PRIVATE_SYNTAX_2);
}

}  // namespace
}  // namespace quexon::test

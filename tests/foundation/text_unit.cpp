/*
 * Checks the helpers that copy and format text into fixed buffers, give error texts, split paths
 * and convert Base64. The Base64 tests go through encoded() and decoded(), which cut their strings
 * to the count that the library returns, so a wrong count shows up as a wrong string.
 */
#include "foundation/text.h"

#include "foundation/base64.h"
#include "foundation/error_text.h"
#include "foundation/path.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

TEST(Text, CopiesAreCutOrRefusedButNeverOverrun) {
  char buffer[5] = "####";
  EXPECT_EQ(QXI_TrimCopy("ABCDE", buffer, sizeof buffer), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  // Refused although AB would fit: the six untrimmed characters exceed the five bytes. The five
  // characters of the next call are accepted and trimmed to three.
  EXPECT_EQ(QXI_TrimCopy("  AB  ", buffer, sizeof buffer), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_STREQ(buffer, "####");
  EXPECT_OK(QXI_TrimCopy(" A B ", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "A B");
  EXPECT_FALSE(QXI_StrCopy(buffer, "0123456789"));
  EXPECT_STREQ(buffer, "0123");
  // The result is the number of characters kept, 4, and not the 6 that the standard snprintf would
  // report.
  EXPECT_EQ(QXI_Snprintf(buffer, sizeof buffer, "%d", 987654), 4u);
  EXPECT_STREQ(buffer, "9876");
  EXPECT_STREQ(QXI_SysErrorText(10060).c_str(), "Connection timed out");
  EXPECT_STREQ(QXI_SysErrorText(10039).c_str(), "error #10039");
}

TEST(Text, PathSplitsAtTheLastDotOfItsLastPart) {
  const PathParts parts = QXI_SplitPath("/var/a.b/halvo.1.log");
  EXPECT_EQ(parts.directory, "/var/a.b/");
  EXPECT_EQ(parts.name, "halvo.1");
  EXPECT_EQ(parts.extension, ".log");
  EXPECT_EQ(QXI_SplitPath("a.b\\halvo").extension, "");
}

std::string encoded(std::string_view bytes, LineBreaks breaks) {
  std::string text(QXI_Base64Length(bytes.size()), '?');
  // QXI_Base64Length allows for line breaks, so without them the string shrinks here: for foob
  // from 10 characters to 8.
  text.resize(QXI_Base64Encode(asBytes(bytes), text.data(), breaks));
  return text;
}

std::string decoded(std::string text) {
  // Decodes over its own input, which works because four characters read yield at most three bytes
  // written.
  text.resize(QXI_Base64Decode(text, reinterpret_cast<uint8_t*>(text.data())));
  return text;
}

TEST(Base64, EncodesAsRfc4648WithLinesOf76) {
  EXPECT_EQ(encoded("foob", LineBreaks::No), "Zm9vYg==");
  EXPECT_EQ(encoded("fooba", LineBreaks::Yes), "Zm9vYmE=\r\n");
  // 57 bytes fill a line of 76 characters, so the 58th starts a second line and needs two padding
  // signs.
  EXPECT_EQ(encoded(std::string(58, '\xFF'), LineBreaks::Yes),
            std::string(76, '/') + "\r\n/w==\r\n");
  for (std::string bytes; bytes.size() < 256; bytes += static_cast<char>(bytes.size() * 7)) {
    const std::string text = encoded(bytes, LineBreaks::Yes);
    ASSERT_EQ(text.size(), QXI_Base64Length(bytes.size()));
    ASSERT_EQ(decoded(text), bytes);
  }
}

TEST(Base64, DecodingSkipsForeignCharactersAndEndsAtPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"YW\r\n\xE4Jj", "abc"}, {"YQ==YWJj", "a"}, {"YWI=", "ab"}, {"YWJjYWJ", "abc"},
      {"YWJjY=Jj", "abc"},     {"=WJj", ""},      {"YQ=", ""}};
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decoded(text), bytes) << text;
}

}  // namespace
}  // namespace quexon::test

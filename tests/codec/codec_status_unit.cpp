/*
 * Checks the texts that getPegasusErrorText gives for known status codes, for 0 and for unknown
 * codes, and that the text built for an unknown one belongs to the calling thread.
 */
#include "codec/engine/status.h"

#include <gmock/gmock.h>

#include <thread>

namespace quexon {
namespace {

std::string textOf(int32_t code) { return getPegasusErrorText(static_cast<CodecStatus>(code)); }

TEST(CodecStatus, HasTheTextOfEveryStatusOfTheEngine) {
  EXPECT_EQ(textOf(9), "Pegasus Error extra image data");
  EXPECT_EQ(textOf(-1008), "Pegasus Error bad data");
  EXPECT_EQ(textOf(-1013), "Unexpected EOF");
  EXPECT_EQ(textOf(-2531), "Pegasus Error put buffer too small");
  EXPECT_EQ(textOf(-1526), "Pegasus Error put buffer too small");
  EXPECT_EQ(textOf(-2402), " :Pegasus Error bad roi");
  EXPECT_EQ(textOf(-9000), "Pegasus Error unexpected error");
  EXPECT_EQ(textOf(0), "Unknown error: 0");
  EXPECT_EQ(textOf(-4242), "Unknown error: -4242");
}

TEST(CodecStatus, KeepsTheTextOfAnUnknownStatusForEachThread) {
  // Kept across a call for another code on another thread; a buffer shared by the threads would
  // then read -17.
  const char* mine = getPegasusErrorText(static_cast<CodecStatus>(-4242));
  std::thread([] {
    EXPECT_STREQ(getPegasusErrorText(static_cast<CodecStatus>(-17)), "Unknown error: -17");
  }).join();
  EXPECT_STREQ(mine, "Unknown error: -4242");
}

}  // namespace
}  // namespace quexon

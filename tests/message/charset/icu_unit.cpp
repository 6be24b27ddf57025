/*
 * Checks that a Unicode library that cannot be loaded is logged and that conversion is then
 * refused with a status.
 */
#include "message/charset/icu.h"

#include "support/library_test.h"

namespace quexon::test {
namespace {

using IcuBinding = LibraryTest;

TEST_F(IcuBinding, AMissingLibraryLeavesConversionOff) {
  EXPECT_FALSE(QXI_LoadUnicodeLibrary("absent"));
  EXPECT_THAT(logLines(), HasLine("Fail to load shared library, "));
  EXPECT_EQ(checkUnicodeLibrary(), QX_ERR_REQUEST_NOT_MET);
}

}  // namespace
}  // namespace quexon::test

// Tests that need ICU.
#pragma once

#include <string>

#include "support/library_test.h"

namespace quexon::test {

/// The library initialized and Unicode conversion on. Only Windows may be without ICU.
class UnicodeTest : public LibraryTest {
 protected:
  ~UnicodeTest() override { QX_Enable_Unicode_Conversion(0); }

  void SetUp() override {
    LibraryTest::SetUp();
    const QXStatus status = QX_Enable_Unicode_Conversion(1);
#if defined(_WIN32)
    if (status != QX_OK) GTEST_SKIP() << "ICU is not installed";
#endif
    ASSERT_OK(status);
  }
};

inline const uint16_t* unitsOf(const char16_t* text) {
  return reinterpret_cast<const uint16_t*>(text);
}

inline QXStatus setUnicode(int32_t id, uint32_t tag, const std::u16string& text) {
  return QX_Set_Value_From_UnicodeString(id, tag, QX_NUL_TERMINATED, unitsOf(text.c_str()));
}

/// The first value.
inline std::u16string unicodeOf(int32_t id, uint32_t tag) {
  uint16_t units[1024] = {};
  uint32_t length = 0;
  EXPECT_OK(QX_Get_Value_To_UnicodeString(id, tag, std::size(units) - 1, &length, units));
  return {units, units + length};
}

}  // namespace quexon::test

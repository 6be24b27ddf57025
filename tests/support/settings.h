// The value of one setting, for use inside an expectation.
#pragma once

#include <string>

#include "support/library_test.h"

namespace quexon::test {

// The type of the key selects the overload, and with it the getter, so callers write setting(key)
// for the four kinds alike.
inline int32_t setting(QX_INT_KEY key) {
  int32_t value = 0;
  EXPECT_OK(QX_Get_Int_Config_Value(key, &value));
  return value;
}

inline int32_t setting(QX_LONG_KEY key) {
  int32_t value = 0;
  EXPECT_OK(QX_Get_Long_Config_Value(key, &value));
  return value;
}

inline bool setting(QX_BOOL_KEY key) {
  uint32_t value = 0;
  EXPECT_OK(QX_Get_Bool_Config_Value(key, &value));
  // The library gives a 32-bit number, of which any value but 0 counts as true.
  return value != 0;
}

inline std::string setting(QX_STRING_KEY key) {
  char value[2048] = "";
  EXPECT_OK(QX_Get_String_Config_Value(key, sizeof value, value));
  return value;
}

}  // namespace quexon::test

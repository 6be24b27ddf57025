/*
 * Drives the set and get calls of each value type and checks what they store, return and log.
 * Numbers and texts run through tables whose cases change the live settings in order, so a case
 * can build on the value left by the one before. The remaining tests cover bad keys and buffers,
 * the log file that fixes its line length once it exists, lookup by name, and reading while
 * another thread writes.
 */
#include <thread>

#include "support/library_test.h"
#include "support/settings.h"

namespace quexon::test {
namespace {

class SetCalls : public FixtureDataTest {};

// This marks a case whose set call must fail, so no case can expect INT32_MIN itself as a stored
// value.
constexpr int32_t kRefused = INT32_MIN;

template <class Key>
struct NumberCase {
  Key key;
  int32_t given;
  int32_t stored;
};

template <class Key>
void check(QXStatus(QX_CALL* set)(Key, int32_t), std::initializer_list<NumberCase<Key>> cases) {
  for (const auto& [key, given, stored] : cases) {
    SCOPED_TRACE(testing::Message() << "key " << key << " given " << given);
    // The value before the call is kept because a refused call must leave it as it was, whatever
    // an earlier case had set.
    const int32_t before = setting(key);
    EXPECT_EQ(set(key, given), stored == kRefused ? QX_ERR_NOT_POSITIVE : QX_OK);
    EXPECT_EQ(setting(key), stored == kRefused ? before : stored);
  }
}

TEST_F(SetCalls, BringNumbersIntoRangeOrRefuseThem) {
  // Out-of-range numbers are treated by key: 0 is refused for the work buffer, 1023 is replaced by
  // 28672 and 1025 goes down to 1024. The same 1025 becomes 1026 when it comes from system.pro, so
  // expectations cannot be carried over from the profile tests.
  check<QX_INT_KEY>(QX_Set_Int_Config_Value, {{ARTIM_TIMEOUT, -4, -4},
                                              {WORK_BUFFER_SIZE, 1025, 1024},
                                              {WORK_BUFFER_SIZE, 0, kRefused},
                                              {WORK_BUFFER_SIZE, 1023, 28672},
                                              {DESIRED_LAST_PDU_SIZE, 17, 16},
                                              {DESIRED_LAST_PDU_SIZE, 7, 8},
                                              {COMPRESSION_LUM_FACTOR, 255, 255},
                                              {COMPRESSION_LUM_FACTOR, 256, 32},
                                              {DEFLATE_COMPRESSION_LEVEL, -2, -1},
                                              {LIST_VALUE_LIMIT, 0, kRefused},
                                              {TCPIP_SEND_BUFFER_SIZE, 0, 0},
                                              {OBOW_BUFFER_SIZE, 3, 3},
                                              {LOG_FILE_LINE_LENGTH, 300, 254},
                                              {TCPIP_LISTEN_PORT, 65535, 65535},
                                              {TCPIP_LISTEN_PORT, 70000, kRefused}});
  // A port that does not fit in 16 bits would be cut to another: it is refused with a warning.
  EXPECT_THAT(logLines(), HasLine("Invalid TCPIP_LISTEN_PORT value: 70000."));
  // The 65535 in this warning is the value stored by the case just before the refused one.
  EXPECT_THAT(logLines(), HasLine("|  Must be at most 65535: Keeping 65535."));
  // Numbers below a minimum are raised to it, 1 to 4096 and 10 to 32. An odd 16383 goes up to
  // 16384, while INT32_MAX can only go down by one. A negative capture size becomes 0.
  check<QX_LONG_KEY>(QX_Set_Long_Config_Value, {{PDU_MAXIMUM_LENGTH, 0, kRefused},
                                                {PDU_MAXIMUM_LENGTH, 1, 4096},
                                                {PDU_MAXIMUM_LENGTH, 16383, 16384},
                                                {PDU_MAXIMUM_LENGTH, INT32_MAX, INT32_MAX - 1},
                                                {PIXEL_BUFFER_SIZE, 131071, 131072},
                                                {CAPTURE_FILE_SIZE, 10, 32},
                                                {CAPTURE_FILE_SIZE, 3000000, 2097151},
                                                {CAPTURE_FILE_SIZE, -1, 0}});
  // Any number other than zero may switch a setting on, here 5.
  EXPECT_OK(QX_Set_Bool_Config_Value(FORCE_OPEN_EMPTY_ITEM, 5));
  EXPECT_TRUE(setting(FORCE_OPEN_EMPTY_ITEM));
}

TEST_F(SetCalls, StoreTextsByTheRuleOfTheirKey) {
  const struct {
    QX_STRING_KEY key;
    const char* given;
    const char* stored;
    // Null demands an empty log, so the silent fallback of NULL_TYPE3_VALIDATION to ERR is checked
    // as well.
    const char* warning = nullptr;
  } cases[] = {
      {TEMP_FILE_DIRECTORY, "N/A", ""},
      {LARGE_DATA_STORE, "files", "FILE"},
      {LARGE_DATA_STORE, "", "MEM", "Defaulting to storing large data in MEMory"},
      {UNKNOWN_VR_CODE, "OB", "OB"},
      {UNKNOWN_VR_CODE, "un", "UN", "Invalid UNKNOWN_VR_CODE value: un, must be UN or OB."},
      {IP_TYPE, "ipv4", "AVAILABLE", "Defaulting to value of AVAILABLE"},
      {NULL_TYPE3_VALIDATION, "w", "WARN"},
      {NULL_TYPE3_VALIDATION, "%s%n", "ERR"},
      {IMPLEMENTATION_VERSION, "0123456789ABCDEFG", "0123456789ABCDEF",
       "IMPLEMENTATION_VERSION too long. Truncated to 0123456789ABCDEF."},
      {QUEXON_3_SERVICES, "elsewhere", "elsewhere"},
      {QX_STRING_KEY{44}, "no key", ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.given);
    clearLog();
    // Even a text that is replaced or cut returns success, and only the log tells of it. A version
    // of 17 characters is stored as its first 16.
    EXPECT_OK(QX_Set_String_Config_Value(each.key, each.given));
    EXPECT_EQ(setting(each.key), each.stored);
    if (each.warning) {
      EXPECT_THAT(logLines(), HasLine(each.warning));
    } else {
      EXPECT_THAT(logLines(), testing::IsEmpty());
    }
  }
}

TEST_F(SetCalls, RefuseBadKeysAndSmallBuffers) {
  // The 7 is there to be overwritten: a refused read still sets the number to 0.
  int32_t number = 7;
  char text[4] = "old";
  EXPECT_EQ(QX_Get_Int_Config_Value(QX_INT_KEY{-1}, &number), QX_ERR_ENUM_VALUE);
  EXPECT_EQ(number, 0);
  // Key 4 is no valid long key either, as the set call below shows, so the null pointer is found
  // first.
  EXPECT_EQ(QX_Get_Long_Config_Value(QX_LONG_KEY{4}, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Set_Int_Config_Value(QX_INT_KEY{30}, 1), QX_ERR_ENUM_VALUE);
  EXPECT_EQ(QX_Set_Long_Config_Value(QX_LONG_KEY{4}, 1), QX_ERR_ENUM_VALUE);
  EXPECT_EQ(QX_Set_Bool_Config_Value(QX_BOOL_KEY{82}, 1), QX_ERR_ENUM_VALUE);
  EXPECT_EQ(QX_Set_String_Config_Value(QX_STRING_KEY{84}, ""), QX_ERR_ENUM_VALUE);
  // A three-letter value needs a fourth byte for the closing null. With size 0 not even an empty
  // text fits, and both calls leave the buffer alone.
  EXPECT_EQ(QX_Get_String_Config_Value(LARGE_DATA_STORE, 3, text),
            QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_EQ(QX_Get_String_Config_Value(INITIATOR_NAME, 0, text), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  EXPECT_STREQ(text, "old");
}

TEST_F(SetCalls, ANewLogFileTakesTheNextLineAndANewLineLength) {
  // Logging a line creates the file, and from then on its line length is fixed. The set call below
  // still returns success but keeps 78.
  QXlog(QX_LOG_ERROR, "first line");
  EXPECT_OK(QX_Set_Int_Config_Value(LOG_FILE_LINE_LENGTH, 100));
  EXPECT_EQ(setting(LOG_FILE_LINE_LENGTH), 78);
  EXPECT_THAT(logLines(), HasLine("Log file already created, cannot set LOG_FILE_LINE_LENGTH."));

  // Naming another file lifts that restriction until a line is written to it, so the length has to
  // be set before the second line is logged.
  ASSERT_OK(QX_Set_String_Config_Value(LOG_FILE, "moved.log"));
  EXPECT_OK(QX_Set_Int_Config_Value(LOG_FILE_LINE_LENGTH, 100));
  QXlog(QX_LOG_ERROR, "second line");
  EXPECT_THAT(readFile("moved.log"), testing::HasSubstr("second line"));
  // The position counts from zero, so exactly 100 characters stand before the first line break.
  EXPECT_EQ(readFile("moved.log").find("\r\n"), 100U);
}

TEST_F(SetCalls, KeysAreFoundByNameAndMayBeSetToTheirOwnText) {
  QX_KEY_KIND kind{};
  void* value = nullptr;
  // The result is the key's own enum number, and the pointer leads to the stored value itself.
  ASSERT_EQ(QXI_GetParameterCode("TCPIP_LISTEN_PORT", &kind, &value), 25);
  EXPECT_EQ(kind, QX_KEY_INT);
  EXPECT_EQ(*static_cast<int32_t*>(value), 104);
  // Names must match in case. QUEXON_3_PROFILE is not found by name either, although it can be
  // read by its enum value. The kind must be reset, since it still holds the one found above.
  for (const char* name : {"tcpip_listen_port", "QUEXON_3_PROFILE", "T1_MESSAGE", ""}) {
    EXPECT_EQ(QXI_GetParameterCode(name, &kind, &value), -1);
    EXPECT_EQ(kind, QX_KEY_UNKNOWN);
  }

  ASSERT_EQ(QXI_GetParameterCode("IMPLEMENTATION_VERSION", &kind, &value), 12);
  // The text passed in is the library's own stored copy. A setter that freed the old value before
  // copying the new one would read freed memory here.
  EXPECT_OK(QX_Set_String_Config_Value(IMPLEMENTATION_VERSION, static_cast<char*>(value)));
  EXPECT_EQ(setting(IMPLEMENTATION_VERSION), "QUEXON_TEST");
}

TEST_F(SetCalls, ReadersSeeWholeValuesWhileAnotherThreadSets) {
  constexpr int kRounds = 2000;
  std::thread setter([] {
    for (int round = 0; round < kRounds; ++round) {
      // The two texts differ in length, 5 and 19 characters, so a mixture of old and new would
      // match neither.
      QX_Set_String_Config_Value(RLE_SYNTAX, round % 2 ? "1.2.3" : "1.2.840.10008.1.2.5");
      QX_Set_Int_Config_Value(WRITE_TIMEOUT, round);
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    char uid[65] = "";
    QX_Get_Transfer_Syntax_From_Enum(RLE, uid, sizeof uid);
    // The longer text is also the value from the profile, so a read before the first set passes
    // too.
    EXPECT_THAT(std::string(uid), testing::AnyOf("1.2.3", "1.2.840.10008.1.2.5"));
    EXPECT_LT(setting(WRITE_TIMEOUT), kRounds);
  }
  // A std::thread that is destroyed while still joinable ends the process.
  setter.join();
}

}  // namespace
}  // namespace quexon::test

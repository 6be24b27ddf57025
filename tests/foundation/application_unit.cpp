/*
 * Tests the registry of application titles: how titles are checked, how ids are handed out, and
 * what a release leaves to those still holding the object. The echo application takes id 1000, so
 * the user's ids start at 1001, and the expected numbers rely on each test starting with a fresh
 * registry.
 */
#include "foundation/application.h"

#include <thread>

#include "support/library_test.h"

namespace quexon::test {
namespace {

class Applications : public FixtureDataTest {};

TEST_F(Applications, TitlesAreTrimmedCheckedAndUnique) {
  EXPECT_EQ(echoApplicationId(), -1);
  // Even this failing call creates the echo application.
  EXPECT_EQ(QX_Register_Application(nullptr, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(echoApplicationId(), 1000);

  // Failures use up no id. Leading blanks count towards the 16 characters, though they are trimmed
  // from the stored title, and case matters.
  const struct {
    const char* title;
    QXStatus status;
    int32_t id;
  } cases[] = {
      {" AE1 ", QX_OK, 1001},
      {"AE1", QX_ERR_ALREADY_REGISTERED, -1},
      {"ae1", QX_OK, 1002},
      {"HALVO_ECHO", QX_ERR_ALREADY_REGISTERED, -1},
      {"SIXTEEN_LETTERS_", QX_OK, 1003},
      {" SIXTEEN_LETTERS2", QX_ERR_TITLE_LENGTH, -1},
      {"  ", QX_ERR_TITLE_LENGTH, -1},
  };
  for (const auto& each : cases) {
    // Starts at 0 so that the -1 of a failure is seen to be written by the call.
    int32_t id = 0;
    EXPECT_EQ(QX_Register_Application(&id, each.title), each.status) << each.title;
    EXPECT_EQ(id, each.id) << each.title;
  }
  EXPECT_EQ(QXI_appObjPtrByTitle("ae1  ")->id, 1002);
  EXPECT_EQ(QXI_appObjPtrByTitle("AE1               "), nullptr);
}

TEST_F(Applications, AHolderKeepsAReleasedOneWhileItsTitleIsFreeAgain) {
  int32_t id = 0;
  ASSERT_OK(QX_Register_Application(&id, "AE1"));
  const AppPtr held = QXI_appObjPtr(id);
  ASSERT_OK(QX_Release_Application(&id));
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(held->title, "AE1");
  EXPECT_EQ(QXI_appObjPtr(held->id), nullptr);
  EXPECT_EQ(QX_Release_Application(&id), QX_ERR_APPLICATION_ID);
  EXPECT_OK(QX_Register_Application(&id, "AE1"));
}

TEST_F(Applications, TheFirstOfTheUserIsNeverTheEchoApplication) {
  ensureEchoApplication();
  EXPECT_EQ(QXI_firstUserAppObj(), nullptr);
  int32_t id = 0;
  // Released ids are not reused: 3095 passing registrations use up 1001 to 4095, which leaves 4096
  // for FIRST.
  for (int32_t expected = 1001; expected < 4096; ++expected) {
    ASSERT_OK(QX_Register_Application(&id, "PASSING"));
    ASSERT_OK(QX_Release_Application(&id));
  }
  ASSERT_OK(QX_Register_Application(&id, "FIRST"));
  ASSERT_OK(QX_Register_Application(&id, "SECOND"));
  EXPECT_EQ(QXI_firstUserAppObj()->id, 4096);
}

TEST_F(Applications, OneOfManyThreadsGetsATitle) {
  std::atomic<int> winners = 0;
  std::vector<std::thread> threads;
  constexpr int kTitles = 50;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (int title = 0; title < kTitles; ++title) {
        int32_t id = 0;
        // Adds 1 for a success. Four threads try the same 50 titles, so 50 of the 200 calls may
        // win.
        winners += QX_Register_Application(&id, std::to_string(title).c_str()) == QX_OK;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(winners, kTitles);
}

}  // namespace
}  // namespace quexon::test

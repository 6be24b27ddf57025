/*
 * Starts the library again and again, each time with a later heap request made to fail, until one
 * start gets through with no request refused, and releases it after every round.
 */
#include "foundation/memory/memory.h"
#include "support/library_test.h"

namespace quexon::test {
namespace {

class LifecycleWithoutMemory : public LibraryFixture {};

TEST_F(LifecycleWithoutMemory, FailsWithAStatusAtEveryAllocationAndStartsAfterwards) {
  setEnvironment("QX3_MALLOC", "1");
  useData(fixtureDir());
  addToSystemProfile("ASSOC_PARMS", "ACCEPT_LIST_OF_APPLICATION_TITLES = A,B");
  addToSystemProfile("MESSAGE_PARMS", "DECODER_TAG_FILTER = G0009");

  bool refused = true;
  uint32_t request = 0;
  while (refused) {
    failHeapRequest(++request);
    const QXStatus status = initialize();
    refused = !failHeapRequest(0);
    const auto failed = testing::AnyOf(QX_ERR_CONFIG_PARAMETER, QX_ERR_SYSTEM);
    EXPECT_EQ(testing::Matches(failed)(status), refused) << request << ": " << status;
    QX_Library_Release();
  }
  // Proves that the sweep reached deep into start-up, which a loop ending on its first round would
  // not.
  EXPECT_GT(request, 50U);
}

}  // namespace
}  // namespace quexon::test

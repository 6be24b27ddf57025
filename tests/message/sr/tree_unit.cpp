/*
 * Makes the conversion of a message to a tree run out of memory at one heap request after another.
 * Each failure must leave the message fit for the next try, until the conversion succeeds and the
 * report reads as before.
 */
#include "foundation/memory/memory.h"
#include "support/reports.h"
#include "support/values.h"

namespace quexon::test {
namespace {

struct SrTreeWithoutMemory : LibraryTest {
  SrTreeWithoutMemory() { setEnvironment("QX3_MALLOC", "1"); }
};

TEST_F(SrTreeWithoutMemory, AMessageBecomesAWholeTreeOrNone) {
  const int32_t root = createReport();
  addEveryValueType(root);
  ASSERT_OK(QX_SR_To_Message(root));
  ASSERT_OK(QX_Message_To_SR(root));
  const std::string whole = describeReport(root);
  ASSERT_OK(QX_SR_To_Message(root));

  for (uint32_t request = 1;; ++request) {
    failHeapRequest(request);
    const QXStatus status = QX_Message_To_SR(root);
    failHeapRequest(0);
    if (status == QX_OK) {
      // Success on the first request would mean that no failure was tried.
      EXPECT_GT(request, 1);
      break;
    }
    ASSERT_EQ(status, QX_ERR_SYSTEM);
  }
  EXPECT_EQ(describeReport(root), whole);
}

}  // namespace
}  // namespace quexon::test

// The XML calls when the heap refuses a request: a status, and nothing kept.
#include <set>

#include "foundation/log/log.h"
#include "foundation/memory/memory.h"
#include "support/values.h"
#include "support/xml.h"

namespace quexon::test {
namespace {

class XmlWithoutMemory : public LibraryTest {
 protected:
  // The library's own count of bytes in use; the other two results are not looked at.
  static uint64_t memoryInUse() {
    uint64_t total = 0, inUse = 0, trueBytes = 0;
    EXPECT_OK(QXI_Memory_Usage(&total, &inUse, &trueBytes));
    return inUse;
  }
};

TEST_F(XmlWithoutMemory, AnswersAStatusAndKeepsNothing) {
  // Large enough for the heap, in each of the buffers that a conversion makes.
  const std::string text(300000, 'x');
  int32_t original = openEmptyMessage();
  // The "&" must be escaped, so the text is not simply passed through.
  ASSERT_OK(QX_Set_Value_From_String(original, QX_ATT_TEXT_VALUE, (text + "&").c_str()));
  ASSERT_OK(QX_Set_Value_From_Buffer(original, QX_ATT_ENCAPSULATED_DOCUMENT, text.data(),
                                     static_cast<uint32_t>(text.size())));
  // The reference that each successful conversion is compared with, made before any request is
  // made to fail.
  const std::string xml = xmlOf(original, QX_XML_BINARY_VALUES);
  // Logged before the baseline is taken, or the memory of the log itself would later look like a
  // leak.
  QXlog(QX_LOG_ERROR, "The memory log exists from now on");
  const uint64_t before = memoryInUse();

  std::set<QXStatus> failures;
  // Fails the first heap request, then the second, and so on, so each place where a conversion
  // asks for memory has its turn.
  for (uint32_t request = 1;; ++request) {
    MemorySink sink;
    failHeapRequest(request);
    const QXStatus written =
        QX_Message_To_XML(original, &sink, QX_XML_BINARY_VALUES, MemorySink::writeStream);
    // Switches the failure off again and tells whether the conversion ended without reaching it.
    const bool wasSpared = failHeapRequest(0);
    // Holds in both directions: success needs the whole document, and a failure must not follow a
    // whole one.
    EXPECT_EQ(written == QX_OK, sink.bytes == xml) << request;
    if (written != QX_OK) failures.insert(written);

    int32_t copy = openEmptyMessage();
    failHeapRequest(request);
    const QXStatus read = readXml(copy, xml);
    const bool readWasSpared = failHeapRequest(0);
    if (read == QX_OK) {
      EXPECT_EQ(xmlOf(copy, QX_XML_BINARY_VALUES), xml) << request;
    } else {
      failures.insert(read);
    }
    ASSERT_OK(QX_Free_Message(&copy));
    // Fatal, because memory lost once would spoil the comparison in every later round.
    ASSERT_EQ(memoryInUse(), before) << request;
    if (wasSpared && readWasSpared) break;
  }
  EXPECT_THAT(failures, testing::IsSubsetOf({QX_ERR_SYSTEM, QX_ERR_LENGTH_TOO_LARGE}));
  // The subset check above would also pass with no failures at all; this one needs a real one.
  EXPECT_TRUE(failures.count(QX_ERR_LENGTH_TOO_LARGE) == 1);
  ASSERT_OK(QX_Free_Message(&original));
}

}  // namespace
}  // namespace quexon::test

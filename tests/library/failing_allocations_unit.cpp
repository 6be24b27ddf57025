// The work of an application, with the n-th allocation failing for each n in turn: every call
// answers a status, an answer of success is true, and what failed half way gives its memory back.
#include <string>

#include "foundation/memory/memory.h"
#include "support/images.h"
#include "support/library_test.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

/// What a piece of work came to: its status, and the object that it made, or -1.
struct Outcome {
  QXStatus status{};
  int32_t id = -1;
};

class FailingAllocations : public LibraryFixture {
 protected:
  void SetUp() override {
    setEnvironment("QX3_MALLOC", "1");  // Every allocation then goes to the heap, one by one.
    ASSERT_OK(initialize());
    ASSERT_OK(QX_Set_Log_Destination(ERROR_MESSAGE, QX_LOG_TO_MEMORY));
    QXlog(QX_LOG_ERROR, "The memory log exists from now on");
  }

  /// The records and buffers in use, without those that the library keeps for reuse.
  static uint64_t memoryInUse() {
    uint64_t total = 0, inUse = 0, trueBytes = 0;
    EXPECT_OK(QXI_Memory_Usage(&total, &inUse, &trueBytes));
    return trueBytes;
  }

  /// Runs the work with the first, second, ... allocation failing, until it needs no more. Then
  /// `describe` tells what the work made, and frees it. Where the work answers as it does without
  /// a failure, what it made must be the same; otherwise the answer must be a failure.
  template <class Work, class Describe>
  void failEachAllocation(Work work, Describe describe) {
    const Outcome expected = work();
    const std::string expectedResult = describe(expected);
    const uint64_t before = memoryInUse();
    for (uint32_t request = 1;; ++request) {
      failHeapRequest(request);
      const Outcome outcome = work();
      const bool wasSpared = failHeapRequest(0);
      const std::string result = describe(outcome);
      if (outcome.status == expected.status) {
        EXPECT_EQ(result, expectedResult) << "request " << request;
      } else {
        EXPECT_NE(outcome.status, QX_OK) << "request " << request;
      }
      ASSERT_EQ(memoryInUse(), before) << "memory kept after the failure of request " << request;
      if (wasSpared) break;
    }
  }
};

TEST_F(FailingAllocations, InDuplication) {
  const Image image{.rows = 16, .columns = 9, .bitsAllocated = 16, .frames = 2};
  int32_t source = openNativeImage(image);
  for (QX_TRANSFER_SYNTAX syntax : {RLE, EXPLICIT_BIG_ENDIAN}) {
    SCOPED_TRACE(syntax);
    const auto duplicate = [&] {
      Outcome outcome;
      outcome.status =
          QX_Duplicate_Message(source, &outcome.id, syntax, QX_RLE_Compressor, QX_RLE_Decompressor);
      return outcome;
    };
    const auto describe = [&](Outcome outcome) {
      std::string bytes;
      if (outcome.status == QX_OK) bytes = encoded(outcome.id, syntax);
      if (outcome.id != -1) {
        EXPECT_OK(QX_Free_Message(&outcome.id));
      }
      return bytes;
    };
    failEachAllocation(duplicate, describe);
  }
  ASSERT_OK(QX_Free_Message(&source));
}

TEST_F(FailingAllocations, InValidation) {
  int32_t message = -1;
  ASSERT_OK(QX_Open_Message(&message, "STANDARD_CT", C_STORE_RQ));
  ASSERT_OK(QX_Set_Value_From_String(message, QX_ATT_PATIENT_NAME, "Doe^Jane"));
  ValErrObj* finding = nullptr;
  // A message searched all over builds itself an index of its attributes, which it keeps: let
  // that happen before anything is measured.
  for (int round = 0; round < 3; ++round)
    QX_Validate_Message(message, &finding, QX_VALIDATE_WARNINGS);
  const auto validate = [&] {
    return Outcome{QX_Validate_Message(message, &finding, QX_VALIDATE_WARNINGS)};
  };
  const auto describe = [&](Outcome) {
    std::string findings;
    for (QXStatus next = finding ? QX_OK : QX_END_OF_LIST; next == QX_OK;
         next = QX_Get_Next_Validate_Error(message, &finding)) {
      findings += std::to_string(finding->tag) + ":" + std::to_string(finding->status) + " ";
    }
    // The findings stay with the message until the next validation: validate once more without
    // failures, so that each round starts from the same memory.
    EXPECT_EQ(QX_Validate_Message(message, &finding, QX_VALIDATE_WARNINGS),
              QX_ERR_VALIDATION_FAILED);
    return findings;
  };
  failEachAllocation(validate, describe);
  ASSERT_OK(QX_Free_Message(&message));
}

}  // namespace
}  // namespace quexon::test

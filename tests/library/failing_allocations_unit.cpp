// The work of an application, with the n-th allocation failing for each n in turn: every call
// answers a status, an answer of success is true, and what failed half way gives its memory back.
#include <future>
#include <string>
#include <thread>

#include "foundation/memory/memory.h"
#include "support/images.h"
#include "support/library_test.h"
#include "support/network_test.h"
#include "support/streams.h"
#include "support/values.h"

namespace quexon::test {
namespace {

/// What a piece of work came to: its status, and the object that it made, or -1.
struct Outcome {
  QXStatus status{};
  int32_t id = -1;
};

/// The records and buffers in use, without those that the library keeps for reuse.
uint64_t memoryInUse() {
  uint64_t total = 0, inUse = 0, trueBytes = 0;
  EXPECT_OK(QXI_Memory_Usage(&total, &inUse, &trueBytes));
  return trueBytes;
}

class FailingAllocations : public LibraryFixture {
 protected:
  void SetUp() override {
    setEnvironment("QX3_MALLOC", "1");  // Every allocation then goes to the heap, one by one.
    ASSERT_OK(initialize());
    ASSERT_OK(QX_Set_Log_Destination(ERROR_MESSAGE, QX_LOG_TO_MEMORY));
    QXlog(QX_LOG_ERROR, "The memory log exists from now on");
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
  // As a CT from a file: an item before the pixels, and padding after them, which fails after the
  // frames were compressed.
  const int32_t native = openNativeImage(image);
  setTexts(addItem(native, QX_ATT_REFERENCED_IMAGE_SEQUENCE), QX_ATT_REFERENCED_SOP_INSTANCE_UID,
           {"1.2.3"});
  ASSERT_OK(setBlocks(native, QX_ATT_DATA_SET_TRAILING_PADDING, {std::string(126, '\0')}));
  // A compressed source is decompressed for the copy, which a failure must not leave with it.
  int32_t rle = converted(native, RLE);
  int32_t source = native;
  for (const auto& [from, syntax] : {std::pair{native, RLE},
                                     {native, EXPLICIT_BIG_ENDIAN},
                                     {rle, RLE},
                                     {rle, EXPLICIT_LITTLE_ENDIAN}}) {
    SCOPED_TRACE(syntax);
    source = from;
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
  ASSERT_OK(QX_Free_Message(&rle));
  source = native;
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

/// A C-STORE from CLIENT to SERVER, two applications of this process on loopback. The failure
/// counter is the whole process's, so the n-th allocation may be the acceptor's as well as the
/// requester's, and which one it is depends on how the two threads meet. Each side must then
/// answer a status and give its memory back; the acceptor throws away what it reads.
class FailingAllocationsInSend : public NetworkTest {
 protected:
  FailingAllocationsInSend() {
    setEnvironment("QX3_MALLOC", "1");
    addToApplicationsProfile(kCtInOneSyntaxEach);
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NetworkTest::SetUp());
    QXlog(QX_LOG_ERROR, "The memory log exists from now on");
  }

  /// Reads until the association ends, and ends it itself after any other answer.
  void discardAll() {
    int32_t association = -1;
    if (QX_Wait_For_Association_On_Port("CT_EXPLICIT", kPatience, server, port, &association) !=
        QX_OK) {
      return accepted_.set_value(false);
    }
    const bool isAccepted = QX_Accept_Association(association) == QX_OK;
    accepted_.set_value(isAccepted);
    for (QXStatus status = isAccepted ? QX_OK : QX_ERR_SYSTEM;;) {
      if (status != QX_OK) {
        if (status != QX_ERR_ASSOCIATION_CLOSED && status != QX_ERR_ASSOCIATION_ABORTED) {
          QX_Abort_Association(&association);
        }
        return;
      }
      int32_t message = -1;
      char* service = nullptr;
      uint16_t command = 0;
      status = QX_Read_Message(association, kPatience, &message, &service, &command);
      if (message != -1) QX_Free_Message(&message);
    }
  }

  /// Opens an association, sends the message with the `request`-th allocation from then on
  /// failing (0: none), and closes. Answers the status of the send, and whether a failure was
  /// still to come when both sides had ended.
  std::pair<QXStatus, bool> store(int32_t message, uint32_t request) {
    accepted_ = {};
    std::thread acceptor([this] { discardAll(); });
    int32_t association = -1;
    EXPECT_OK(open(&association, "CT_EXPLICIT"));
    EXPECT_TRUE(accepted_.get_future().get());
    failHeapRequest(request);
    const QXStatus sent = QX_Send_Request_Message(association, message);
    if (QX_Close_Association(&association) != QX_OK) QX_Abort_Association(&association);
    acceptor.join();
    return {sent, failHeapRequest(0)};
  }

 private:
  std::promise<bool> accepted_;
};

TEST_F(FailingAllocationsInSend, AnswersAndGivesBackAtEachFailure) {
  const Image image{.rows = 8, .columns = 8, .bitsAllocated = 16};
  int32_t message = -1;
  ASSERT_OK(QX_Open_Message(&message, "STANDARD_CT", C_STORE_RQ));
  QX_Delete_Attribute(message, QX_ATT_PIXEL_DATA);
  describeImage(message, image);
  ASSERT_OK(QX_Set_Value_From_String(message, QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.2"));
  ASSERT_OK(QX_Set_Value_From_String(message, QX_ATT_SOP_INSTANCE_UID, "1.2.3.4"));
  ASSERT_OK(QX_Set_Value_From_String(message, QX_ATT_AFFECTED_SOP_INSTANCE_UID, "1.2.3.4"));
  const std::string pixels = image.pixels();
  ASSERT_OK(QX_Set_Value_From_Buffer(message, QX_ATT_PIXEL_DATA, pixels.data(),
                                     static_cast<uint32_t>(pixels.size())));
  // The first association sets up what every later one uses, such as the service tables.
  ASSERT_EQ(store(message, 0).first, QX_OK);
  const uint64_t before = memoryInUse();
  uint32_t request = 1;
  for (;; ++request) {
    const auto [sent, wasSpared] = store(message, request);
    ASSERT_EQ(memoryInUse(), before) << "memory kept after the failure of request " << request;
    if (wasSpared) {
      EXPECT_OK(sent);
      break;
    }
  }
  EXPECT_GT(request, 10u) << "a send that needs so few allocations tests nothing";
  EXPECT_EQ(store(message, 0).first, QX_OK);
  EXPECT_EQ(memoryInUse(), before);
  ASSERT_OK(QX_Free_Message(&message));
}

}  // namespace
}  // namespace quexon::test

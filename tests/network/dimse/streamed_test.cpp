// Sending a Part 10 file through the application's function, and reading messages into a stream,
// between two associations of the library.
#include <future>
#include <thread>

#include "support/images.h"
#include "support/network_test.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

// Builds CT images as Part 10 files in memory and sends them over an association between two ends
// of the library. The fixture makes the file, a FileSupply hands its bytes to the sending call
// through FileSupply::give, and an acceptor started with serve() reads them back as a message or
// as runs of bytes. Acceptors write into locals of the test through captured references, so a test
// looks at those, and lets them go, only after acceptor.get() or the join of the threads. The
// cases cover whole transfers, refused sends, a send cut midway and many associations at once.
constexpr uint32_t kGroup8Length = 0x00080000;

class Streamed : public NetworkTest {
 protected:
  Streamed() { addToApplicationsProfile(kCtInOneSyntaxEach); }

  /// A CT image as a Part 10 file in that syntax, with a length of group 0008 in it.
  static std::string ctFile(const Image& image, QX_TRANSFER_SYNTAX syntax, const char* instance) {
    int32_t id = -1;
    EXPECT_OK(QX_Open_Message(&id, "STANDARD_CT", C_STORE_RQ));
    QX_Delete_Attribute(id, QX_ATT_PIXEL_DATA);
    describeImage(id, image);
    // The test gives the length no value; the writer has to fill it in. In the deflated case it is
    // read back as 66, which fits three explicit VR elements with 8 header bytes each: the class
    // UID padded to 26 bytes, the instance of 8 and the date of 8, so 34 + 16 + 16. Another
    // element of group 0008, or an instance of another length, changes that expectation.
    EXPECT_OK(QX_Add_Standard_Attribute(id, kGroup8Length));
    EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_CLASS_UID, kCtClass));
    EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_INSTANCE_UID, instance));
    EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_STUDY_DATE, "20240229"));
    EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_PATIENT_NAME, "Doe^Jane"));
    const std::string pixels = image.pixels();
    EXPECT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, pixels.data(),
                                       static_cast<uint32_t>(pixels.size())));
    // Only RLE needs the pixels themselves encoded anew. The other syntaxes keep native pixels and
    // differ in how the data set is written, so setting the transfer syntax before written() is
    // enough for them.
    int32_t file = syntax == RLE ? converted(id, RLE) : id;
    EXPECT_OK(QX_Message_To_File(file, "ct.dcm"));
    EXPECT_OK(QX_Set_Message_Transfer_Syntax(file, syntax));
    std::string bytes = written(file);
    QX_Free_Message(&file);
    // The RLE conversion leaves two messages, the original and the converted one; otherwise both
    // names hold the same id, which must be freed once.
    if (id != file) QX_Free_Message(&id);
    return bytes;
  }
};

// The application name goes to both serve() and open(), and the syntax is both that of the file
// and the one the message must arrive in, so the two have to agree with the profile that the
// fixture installs.
struct SyntaxCase {
  const char* serviceList;
  QX_TRANSFER_SYNTAX syntax;
};

class StreamedSyntaxes : public Streamed, public testing::WithParamInterface<SyntaxCase> {};

// The same file goes twice: read into a message, and read into a stream.
TEST_P(StreamedSyntaxes, SentFileArrivesWhole) {
  const Image image{.rows = 200, .columns = 300, .bitsAllocated = 16};
  const QX_TRANSFER_SYNTAX syntax = GetParam().syntax;
  FileSupply supply{.file = ctFile(image, syntax, "1.2.3.40")};
  std::vector<std::string> runs;
  auto acceptor = serve(GetParam().serviceList, [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t store = readMessageOf(association, C_STORE_RQ);
    QX_TRANSFER_SYNTAX received{};
    EXPECT_OK(QX_Get_Message_Transfer_Syntax(store, &received));
    EXPECT_EQ(received, syntax);
    EXPECT_EQ(textOf(store, QX_ATT_AFFECTED_SOP_CLASS_UID), kCtClass);
    EXPECT_EQ(textOf(store, QX_ATT_AFFECTED_SOP_INSTANCE_UID), "1.2.3.40");
    EXPECT_EQ(textOf(store, QX_ATT_COMMAND_DATA_SET_TYPE), "0");
    EXPECT_EQ(textOf(store, QX_ATT_PATIENT_NAME), "Doe^Jane");
    EXPECT_EQ(textOf(store, QX_ATT_STUDY_DATE), "20240229");
    // RLE pixels arrive compressed and cannot be compared with the raw ones.
    if (syntax != RLE) {
      EXPECT_EQ(bytesOf(store, QX_ATT_PIXEL_DATA), image.pixels());
    }
    // A length of group 0008 that counted only its re-encoded part would be false; a deflated
    // data set comes as it is.
    EXPECT_EQ(textOf(store, kGroup8Length),
              syntax == DEFLATED_EXPLICIT_LITTLE_ENDIAN ? "66" : "<4043>");
    respond(association, "STANDARD_CT", C_STORE_RSP);
    QX_Free_Message(&store);

    // Takes the second send. It has to answer as well, since the requestor's loop reads a
    // C-STORE-RSP after each of its two sends.
    storeIntoRuns(association, runs);
    expectClosed(association);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, GetParam().serviceList));
  for (int i = 0; i < 2; ++i) {
    // The count is per send: the library may go back in the file exactly once each time, after it
    // has looked at the beginning.
    supply.restarts = 0;
    ASSERT_OK(QX_Send_Request(association, "ct.dcm", &supply, FileSupply::give));
    EXPECT_EQ(supply.restarts, 1);
    int32_t response = readMessageOf(association, C_STORE_RSP);
    EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
    QX_Free_Message(&response);
  }
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();

  // One run holds what precedes the data set and the other the data set itself. Both are complete
  // here, so each carries the "<last>" mark, whose 6 characters are cut off before the bytes are
  // compared.
  ASSERT_EQ(runs.size(), 2u);
  for (std::string& run : runs) {
    ASSERT_TRUE(run.ends_with("<last>"));
    run.resize(run.size() - 6);
  }
  // The bytes from the restart on must go out exactly as they are in the file. A deflated data set
  // restarts at its first byte, so the whole run equals the rest; in the other syntaxes the
  // beginning is encoded anew and may differ, so the run only has to end with the rest.
  const std::string rest = supply.file.substr(supply.restartOffset);
  if (syntax == DEFLATED_EXPLICIT_LITTLE_ENDIAN) {
    // Passed on untouched from its first byte.
    EXPECT_EQ(supply.restartOffset, supply.dataSetOffset());
    EXPECT_EQ(runs[1], rest);
  } else {
    EXPECT_GT(supply.restartOffset, supply.dataSetOffset());
    EXPECT_TRUE(runs[1].ends_with(rest));
  }
  // Joined without their marks, the two runs must form a Part 10 file that opens by itself.
  int32_t file = opened(runs[0] + runs[1]);
  EXPECT_EQ(textOf(file, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID), "1.2.3.40");
  EXPECT_EQ(textOf(file, QX_ATT_PATIENT_NAME), "Doe^Jane");
  if (syntax != RLE) {
    EXPECT_EQ(bytesOf(file, QX_ATT_PIXEL_DATA), image.pixels());
  }
  QX_Free_Message(&file);
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, StreamedSyntaxes,
                         testing::Values(SyntaxCase{"CT_IMPLICIT", IMPLICIT_LITTLE_ENDIAN},
                                         SyntaxCase{"CT_EXPLICIT", EXPLICIT_LITTLE_ENDIAN},
                                         SyntaxCase{"CT_BIG", EXPLICIT_BIG_ENDIAN},
                                         SyntaxCase{"CT_DEFLATED", DEFLATED_EXPLICIT_LITTLE_ENDIAN},
                                         SyntaxCase{"CT_RLE", RLE}));

// A response sent with a file travels as a C-STORE-RQ that carries a status, so the acceptor reads
// it as a request. The status 0x0110 is 256 + 16, hence the text "272". The acceptor sends nothing
// back, and the requestor closes at once.
TEST_F(Streamed, ResponseIsAStoreRequestWithTheStatus) {
  FileSupply supply{.file = ctFile(Image{}, EXPLICIT_LITTLE_ENDIAN, "1.2.3.41")};
  auto acceptor = serve("CT_EXPLICIT", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t store = readMessageOf(association, C_STORE_RQ);
    EXPECT_EQ(textOf(store, QX_ATT_STATUS), "272");
    EXPECT_EQ(textOf(store, QX_ATT_PATIENT_NAME), "Doe^Jane");
    QX_Free_Message(&store);
    expectClosed(association);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_EXPLICIT"));
  EXPECT_OK(QX_Send_Response(association, 0x0110, nullptr, &supply, FileSupply::give));
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

// A file whose meta information names another instance than its data set, as some writers leave
// it: the request names the instance that it carries, which receivers check. A deflated data set
// goes as it is, but its beginning tells the same.
TEST_F(Streamed, RequestNamesTheInstanceOfItsDataSet) {
  for (const SyntaxCase& syntax : {SyntaxCase{"CT_EXPLICIT", EXPLICIT_LITTLE_ENDIAN},
                                   SyntaxCase{"CT_DEFLATED", DEFLATED_EXPLICIT_LITTLE_ENDIAN}}) {
    SCOPED_TRACE(syntax.serviceList);
    int32_t file = opened(ctFile(Image{}, syntax.syntax, "1.2.3.42"));
    ASSERT_OK(QX_Set_Value_From_String(file, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID, "1.2.3.99"));
    FileSupply supply{.file = written(file)};
    QX_Free_Message(&file);
    auto acceptor = serve(syntax.serviceList, [&](int32_t association) {
      ASSERT_OK(QX_Accept_Association(association));
      int32_t store = readMessageOf(association, C_STORE_RQ);
      EXPECT_EQ(textOf(store, QX_ATT_AFFECTED_SOP_INSTANCE_UID), "1.2.3.42");
      EXPECT_EQ(textOf(store, QX_ATT_SOP_INSTANCE_UID), "1.2.3.42");
      EXPECT_EQ(textOf(store, QX_ATT_PATIENT_NAME), "Doe^Jane");
      respond(association, "STANDARD_CT", C_STORE_RSP);
      QX_Free_Message(&store);
      expectClosed(association);
    });
    int32_t association = -1;
    ASSERT_OK(open(&association, syntax.serviceList));
    ASSERT_OK(QX_Send_Request(association, "ct.dcm", &supply, FileSupply::give));
    int32_t response = readMessageOf(association, C_STORE_RSP);
    QX_Free_Message(&response);
    EXPECT_OK(QX_Close_Association(&association));
    acceptor.get();
  }
}

// Each refused send must leave the association usable, which the last send proves by arriving on
// it. The acceptor reads a single message and checks its instance, so a refused send that leaked
// onto the wire would be read first and fail the test.
TEST_F(Streamed, SendChecks) {
  // Declared before the acceptor because its thread refers to the promise, which keeps the
  // acceptor from expecting the close until the sends are over.
  std::promise<void> checked;
  auto acceptor = serve("CT_EXPLICIT", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    // Of all the sends, only the one to the named service arrives.
    int32_t store = readMessageOf(association, C_STORE_RQ);
    EXPECT_EQ(textOf(store, QX_ATT_AFFECTED_SOP_INSTANCE_UID), "1.2.3.43");
    QX_Free_Message(&store);
    checked.get_future().wait();
    expectClosed(association);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_EXPLICIT"));
  FileSupply big{.file = ctFile(Image{}, EXPLICIT_BIG_ENDIAN, "1.2.3.42")};
  EXPECT_EQ(QX_Send_Request(association, nullptr, &big, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Send_Response(association, 0, nullptr, &big, nullptr), QX_ERR_NULL_PARAMETER);
  EXPECT_EQ(QX_Send_Request(12345, nullptr, &big, FileSupply::give), QX_ERR_ASSOCIATION_ID);
  // No context carries big endian.
  EXPECT_EQ(QX_Send_Request(association, nullptr, &big, FileSupply::give), QX_ERR_SYSTEM);
  // Fails at the very first byte, before any of the data set has gone. The error is therefore that
  // of the function, and the association stays usable, unlike after the cut in
  // CutSendEndsTheAssociation.
  FileSupply failing{.file = ctFile(Image{}, EXPLICIT_LITTLE_ENDIAN, "1.2.3.44"), .failAt = 0};
  EXPECT_EQ(QX_Send_Request(association, nullptr, &failing, FileSupply::give),
            QX_ERR_CALLBACK_FAILED);
  FileSupply fine{.file = ctFile(Image{}, EXPLICIT_LITTLE_ENDIAN, "1.2.3.43")};
  EXPECT_EQ(
      QX_Send_Request_For_Service(association, "NO_SUCH_SERVICE", nullptr, &fine, FileSupply::give),
      QX_ERR_SERVICE_NOT_CONFIGURED);
  EXPECT_OK(
      QX_Send_Request_For_Service(association, "STANDARD_CT", nullptr, &fine, FileSupply::give));
  checked.set_value();
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

// A function that fails once part of the data set has gone cuts the message: the next send ends
// the association, and the acceptor never sees the cut message as a whole one.
TEST_F(Streamed, CutSendEndsTheAssociation) {
  const Image image{.rows = 1000, .columns = 1000, .bitsAllocated = 16};
  auto acceptor = serve("CT_EXPLICIT", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    std::vector<std::string> runs;
    char* service = nullptr;
    uint16_t command = 0;
    EXPECT_EQ(
        QX_Read_To_Stream(association, kPatience, &service, &command, nullptr, &runs, collectRuns),
        QX_ERR_ASSOCIATION_ABORTED);
    // The second run exists because part of the data set did arrive; the missing mark is what
    // tells a receiver that it is incomplete.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[1].ends_with("<last>"));
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_EXPLICIT"));
  // The pixels take 1000 × 1000 × 2 = 2,000,000 bytes, so a failure at 1,200,000 falls well inside
  // them, after many blocks of 65,536 bytes have been handed over.
  FileSupply supply{.file = ctFile(image, EXPLICIT_LITTLE_ENDIAN, "1.2.3.45"),
                    .blockSize = 64 * 1024,
                    .failAt = 1200 * 1000};
  EXPECT_EQ(QX_Send_Request(association, nullptr, &supply, FileSupply::give), QX_ERR_SYSTEM);
  // Turns the failure off, so that the second send can fail only because of the state in which the
  // first one left the association.
  supply.failAt = std::string::npos;
  EXPECT_EQ(QX_Send_Request(association, nullptr, &supply, FileSupply::give),
            QX_ERR_ASSOCIATION_ABORTED);
  acceptor.get();
  EXPECT_THAT(logLines(), HasLine("QX_Continue_Read_Message_To_Stream failed with error 4001"));
}

// Each association is claimed by its own thread only; run under the thread sanitizer too.
TEST_F(Streamed, ManyAssociationsOnManyThreads) {
  constexpr int kAssociations = 64;
  const std::string file =
      ctFile(Image{.rows = 64, .columns = 64}, EXPLICIT_LITTLE_ENDIAN, "1.2.3.46");
  // Only the waiter adds to this vector, so it needs no lock as long as the test touches it after
  // the waiter has been joined. Being declared before the waiter, it is also destroyed after it.
  std::vector<std::jthread> acceptors;
  std::jthread waiter([&] {
    for (int i = 0; i < kAssociations; ++i) {
      int32_t association = -1;
      ASSERT_OK(
          QX_Wait_For_Association_On_Port("CT_EXPLICIT", kPatience, server, port, &association));
      // The id is captured by value, since the loop variable is gone before the thread ends. Which
      // requestor an acceptor meets is left open, so the checks must not depend on the pairing.
      acceptors.emplace_back([association] {
        ASSERT_OK(QX_Accept_Association(association));
        std::vector<std::string> runs;
        storeIntoRuns(association, runs);
        EXPECT_EQ(runs.size(), 2u);
        expectClosed(association);
      });
    }
  });
  std::vector<std::jthread> requestors;
  for (int i = 0; i < kAssociations; ++i) {
    requestors.emplace_back([&] {
      FileSupply supply{.file = file};
      int32_t association = -1;
      ASSERT_OK(open(&association, "CT_EXPLICIT"));
      EXPECT_OK(QX_Send_Request(association, nullptr, &supply, FileSupply::give));
      int32_t response = readMessageOf(association, C_STORE_RSP);
      EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
      QX_Free_Message(&response);
      EXPECT_OK(QX_Close_Association(&association));
    });
  }
  // Clearing a vector of jthreads joins them. The waiter is joined before the acceptors are
  // cleared, because it may still be adding to them.
  requestors.clear();
  waiter.join();
  acceptors.clear();
}

}  // namespace
}  // namespace quexon::test

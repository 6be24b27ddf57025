// DIMSE messages between two associations of the library.
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/images.h"
#include "support/network_test.h"

namespace quexon::test {
namespace {

// Supplies the service lists for the tests below. In each test the acceptor's side runs in the
// handler given to serve, alongside the requestor's side in the test body. Handlers capture locals
// by reference, so acceptor.get() has to come before those locals go out of scope.
class Dimse : public NetworkTest {
 protected:
  // CT_AND_ECHO proposes verification next to CT, so that it can meet an acceptor whose list lacks
  // verification. ONE_AT_A_TIME limits the window to a single outstanding request in both
  // directions. NORMALIZED gathers the services whose requests go through the N- commands.
  Dimse() {
    addToApplicationsProfile(kCtInOneSyntaxEach);
    addToApplicationsProfile(R"(
[CT_AND_ECHO]
SERVICES_SUPPORTED = 2
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_EXPLICIT
SERVICE_2 = STANDARD_ECHO
[ONE_AT_A_TIME]
SERVICES_SUPPORTED = 2
SERVICE_1 = STUDY_ROOT_QR_FIND
SERVICE_2 = STANDARD_ECHO
MAX_OPERATIONS_INVOKED = 1
MAX_OPERATIONS_PERFORMED = 1
[NORMALIZED]
SERVICES_SUPPORTED = 3
SERVICE_1 = BASIC_FILM_SESSION
SERVICE_2 = DISPLAY_SYSTEM
SERVICE_3 = PERFORMED_PROCEDURE_STEP_NOTIFY
)");
  }
};

// Both sides use the same service list, so the syntax expected here is the one that the received
// message must report.
struct SyntaxCase {
  const char* serviceList;
  QX_TRANSFER_SYNTAX syntax;
};

class DimseSyntaxes : public Dimse, public testing::WithParamInterface<SyntaxCase> {};

TEST_P(DimseSyntaxes, StoreArrivesAsSent) {
  const Image image{.rows = 64, .columns = 80, .bitsAllocated = 16};
  auto acceptor = serve(GetParam().serviceList, [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t request = readMessageOf(association, C_STORE_RQ);
    QX_TRANSFER_SYNTAX syntax{};
    EXPECT_OK(QX_Get_Message_Transfer_Syntax(request, &syntax));
    EXPECT_EQ(syntax, GetParam().syntax);
    EXPECT_EQ(textOf(request, QX_ATT_PATIENT_NAME), "Doe^Jane");
    EXPECT_EQ(textOf(request, QX_ATT_AFFECTED_SOP_CLASS_UID), kCtClass);
    // Compared as bytes after reading, so whatever the syntax does to the 16-bit pixels on the
    // way, such as swapping them for big endian or deflating them, must have been undone.
    EXPECT_EQ(bytesOf(request, QX_ATT_PIXEL_DATA), image.pixels());
    respond(association, "STANDARD_CT", C_STORE_RSP);
    EXPECT_OK(QX_Free_Message(&request));
    // The acceptor has to stay until the requestor's release arrives, or the close on the other
    // side would have no partner.
    expectClosed(association);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, GetParam().serviceList));
  int32_t message = openCtImage(image, "1.2.3.4");
  ASSERT_OK(QX_Send_Request_Message(association, message));
  EXPECT_TRUE(isOpen(message)) << "the caller's message stays";
  const int32_t response = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_AFFECTED_SOP_INSTANCE_UID), "1.2.3.4");
  // The ID is read from the caller's own message after sending; the response has to name that same
  // number.
  EXPECT_EQ(textOf(response, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
            textOf(message, QX_ATT_MESSAGE_ID));
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, DimseSyntaxes,
                         testing::Values(SyntaxCase{"CT_IMPLICIT", IMPLICIT_LITTLE_ENDIAN},
                                         SyntaxCase{"CT_EXPLICIT", EXPLICIT_LITTLE_ENDIAN},
                                         SyntaxCase{"CT_BIG", EXPLICIT_BIG_ENDIAN},
                                         SyntaxCase{"CT_DEFLATED",
                                                    DEFLATED_EXPLICIT_LITTLE_ENDIAN}));

// Plain pixels that the message's syntax says are encapsulated are not sent so, as no file is
// written so: no reader could find their end.
TEST_F(Dimse, PixelDataThatIsNoEncapsulatedDataIsNotSent) {
  auto acceptor = serve("CT_RLE", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    EXPECT_NE(failedRead(association), QX_OK);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_RLE"));
  int32_t message = openCtImage(Image{}, "1.2.3.4");
  // Only the label changes: the pixels stay plain, which is the mismatch that the send must
  // notice.
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(message, RLE));
  EXPECT_EQ(QX_Send_Request_Message(association, message), QX_ERR_INVALID_VALUE);
  EXPECT_THAT(logLines(), HasLine("cannot be written with undefined length: it is no "
                                  "encapsulated data"));
  // The acceptor is still waiting in its read; the abort ends that read with the failure it
  // expects.
  EXPECT_OK(QX_Abort_Association(&association));
  EXPECT_OK(QX_Free_Message(&message));
  acceptor.get();
}

TEST_F(Dimse, PendingFindsStayOutstandingInTheWindow) {
  auto acceptor = serve("ONE_AT_A_TIME", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t find = readMessageOf(association, C_FIND_RQ);
    EXPECT_EQ(textOf(find, QX_ATT_PATIENT_NAME), "Doe*");
    // Two pending answers and the final one, each for the C-FIND.
    for (const uint16_t status : {0xFF00, 0xFF01, 0x0000}) {
      int32_t response = -1;
      ASSERT_OK(QX_Open_Message(&response, "STUDY_ROOT_QR_FIND", C_FIND_RSP));
      // The pending responses carry a match, while the final one has a status but no patient name.
      if (status != 0) {
        ASSERT_OK(QX_Set_Value_From_String(response, QX_ATT_PATIENT_NAME, "Doe^Jane"));
      }
      EXPECT_OK(QX_Send_Response_Message(association, status, response));
      QX_Free_Message(&response);
    }
    EXPECT_OK(QX_Free_Message(&find));
    // The list names verification, so the echo is the application's to answer.
    answerThenExpectClosed(association, "STANDARD_ECHO", C_ECHO_RQ, C_ECHO_RSP);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "ONE_AT_A_TIME"));
  int32_t find = -1;
  ASSERT_OK(QX_Open_Message(&find, "STUDY_ROOT_QR_FIND", C_FIND_RQ));
  ASSERT_OK(QX_Set_Value_From_String(find, QX_ATT_QUERY_RETRIEVE_LEVEL, "STUDY"));
  ASSERT_OK(QX_Set_Value_From_String(find, QX_ATT_PATIENT_NAME, "Doe*"));
  ASSERT_OK(QX_Send_Request_Message(association, find));
  // One echo message serves all the attempts: a refused send leaves it fit to be sent again.
  int32_t echo = -1;
  ASSERT_OK(QX_Open_Message(&echo, "STANDARD_ECHO", C_ECHO_RQ));
  // The acceptor's statuses as decimal text: 0xFF00 is 65280 and 0xFF01 is 65281. The echo is
  // tried before each read, so it is refused three times, the last time with both pending
  // responses already read.
  for (const char* status : {"65280", "65281", "0"}) {
    // The window of one request stays full until the final response has come.
    EXPECT_EQ(QX_Send_Request_Message(association, echo), QX_ERR_OPERATIONS_EXCEEDED);
    int32_t response = readMessageOf(association, C_FIND_RSP);
    EXPECT_EQ(textOf(response, QX_ATT_STATUS), status);
    EXPECT_EQ(textOf(response, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
              textOf(find, QX_ATT_MESSAGE_ID));
    QX_Free_Message(&response);
  }
  // The final response has been read by now, which frees the one place in the window.
  ASSERT_OK(QX_Send_Request_Message(association, echo));
  int32_t echoResponse = readMessageOf(association, C_ECHO_RSP);
  EXPECT_EQ(textOf(echoResponse, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
            textOf(echo, QX_ATT_MESSAGE_ID));
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

TEST_F(Dimse, AutomaticEchoAnswersItsOwnRequest) {
  auto acceptor = serve("CT_EXPLICIT", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    // The C-ECHO before it is answered by the library, and the store comes.
    answerThenExpectClosed(association, "STANDARD_CT", C_STORE_RQ, C_STORE_RSP);
  });
  int32_t association = -1;
  // The requestor proposes CT and verification, but the acceptor was started with CT_EXPLICIT, so
  // its handler deals with the store alone.
  ASSERT_OK(open(&association, "CT_AND_ECHO"));
  int32_t store = openCtImage(Image{}, "1.2.3.5");
  ASSERT_OK(QX_Send_Request_Message(association, store));
  int32_t echo = -1;
  ASSERT_OK(QX_Open_Message(&echo, "STANDARD_ECHO", C_ECHO_RQ));
  // The store has not been answered yet, so two requests are outstanding. Each response must carry
  // the ID of its own request and not that of the latest one.
  ASSERT_OK(QX_Send_Request_Message(association, echo));
  int32_t storeResponse = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(storeResponse, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
            textOf(store, QX_ATT_MESSAGE_ID));
  int32_t echoResponse = readMessageOf(association, C_ECHO_RSP);
  EXPECT_EQ(textOf(echoResponse, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
            textOf(echo, QX_ATT_MESSAGE_ID));
  EXPECT_EQ(textOf(echoResponse, QX_ATT_STATUS), "0");
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

// The event serves as the index into the counts. They are atomic because both ends of the
// association run in this process on different threads and may report at the same time.
void QX_CALL countEvent(QXNetworkEvent event, void* counts, void*) {
  ++static_cast<std::atomic<int>*>(counts)[event];
}

TEST_F(Dimse, NetworkHookHearsOfEachPdvWhileTheFaultGuardIsOn) {
  // One slot for each value up to QX_EVENT_PDV_READ. An event with a higher value would index past
  // the end, so the size has to follow the highest event.
  std::array<std::atomic<int>, QX_EVENT_PDV_READ + 1> events{};
  ASSERT_OK(QX_Set_Exception(events.data(), countEvent));
  // The hook outlasts the library, and so must not outlast the counts.
  const std::unique_ptr<void, void (*)(void*)> unhook(
      events.data(), [](void*) { QX_Set_Exception(nullptr, nullptr); });
  // The same echo is exchanged twice. The counts are not reset in between, so a hook that was also
  // called in the unguarded round would push the totals below too high.
  for (const bool guarded : {false, true}) {
    ASSERT_OK(QX_Set_Bool_Config_Value(ALLOW_LIBRARY_EXCEPTION_HANDLER, guarded));
    auto acceptor = serve("CT_AND_ECHO", [&](int32_t association) {
      ASSERT_OK(QX_Accept_Association(association));
      answerThenExpectClosed(association, "STANDARD_ECHO", C_ECHO_RQ, C_ECHO_RSP);
    });
    int32_t association = -1;
    ASSERT_OK(open(&association, "CT_AND_ECHO"));
    int32_t echo = -1;
    ASSERT_OK(QX_Open_Message(&echo, "STANDARD_ECHO", C_ECHO_RQ));
    ASSERT_OK(QX_Send_Request_Message(association, echo));
    int32_t response = readMessageOf(association, C_ECHO_RSP);
    QX_Free_Message(&response);
    QX_Free_Message(&echo);
    EXPECT_OK(QX_Close_Association(&association));
    acceptor.get();
  }
  // Of the guarded round only: a PDV each way, and the reads of both and of the release request.
  EXPECT_EQ(events[QX_EVENT_PDV_WRITTEN], 2);
  EXPECT_EQ(events[QX_EVENT_PDV_READ], 3);
}

TEST_F(Dimse, ReadUpToATagAndContinue) {
  const Image image{.rows = 300, .columns = 300, .bitsAllocated = 16};
  auto acceptor = serve("CT_EXPLICIT", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t id = -1;
    char* service = nullptr;
    uint16_t command = 0;
    // Tag 0000,FFFF belongs to the command group and is refused as a place to stop. The refusal
    // must not use up the message, since the next call reads it from the start.
    EXPECT_EQ(QX_Read_Message_To_Tag(association, kPatience, 0x0000FFFF, &id, &service, &command),
              QX_ERR_TAG);
    ASSERT_OK(QX_Read_Message_To_Tag(association, kPatience, QX_ATT_PATIENT_NAME, &id, &service,
                                     &command));
    EXPECT_STREQ(service, "STANDARD_CT");
    EXPECT_EQ(textOf(id, QX_ATT_PATIENT_NAME), "Doe^Jane");
    // Data elements arrive in ascending tag order. Rows (0028,0010) comes after the patient name
    // (0010,0010), so it has no value yet and textOf shows an error in its place.
    EXPECT_EQ(textOf(id, QX_ATT_ROWS), "<4043>");
    int32_t other = -1;
    // A message read in part holds the association: a new one cannot be read until this one is
    // finished.
    EXPECT_EQ(QX_Read_Message(association, kPatience, &other, &service, &command),
              QX_ERR_MESSAGE_UNFINISHED);
    // Continuing needs the very message that was begun; another valid message is refused, and the
    // unfinished one can still be continued.
    int32_t stranger = openEmptyMessage();
    EXPECT_EQ(QX_Continue_Read_Message(association, &stranger), QX_ERR_MESSAGE_ID);
    EXPECT_OK(QX_Continue_Read_Message_To_Tag(association, QX_ATT_ROWS, &id));
    EXPECT_EQ(textOf(id, QX_ATT_ROWS), "300");
    // Reading goes forward only. The patient name lies before Rows, where the reading now stands,
    // so it can no longer be a stopping place.
    EXPECT_EQ(QX_Continue_Read_Message_To_Tag(association, QX_ATT_PATIENT_NAME, &id), QX_ERR_TAG);
    // Without a tag the rest is read, including the pixels, and the response can follow.
    EXPECT_OK(QX_Continue_Read_Message(association, &id));
    EXPECT_EQ(bytesOf(id, QX_ATT_PIXEL_DATA), image.pixels());
    respond(association, "STANDARD_CT", C_STORE_RSP);
    QX_Free_Message(&id);
    // This read no longer meets the unfinished message and so gets as far as seeing the
    // requestor's release.
    EXPECT_EQ(QX_Read_Message(association, kPatience, &other, &service, &command),
              QX_ERR_ASSOCIATION_CLOSED);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_EXPLICIT"));
  ASSERT_OK(QX_Send_Request_Message(association, openCtImage(image, "1.2.3.6")));
  readMessageOf(association, C_STORE_RSP);
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

TEST_F(Dimse, AbortFromAnotherThreadEndsARead) {
  auto acceptor = serve("STORAGE_SERVICES", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    std::thread aborter([association] {
      // The pause gives the read below time to begin, so that the abort meets a thread already
      // waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // The abort takes a pointer to the ID, and the captured value is const inside the lambda, so
      // it gets a copy of its own.
      int32_t id = association;
      EXPECT_OK(QX_Abort_Association(&id));
    });
    int32_t id = -1;
    char* service = nullptr;
    uint16_t command = 0;
    EXPECT_EQ(QX_Read_Message(association, kPatience, &id, &service, &command),
              QX_ERR_ASSOCIATION_ABORTED);
    // A read that ends without a message leaves the caller's ID as it was.
    EXPECT_EQ(id, -1);
    // The thread has to be joined before the handler returns, as destroying a running std::thread
    // ends the program.
    aborter.join();
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "STORAGE_SERVICES"));
  int32_t id = -1;
  char* service = nullptr;
  uint16_t command = 0;
  // The other side of the abort: the requestor waits in a read of its own and must get the same
  // status, not that of an orderly release.
  EXPECT_EQ(QX_Read_Message(association, kPatience, &id, &service, &command),
            QX_ERR_ASSOCIATION_ABORTED);
  acceptor.get();
}

TEST_F(Dimse, CommandGroupChecks) {
  // The requestor closes only when the acceptor has made its checks, which a release would end.
  std::promise<void> checked;
  auto acceptor = serve("STORAGE_SERVICES", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t none = -1;
    char* service = nullptr;
    uint16_t command = 0;
    // With a timeout of 0 and no message sent, the read returns at once, and the association stays
    // usable for the checks that follow.
    EXPECT_EQ(QX_Read_Message(association, 0, &none, &service, &command), QX_ERR_TIMED_OUT);
    int32_t response = -1;
    EXPECT_OK(QX_Open_Message(&response, "STANDARD_CT", C_STORE_RSP));
    // No request has been received that this response could answer, and nothing was filled in
    // after it was opened.
    EXPECT_EQ(QX_Send_Response_Message(association, 0, response), QX_ERR_ATTRIBUTE_REQUIRED);
    QX_Free_Message(&response);
    checked.set_value();
    EXPECT_EQ(QX_Read_Message(association, kPatience, &none, &service, &command),
              QX_ERR_ASSOCIATION_CLOSED);
  });
  int32_t association = -1;
  ASSERT_OK(open(&association, "STORAGE_SERVICES"));
  int32_t store = openCtImage(Image{}, "1.2.3.7");
  // The message is complete until here, so the refusal that follows comes from the missing
  // instance UID.
  ASSERT_OK(QX_Delete_Attribute(store, QX_ATT_AFFECTED_SOP_INSTANCE_UID));
  EXPECT_EQ(QX_Send_Request_Message(association, store), QX_ERR_ATTRIBUTE_REQUIRED);
  // The UID is still missing, yet the status changes: whether the association accepts the service
  // in this syntax is checked before the required attributes.
  ASSERT_OK(QX_Set_Message_Transfer_Syntax(store, JPEG_BASELINE));
  EXPECT_EQ(QX_Send_Request_Message(association, store), QX_ERR_SERVICE_UNACCEPTABLE);
  EXPECT_EQ(QX_Send_Request_Message(association, 99999), QX_ERR_MESSAGE_ID);
  // The message would be refused on a valid association too, so this status shows that the
  // association ID is looked at before the message's content.
  EXPECT_EQ(QX_Send_Request_Message(12345, store), QX_ERR_ASSOCIATION_ID);
  checked.get_future().wait();
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
}

// One exchange of the table in the test below: which service and command, which attributes the
// request needs, and on which of the two messages a data set travels.
struct NormalizedCase {
  const char* service;
  uint16_t request;
  uint32_t instanceTag;  ///< the attribute of the request that names the instance
  uint32_t typeTag;      ///< its action or event type, if any
  bool requestHasDataSet;
  bool responseHasDataSet;
  bool fromAcceptor = false;  ///< an event report goes from the performer to the requestor
};

/// What a received message carries as its data set: the patient name, or "none" when its command
/// group says that it has none (PS3.7 E.1).
std::string dataSetOf(int32_t message) {
  // 0x0101 in decimal, as textOf gives numbers; in the command group this value means that no data
  // set follows.
  constexpr char kNoDataSet[] = "257";
  if (textOf(message, QX_ATT_COMMAND_DATA_SET_TYPE) == kNoDataSet) return "none";
  return textOf(message, QX_ATT_PATIENT_NAME);
}

/// Gives the message that data set, whether or not its definition knows the attribute.
void carry(int32_t message, const char* patient) {
  // An attribute that is already there is as good as one just added, so both statuses are accepted
  // before the value is set.
  const QXStatus added = QX_Add_Standard_Attribute(message, QX_ATT_PATIENT_NAME);
  EXPECT_TRUE(added == QX_OK || added == QX_ERR_TAG_EXISTS) << added;
  EXPECT_OK(QX_Set_Value_From_String(message, QX_ATT_PATIENT_NAME, patient));
}

// Takes both ends of one association through create, set, get, action, event report and delete.
// After the handshake a single thread plays both sides in turn: send the request, receive and
// check it, respond, then read and check the answer.
TEST_F(Dimse, NormalizedServicesCarryTheirDataSetsBothWays) {
  constexpr char kInstance[] = "1.2.826.0.1.3680043.9.30";
  constexpr char kAbsent[] = "none";
  // Action and event report appear twice so that each is seen with its data sets switched the
  // other way. Create and event report name the instance as affected, the others as requested.
  const NormalizedCase cases[] = {
      {"BASIC_FILM_SESSION", N_CREATE_RQ, QX_ATT_AFFECTED_SOP_INSTANCE_UID, 0, true, true},
      {"BASIC_FILM_SESSION", N_SET_RQ, QX_ATT_REQUESTED_SOP_INSTANCE_UID, 0, true, false},
      {"DISPLAY_SYSTEM", N_GET_RQ, QX_ATT_REQUESTED_SOP_INSTANCE_UID, 0, false, true},
      {"BASIC_FILM_SESSION", N_ACTION_RQ, QX_ATT_REQUESTED_SOP_INSTANCE_UID, QX_ATT_ACTION_TYPE_ID,
       false, false},
      {"BASIC_FILM_SESSION", N_ACTION_RQ, QX_ATT_REQUESTED_SOP_INSTANCE_UID, QX_ATT_ACTION_TYPE_ID,
       true, true},
      {"PERFORMED_PROCEDURE_STEP_NOTIFY", N_EVENT_REPORT_RQ, QX_ATT_AFFECTED_SOP_INSTANCE_UID,
       QX_ATT_EVENT_TYPE_ID, true, false, true},
      {"PERFORMED_PROCEDURE_STEP_NOTIFY", N_EVENT_REPORT_RQ, QX_ATT_AFFECTED_SOP_INSTANCE_UID,
       QX_ATT_EVENT_TYPE_ID, false, true, true},
      {"BASIC_FILM_SESSION", N_DELETE_RQ, QX_ATT_REQUESTED_SOP_INSTANCE_UID, 0, false, false},
  };
  // Carries the acceptor's association out of the handler, which returns straight away while the
  // association stays open.
  std::promise<int32_t> accepted;
  auto acceptor = serve("NORMALIZED", [&](int32_t association) {
    // EXPECT and not ASSERT: an ASSERT that failed would leave the handler before the promise is
    // set, and the test would wait for the value forever.
    EXPECT_OK(QX_Accept_Association(association));
    accepted.set_value(association);
  });
  int32_t requestor = -1;
  ASSERT_OK(open(&requestor, "NORMALIZED"));
  const int32_t performer = accepted.get_future().get();
  acceptor.get();

  for (const NormalizedCase& each : cases) {
    const std::string what = std::string(each.service) + " " + std::to_string(each.request) +
                             (each.requestHasDataSet ? " with" : " without") + " data set";
    // Event reports run the other way: the performer sends them and the requestor answers.
    // Swapping the two IDs lets the rest of the loop stay the same.
    const int32_t sender = each.fromAcceptor ? performer : requestor;
    const int32_t receiver = each.fromAcceptor ? requestor : performer;
    int32_t request = -1;
    ASSERT_OK(QX_Open_Message(&request, each.service, each.request));
    ASSERT_OK(QX_Set_Value_From_String(request, each.instanceTag, kInstance));
    // A tag of 0 marks a command without an action or event type.
    if (each.typeTag) {
      ASSERT_OK(QX_Set_Value_From_String(request, each.typeTag, "3"));
    }
    if (each.requestHasDataSet) {
      carry(request, "Doe^Jane");
    }
    ASSERT_OK(QX_Send_Request_Message(sender, request)) << what;

    int32_t received = readMessageOf(receiver, each.request);
    const char* service = nullptr;
    uint16_t command = 0;
    EXPECT_OK(QX_Get_Message_Service(received, &service, &command));
    EXPECT_STREQ(service, each.service) << what;
    EXPECT_EQ(textOf(received, each.instanceTag), kInstance) << what;
    if (each.typeTag) {
      EXPECT_EQ(textOf(received, each.typeTag), "3") << what;
    }
    // Checked in both directions: a data set that was sent has to arrive, and one that was not
    // sent must be declared absent in the command group.
    EXPECT_EQ(dataSetOf(received), each.requestHasDataSet ? "Doe^Jane" : kAbsent) << what;
    int32_t response = -1;
    // A response command is its request with the top bit set: N-CREATE is 0x0140 as a request and
    // 0x8140 as a response.
    ASSERT_OK(QX_Open_Message(&response, each.service, each.request | 0x8000));
    if (each.responseHasDataSet) {
      carry(response, "Doe^John");
    }
    EXPECT_OK(QX_Send_Response_Message(receiver, 0, response)) << what;
    QX_Free_Message(&response);
    QX_Free_Message(&received);

    int32_t answer = readMessageOf(sender, each.request | 0x8000);
    EXPECT_EQ(textOf(answer, QX_ATT_STATUS), "0") << what;
    // The request is freed only after this, as its message ID is needed for the comparison.
    EXPECT_EQ(textOf(answer, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
              textOf(request, QX_ATT_MESSAGE_ID))
        << what;
    EXPECT_EQ(dataSetOf(answer), each.responseHasDataSet ? "Doe^John" : kAbsent) << what;
    QX_Free_Message(&answer);
    QX_Free_Message(&request);
  }

  // The release needs the performer to react while the requestor closes, so it is read on a second
  // thread, started first. The jthread joins itself at the end of the test.
  std::jthread released([performer] { expectClosed(performer); });
  EXPECT_OK(QX_Close_Association(&requestor));
}

}  // namespace
}  // namespace quexon::test

/*
 * Runs a client and a server in one process over the loopback address. SetUp registers both and
 * finds a free port; serve waits for an association on a second thread, while the test opens one
 * with open. The functions after them act on one end of an association: they read a message,
 * answer it, or check that the other end has closed.
 */
#include "support/network_test.h"

#include "support/images.h"
#include "support/streams.h"

#include <random>

namespace quexon::test {

// Each CT list names one service with one syntax, so it leaves no choice in the negotiation:
// CT_RLE offers STANDARD_CT in RLE alone.
const char kCtInOneSyntaxEach[] = R"(
[ONLY_IMPLICIT]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = IMPLICIT_LITTLE_ENDIAN
[ONLY_EXPLICIT]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = EXPLICIT_LITTLE_ENDIAN
[ONLY_BIG]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = EXPLICIT_BIG_ENDIAN
[ONLY_DEFLATED]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = DEFLATED_EXPLICIT_LITTLE_ENDIAN
[ONLY_RLE]
SYNTAXES_SUPPORTED = 1
SYNTAX_1 = RLE
[CT_IMPLICIT]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_IMPLICIT
[CT_EXPLICIT]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_EXPLICIT
[CT_BIG]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_BIG
[CT_DEFLATED]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_DEFLATED
[CT_RLE]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_RLE
)";

void NetworkTest::SetUp() {
  // A fatal failure returns only from the function it occurs in. Without this check, the set-up
  // would go on with a library that is not initialized.
  ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
  ASSERT_OK(QX_Register_Application(&client, "CLIENT"));
  ASSERT_OK(QX_Register_Application(&server, "SERVER"));
  // No test waits for a name server.
  ASSERT_OK(QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 1));

  // Below the ports that the system gives to outgoing connections.
  std::uniform_int_distribution<int32_t> ports(20000, 32000);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    port = ports(random);
    QXSocket none = QX_INVALID_SOCKET;
    // A wait of no length serves as the probe: a timeout means that listening worked and nobody
    // called, so the port is free. Any other status leads to another random port. The log is
    // cleared afterwards, so that failed probes do not show up in a test.
    if (QX_Wait_For_Connection_On_Address(0, port, kLoopback, &none) == QX_ERR_TIMED_OUT) {
      ASSERT_OK(QX_Set_Int_Config_Value(TCPIP_LISTEN_PORT, port));
      return clearLog();
    }
  }
  FAIL() << "no free port";
}

QXStatus NetworkTest::open(int32_t* association, const char* serviceList, const char* calledTitle) {
  return QX_Open_Association(client, association, calledTitle, &port, kLoopback, serviceList);
}

std::future<void> NetworkTest::serve(const char* serviceList, std::function<void(int32_t)> work) {
  // The caller must keep the future. Its destructor waits for the thread, so a discarded one would
  // block here before the client could connect. The list is captured as a pointer and must outlive
  // the thread. If no association comes, the assertion leaves the lambda and work is not run.
  return std::async(std::launch::async, [this, serviceList, work = std::move(work)] {
    int32_t association = -1;
    ASSERT_OK(QX_Wait_For_Association_On_Port(serviceList, kPatience, server, port, &association));
    work(association);
  });
}

int32_t openCtImage(const Image& image, const char* instance) {
  int32_t id = -1;
  EXPECT_OK(QX_Open_Message(&id, "STANDARD_CT", C_STORE_RQ));
  // describeImage adds Pixel Data itself, so any that came with the service is taken out first.
  QX_Delete_Attribute(id, QX_ATT_PIXEL_DATA);
  describeImage(id, image);
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_CLASS_UID, kCtClass));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_SOP_INSTANCE_UID, instance));
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_PATIENT_NAME, "Doe^Jane"));
  // The same instance UID goes into the command and the data set, which have to agree.
  EXPECT_OK(QX_Set_Value_From_String(id, QX_ATT_AFFECTED_SOP_INSTANCE_UID, instance));
  const std::string pixels = image.pixels();
  EXPECT_OK(QX_Set_Value_From_Buffer(id, QX_ATT_PIXEL_DATA, pixels.data(),
                                     static_cast<uint32_t>(pixels.size())));
  return id;
}

int32_t readMessageOf(int32_t association, uint16_t command, int32_t timeout) {
  int32_t id = -1;
  char* service = nullptr;
  uint16_t read = 0;
  EXPECT_OK(QX_Read_Message(association, timeout, &id, &service, &read));
  EXPECT_EQ(read, command);
  // The caller frees the message. After a failed read this is still -1, unless the library has set
  // it.
  return id;
}

void respond(int32_t association, const char* service, uint16_t command, uint16_t status,
             const char* patient) {
  int32_t response = -1;
  ASSERT_OK(QX_Open_Message(&response, service, command));
  if (patient) {
    ASSERT_OK(QX_Set_Value_From_String(response, QX_ATT_PATIENT_NAME, patient));
  }
  // The checks from here on do not stop the function, so the response is freed even when sending
  // fails.
  EXPECT_OK(QX_Send_Response_Message(association, status, response));
  EXPECT_OK(QX_Free_Message(&response));
}

void answerThenExpectClosed(int32_t association, const char* service, uint16_t request,
                            uint16_t response) {
  int32_t received = readMessageOf(association, request);
  respond(association, service, response);
  EXPECT_OK(QX_Free_Message(&received));
  // The other end must close after it has the response; a further message would fail the test.
  expectClosed(association);
}

void storeIntoRuns(int32_t association, std::vector<std::string>& runs) {
  char* service = nullptr;
  uint16_t command = 0;
  EXPECT_OK(
      QX_Read_To_Stream(association, kPatience, &service, &command, nullptr, &runs, collectRuns));
  EXPECT_STREQ(service, "STANDARD_CT");
  EXPECT_EQ(command, C_STORE_RQ);
  // The response goes out even if a check above failed, so the sender is not left waiting for it.
  respond(association, "STANDARD_CT", C_STORE_RSP);
}

QXStatus failedRead(int32_t association) {
  int32_t none = -1;
  char* service = nullptr;
  uint16_t command = 0;
  const QXStatus status = QX_Read_Message(association, kPatience, &none, &service, &command);
  // A failed read must not hand out a message, which nobody here would free.
  EXPECT_EQ(none, -1);
  return status;
}

void expectClosed(int32_t association) {
  // Waits up to kPatience for the other end to close, so the close need not have arrived yet.
  EXPECT_EQ(failedRead(association), QX_ERR_ASSOCIATION_CLOSED);
}

}  // namespace quexon::test

// DIMSE over loopback, library against library on one association: C-STOREs of image.dcm, which
// the acceptor discards, and C-ECHO round trips. Each is one request and its response at a time.
#include <future>

#include "harness.h"

namespace quexon::bench {
namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kTitle[] = "BENCH";
constexpr int32_t kTimeout = 30;  // seconds
constexpr int kStores = 1000;

/// A port that the library listens on from now.
int32_t openPort() {
  for (int32_t port = 24000; port < 25000; ++port) {
    QXSocket none = QX_INVALID_SOCKET;
    if (QX_Wait_For_Connection_On_Address(0, port, kLoopback, &none) == QX_ERR_TIMED_OUT) {
      return port;
    }
  }
  requireOk(QX_ERR_PORT_NUMBER, "no free port");
  return -1;
}

QXStatus QX_CALL discard(int32_t, void*, uint32_t, const void*, int, int) { return QX_OK; }

void respond(int32_t association, const char* service, uint16_t command) {
  int32_t response = -1;
  REQUIRE_OK(QX_Open_Message(&response, service, command));
  REQUIRE_OK(QX_Send_Response_Message(association, 0, response));
  REQUIRE_OK(QX_Free_Message(&response));
}

/// Reads the next message and drops it. Stored objects go to a function that drops them as they
/// come, so that none is held.
QXStatus readAndDiscard(int32_t association, bool isStore, char** service, uint16_t* command) {
  if (isStore) {
    return QX_Read_To_Stream(association, kTimeout, service, command, nullptr, nullptr, discard);
  }
  int32_t message = -1;
  const QXStatus status = QX_Read_Message(association, kTimeout, &message, service, command);
  if (status == QX_OK) respond(association, *service, C_ECHO_RSP);
  if (status == QX_OK) REQUIRE_OK(QX_Free_Message(&message));
  return status;
}

/// The acceptor: answers each request until the requestor releases the association.
void serve(int32_t port, const char* serviceList, bool isStore) {
  int32_t association = -1;
  REQUIRE_OK(
      QX_Wait_For_Association_On_Port(serviceList, kTimeout, application(), port, &association));
  REQUIRE_OK(QX_Accept_Association(association));
  for (;;) {
    char* service = nullptr;
    uint16_t command = 0;
    const QXStatus status = readAndDiscard(association, isStore, &service, &command);
    if (status == QX_ERR_ASSOCIATION_CLOSED) return;
    REQUIRE_OK(status);
    if (isStore) respond(association, service, C_STORE_RSP);
  }
}

/// An association to the acceptor on a thread of its own; it ends with the release.
class Loopback {
 public:
  Loopback(const char* serviceList, bool isStore)
      : port_(openPort()),
        acceptor_(std::async(std::launch::async, serve, port_, serviceList, isStore)) {
    REQUIRE_OK(
        QX_Open_Association(application(), &association_, kTitle, &port_, kLoopback, serviceList));
  }
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;
  ~Loopback() {
    REQUIRE_OK(QX_Close_Association(&association_));
    acceptor_.get();
    REQUIRE_OK(QX_Close_Listen_Port_On_Address(port_, kLoopback));
  }

  /// Sends the request and reads its response.
  void exchange(int32_t request, uint16_t expected) {
    REQUIRE_OK(QX_Send_Request_Message(association_, request));
    int32_t response = -1;
    char* service = nullptr;
    uint16_t command = 0;
    REQUIRE_OK(QX_Read_Message(association_, kTimeout, &response, &service, &command));
    if (command != expected) requireOk(QX_ERR_PEER_MESSAGE, "the response");
    REQUIRE_OK(QX_Free_Message(&response));
  }

 private:
  int32_t port_;
  std::future<void> acceptor_;
  int32_t association_ = -1;
};

/// The C-STORE request of a file: the message keeps the file's syntax.
int32_t storeRequest(std::string_view file) {
  int32_t request = openFromMemory(file);
  char sopClass[65];
  char instance[65];
  char service[QX_SERVICE_NAME_SIZE];
  QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;
  REQUIRE_OK(QX_Get_Value_To_String(request, QX_ATT_SOP_CLASS_UID, sizeof sopClass, sopClass));
  REQUIRE_OK(QX_Get_Value_To_String(request, QX_ATT_SOP_INSTANCE_UID, sizeof instance, instance));
  REQUIRE_OK(QX_Get_Quexon_Service(sopClass, service, sizeof service));
  REQUIRE_OK(QX_Get_Message_Transfer_Syntax(request, &syntax));
  REQUIRE_OK(QX_File_To_Message(request));
  REQUIRE_OK(QX_Set_Message_Transfer_Syntax(request, syntax));
  REQUIRE_OK(QX_Set_Service_Command(request, service, C_STORE_RQ));
  REQUIRE_OK(QX_Set_Value_From_String(request, QX_ATT_AFFECTED_SOP_INSTANCE_UID, instance));
  return request;
}

void store(benchmark::State& state) {
  int32_t request = storeRequest(input(Input::Image));
  {
    Loopback loopback("STORAGE_SERVICES", true);
    for (auto _ : state) loopback.exchange(request, C_STORE_RSP);
  }
  reportMegabytes(state, input(Input::Image).size());
  REQUIRE_OK(QX_Free_Message(&request));
}

void echo(benchmark::State& state) {
  int32_t request = -1;
  REQUIRE_OK(QX_Open_Message(&request, "STANDARD_ECHO", C_ECHO_RQ));
  {
    Loopback loopback("VERIFICATION_SERVICES", false);
    for (auto _ : state) loopback.exchange(request, C_ECHO_RSP);
  }
  reportRate(state, 1, "round trips/s");
  REQUIRE_OK(QX_Free_Message(&request));
}

// A fixed count, as the other toolkits are timed.
BENCHMARK_PRIVATE_DECLARE(workload) = benchmark::RegisterBenchmark("store", store)
                                          ->UseRealTime()
                                          ->Iterations(kStores)
                                          ->Repetitions(5);
WORKLOAD("echo", echo);

}  // namespace
}  // namespace quexon::bench

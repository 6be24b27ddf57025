// Feeds an acceptor or a requestor with the bytes of a hostile peer, which reach the library
// through a secure transport; once an association is accepted, the rest is read as DIMSE messages.
// The first byte chooses the side, the settings and the kind of read. With a second byte of 0 the
// peer sends each byte as soon as it is asked for; otherwise the peer is paced: the rest is steps
// of a silence (in fifths of a second), a count of two bytes and that many bytes, and the library's
// deadlines run on a clock that the silences move on, so that slow and silent peers cost no time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "network/transport/sockets.h"
#include "quexon.h"
#include "support/paths.h"
#include "support/raw_socket.h"

namespace {

using quexon::test::RawSocket;

constexpr char kList[] = "GET_SERVICES";
constexpr QX_BOOL_KEY kSwitches[] = {ACCEPT_ANY_APPLICATION_TITLE, ACCEPT_STORAGE_SERVICE_CONTEXTS,
                                     ACCEPT_RELATED_GENERAL_SERVICES, ACCEPT_MULTIPLE_PRES_CONTEXTS,
                                     AUTO_ECHO_SUPPORT};
constexpr uint8_t kAsRequestor = 0x80;
constexpr uint8_t kTraced = 0x40;
constexpr uint8_t kStreamed = 0x20;
constexpr size_t kChoiceBytes = 2;

/// Messages read on one association at most; each read takes bytes, so this is a bound only.
constexpr int kMostMessages = 64;
constexpr int64_t kMillisecondsPerStep = 200;
/// Long enough for a paced peer to be slow within it.
constexpr int32_t kPacedReadTimeout = 20;

/// Real time, and the silences of the peers so far.
int64_t silences = 0;
int64_t pacedClock() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + silences;
}

/// The peer's bytes, and what is left of the step under way.
struct Peer {
  std::string_view rest;
  bool isPaced = false;
  int64_t silence = 0;
  size_t burst = 0;

  /// The secure transport's read: a silence longer than the time-out times out, and moves the
  /// clock on by the time-out. A poll in a silence moves it on by the library's wait on the socket
  /// that follows, which is shorter than a second.
  int32_t read(char* buffer, uint32_t length, uint32_t* count, int32_t timeout) {
    *count = 0;
    if (!isPaced) return give(buffer, length, count);
    if (burst == 0 && !beginStep()) return QX_SECURE_OK;
    const int64_t waited =
        timeout == 0 ? std::min<int64_t>(silence, 1000) : timeout * int64_t{1000};
    if (timeout >= 0 && silence > waited) {
      silences += waited;
      silence -= waited;
      return QX_SECURE_TIMED_OUT;
    }
    silences += std::exchange(silence, 0);
    const int32_t answer =
        give(buffer, static_cast<uint32_t>(std::min<size_t>(length, burst)), count);
    burst -= *count;
    if (rest.empty()) burst = 0;
    return answer;
  }

  int32_t give(char* buffer, uint32_t length, uint32_t* count) {
    *count = static_cast<uint32_t>(rest.copy(buffer, length));
    rest.remove_prefix(*count);
    return QX_SECURE_OK;
  }

  bool beginStep() {
    if (rest.size() < 3) return false;
    silence = static_cast<uint8_t>(rest[0]) * kMillisecondsPerStep;
    burst = (size_t{static_cast<uint8_t>(rest[1])} << 8 | static_cast<uint8_t>(rest[2])) + 1;
    rest.remove_prefix(3);
    return true;
  }
};

constexpr SecureSocketFunctions kFeed = {
    [](QXSocket, int32_t, void*, void**) -> int32_t { return QX_SECURE_OK; },
    [](void*, void* context, void* buffer, uint32_t length, uint32_t* count,
       int32_t timeout) -> int32_t {
      return static_cast<Peer*>(context)->read(static_cast<char*>(buffer), length, count, timeout);
    },
    [](void*, void*, const void*, uint32_t, uint32_t*, int32_t) -> int32_t { return QX_SECURE_OK; },
    [](void*, void*) {}};

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::abort();
}

struct Library {
  Library() {
    quexon::setDeadlineClock(pacedClock);
    QX_Set_HalvoINI((quexon::test::shippedDir() / "halvo.ini").c_str());
    require(QX_Library_Initialization(nullptr, nullptr, nullptr) == QX_OK, "initialization");
    QX_Set_String_Config_Value(LOG_FILE, "/dev/null");
    QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 1);
    QX_Register_Application(&application, "SERVER");
    QX_Get_Int_Config_Value(ARTIM_TIMEOUT, &artim);
  }

  int32_t application = -1;
  int32_t artim = 0;
  RawSocket listener = RawSocket::listener();
  int32_t port = listener.localPort();
  RawSocket connection = RawSocket::connectTo(port);
};

void inspect(int32_t association) {
  AssocInfo info;
  require(QX_Get_Association_Info(association, &info) == QX_OK, "information");
  ServiceInfo service;
  while (QX_Get_Next_Acceptable_Service(association, &service) == QX_OK) {
    const void* bytes = nullptr;
    uint32_t length = 0;
    QX_Get_Negotiation_Info(association, service.serviceName, &bytes, &length);
  }
}

QXStatus QX_CALL discard(int32_t, void*, uint32_t, const void*, int, int) { return QX_OK; }

/// Reads messages into objects, or into a stream, until the peer's bytes fail or run out.
void readMessages(int32_t association, bool streamed, int32_t timeout) {
  for (int i = 0; i < kMostMessages; ++i) {
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    const QXStatus status =
        streamed
            ? QX_Read_To_Stream(association, timeout, &service, &command, nullptr, nullptr, discard)
            : QX_Read_Message(association, timeout, &message, &service, &command);
    require(status == QX_OK || message == -1, "a message comes with success only");
    if (message != -1) QX_Free_Message(&message);
    if (status != QX_OK && status != QX_ERR_MESSAGE_ID) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Library library;
  if (size < kChoiceBytes) return 0;
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    QX_Set_Bool_Config_Value(kSwitches[i], data[0] >> i & 1);
  }
  for (const QX_LOG_KIND kind : {T3_MESSAGE, T9_MESSAGE}) {
    QX_Set_Log_Destination(kind, data[0] & kTraced ? QX_LOG_TO_MEMORY : QX_LOG_OFF);
  }

  Peer peer{{reinterpret_cast<const char*>(data) + kChoiceBytes, size - kChoiceBytes},
            data[1] != 0};
  const QXSocket socket = library.connection.descriptor();
  const int64_t silencesBefore = silences;
  int32_t application = -1, association = -1;
  const QXStatus status = data[0] & kAsRequestor
                              ? QX_Open_Secure_Association_With_Socket(
                                    library.application, &association, "SERVER", &library.port,
                                    "127.0.0.1", kList, dup(socket), &kFeed, &peer)
                              : QX_Process_Secure_Association_Request(socket, kList, &application,
                                                                      &association, &kFeed, &peer);
  require((status == QX_OK) == (association != -1), "an ID comes with success only");
  // The request must be whole within ARTIM of the connection, and the close of a bad one may take
  // as long again; each deadline may be passed by the second that a poll in a silence moves the
  // clock on.
  // The echo served inside goes on past the request, and is not bounded here.
  if (peer.isPaced && !(data[0] & kAsRequestor) && status != QX_ERR_ASSOCIATION_CLOSED) {
    require(silences - silencesBefore <= 2 * (library.artim + 1) * int64_t{1000},
            "the request is dropped within ARTIM");
  }
  if (status != QX_OK) return 0;
  inspect(association);
  QX_Accept_Association(association);
  readMessages(association, data[0] & kStreamed, peer.isPaced ? kPacedReadTimeout : 0);
  QX_Close_Association(&association);
  return 0;
}

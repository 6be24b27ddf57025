// Feeds an acceptor or a requestor with the bytes of a hostile peer, which reach the library
// through a secure transport; once an association is accepted, the rest is read as DIMSE messages.
// The first byte chooses the side, the settings and the kind of read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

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

/// Messages read on one association at most; each read takes bytes, so this is a bound only.
constexpr int kMostMessages = 64;

constexpr SecureSocketFunctions kFeed = {
    [](QXSocket, int32_t, void*, void**) -> int32_t { return QX_SECURE_OK; },
    [](void*, void* context, void* buffer, uint32_t length, uint32_t* count, int32_t) -> int32_t {
      auto& rest = *static_cast<std::string_view*>(context);
      *count = static_cast<uint32_t>(rest.copy(static_cast<char*>(buffer), length));
      rest.remove_prefix(*count);
      return QX_SECURE_OK;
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
    QX_Set_HalvoINI((quexon::test::shippedDir() / "halvo.ini").c_str());
    require(QX_Library_Initialization(nullptr, nullptr, nullptr) == QX_OK, "initialization");
    QX_Set_String_Config_Value(LOG_FILE, "/dev/null");
    QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 1);
    QX_Register_Application(&application, "SERVER");
  }

  int32_t application = -1;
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
void readMessages(int32_t association, bool streamed) {
  for (int i = 0; i < kMostMessages; ++i) {
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    const QXStatus status =
        streamed ? QX_Read_To_Stream(association, 0, &service, &command, nullptr, nullptr, discard)
                 : QX_Read_Message(association, 0, &message, &service, &command);
    require(status == QX_OK || message == -1, "a message comes with success only");
    if (message != -1) QX_Free_Message(&message);
    if (status != QX_OK && status != QX_ERR_MESSAGE_ID) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Library library;
  if (size == 0) return 0;
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    QX_Set_Bool_Config_Value(kSwitches[i], data[0] >> i & 1);
  }
  for (const QX_LOG_KIND kind : {T3_MESSAGE, T9_MESSAGE}) {
    QX_Set_Log_Destination(kind, data[0] & kTraced ? QX_LOG_TO_MEMORY : QX_LOG_OFF);
  }

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const QXSocket socket = library.connection.descriptor();
  int32_t application = -1, association = -1;
  const QXStatus status = data[0] & kAsRequestor
                              ? QX_Open_Secure_Association_With_Socket(
                                    library.application, &association, "SERVER", &library.port,
                                    "127.0.0.1", kList, dup(socket), &kFeed, &rest)
                              : QX_Process_Secure_Association_Request(socket, kList, &application,
                                                                      &association, &kFeed, &rest);
  require((status == QX_OK) == (association != -1), "an ID comes with success only");
  if (status != QX_OK) return 0;
  inspect(association);
  QX_Accept_Association(association);
  readMessages(association, data[0] & kStreamed);
  QX_Close_Association(&association);
  return 0;
}

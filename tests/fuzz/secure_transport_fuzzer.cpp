// Plays a well-behaved peer through a secure transport whose answers are hostile: the fuzzed
// bytes choose, call by call, whether the start fails and whether a read or a write moves all
// that it was asked, part of it, nothing, more than it was asked, times out or fails. The first
// byte chooses the side; then each call takes two bytes, a kind and an amount, until they run
// out, and every later call moves all. Whatever the answers, a call ends with an ID only on
// success, nothing is written beyond the library's buffer, and the next association works.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzzing.h"
#include "support/encoded.h"
#include "support/pdus.h"
#include "support/raw_socket.h"

namespace {

using namespace quexon::test::pdus;
using quexon::test::RawSocket;
using quexon::test::require;

constexpr uint8_t kAsRequestor = 0x80;
constexpr int32_t kFailure = -1;

enum Kind : uint8_t { All, Part, Nothing, MoreThanAsked, TimedOut, Fails, kKinds };

/// An echo command in Implicit VR Little Endian (PS3.5 7.1.3).
std::string echoCommand(uint16_t command, bool isResponse) {
  using quexon::test::element;
  using quexon::test::u16;
  std::string group =
      element(QX_ATT_AFFECTED_SOP_CLASS_UID, "", kVerification + '\0') +
      element(QX_ATT_COMMAND_FIELD, "", u16(command)) +
      element(isResponse ? QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO : QX_ATT_MESSAGE_ID, "", u16(1)) +
      element(QX_ATT_COMMAND_DATA_SET_TYPE, "", u16(0x0101));
  if (isResponse) group += element(QX_ATT_STATUS, "", u16(0));
  return pdata(pdv(1, 3, group));
}

/// What a good peer of each side sends, all of it.
const std::string kToAcceptor =
    Associate{proposed(1, kVerification) + proposed(3, kCtStorage)}.request() +
    echoCommand(C_ECHO_RQ, false) + releaseRequest();
const std::string kToRequestor =
    Associate{answered(1, 0), item(0x51, be32(16384)), "SERVER"}.answer() +
    echoCommand(C_ECHO_RSP, true) + releaseAnswer();

/// The secure channel: the peer's bytes, and the answers still to be given.
struct Channel {
  std::string_view peer;
  std::string_view answers;

  /// The kind and amount of the next answer; All once they have run out.
  std::pair<Kind, uint32_t> next() {
    if (answers.size() < 2) return {All, 0};
    const auto kind = static_cast<Kind>(static_cast<uint8_t>(answers[0]) % kKinds);
    const uint32_t amount = static_cast<uint8_t>(answers[1]);
    answers.remove_prefix(2);
    return {kind, amount};
  }

  /// How much a move of `length` bytes claims, and how much of them it really moves.
  int32_t move(uint32_t length, uint32_t* count, uint32_t& moved) {
    const auto [kind, amount] = next();
    moved = 0;
    switch (kind) {
      case All: moved = *count = length; return QX_SECURE_OK;
      case Part: moved = *count = std::min(length, 1 + amount); return QX_SECURE_OK;
      case Nothing: *count = 0; return QX_SECURE_OK;
      case MoreThanAsked: moved = length, *count = length + 1 + amount; return QX_SECURE_OK;
      case TimedOut: *count = 0; return QX_SECURE_TIMED_OUT;
      default: *count = 0; return amount == 0 ? kFailure : static_cast<int32_t>(amount);
    }
  }
};

Channel& channelOf(void* context) { return *static_cast<Channel*>(context); }

int32_t QX_CALL start(QXSocket, int32_t, void* context, void** channel) {
  *channel = context;
  const auto [kind, amount] = channelOf(context).next();
  return kind == Fails ? kFailure : QX_SECURE_OK;
}

int32_t QX_CALL read(void*, void* context, void* buffer, uint32_t length, uint32_t* count,
                     int32_t) {
  Channel& channel = channelOf(context);
  uint32_t moved = 0;
  const int32_t answer = channel.move(length, count, moved);
  // The peer has no more to say once its script is done: it closes.
  moved = static_cast<uint32_t>(channel.peer.copy(static_cast<char*>(buffer), moved));
  channel.peer.remove_prefix(moved);
  if (answer == QX_SECURE_OK && *count <= length) *count = moved;
  return answer;
}

int32_t QX_CALL write(void*, void* context, const void* buffer, uint32_t length, uint32_t* count,
                      int32_t) {
  uint32_t moved = 0;
  const int32_t answer = channelOf(context).move(length, count, moved);
  // Only what it was given is read: the sanitizer tells any overrun.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < moved; ++i) sum = sum + static_cast<const uint8_t*>(buffer)[i];
  return answer;
}

void QX_CALL closeChannel(void*, void*) {}

constexpr SecureSocketFunctions kHostile = {start, read, write, closeChannel};

struct Library {
  Library() {
    quexon::test::startLibrary();
    QX_Set_String_Config_Value(LOG_FILE, "/dev/null");
    QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 1);
    require(QX_Register_Application(&application, "SERVER") == QX_OK, "registration");
  }

  int32_t application = -1;
  RawSocket listener = RawSocket::listener();
  int32_t port = listener.localPort();
  RawSocket connection = RawSocket::connectTo(port);
};

/// Reads until the peer's release, which also answers its echo.
void serve(int32_t association) {
  QX_Accept_Association(association);
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  const QXStatus status = QX_Read_Message(association, 0, &message, &service, &command);
  require(status == QX_OK || message == -1, "a message comes with success only");
  if (message != -1) QX_Free_Message(&message);
  QX_Close_Association(&association);
}

void echo(int32_t association) {
  int32_t request = -1;
  require(QX_Open_Message(&request, "STANDARD_ECHO", C_ECHO_RQ) == QX_OK, "an echo request");
  if (QX_Send_Request_Message(association, request) == QX_OK) {
    int32_t response = -1;
    char* service = nullptr;
    uint16_t command = 0;
    if (QX_Read_Message(association, 0, &response, &service, &command) == QX_OK) {
      QX_Free_Message(&response);
    }
  }
  QX_Free_Message(&request);
  QX_Close_Association(&association);
}

/// One association through a channel with these answers; the status of its opening.
QXStatus associate(const Library& library, bool asRequestor, std::string_view answers) {
  Channel channel{asRequestor ? kToRequestor : kToAcceptor, answers};
  const QXSocket socket = library.connection.descriptor();
  int32_t application = -1, association = -1;
  const QXStatus status =
      asRequestor ? QX_Open_Secure_Association_With_Socket(
                        library.application, &association, "SERVER", &library.port, "127.0.0.1",
                        "VERIFICATION_SERVICES", dup(socket), &kHostile, &channel)
                  : QX_Process_Secure_Association_Request(socket, "STORAGE_SERVICES", &application,
                                                          &association, &kHostile, &channel);
  require((status == QX_OK) == (association != -1), "an ID comes with success only");
  if (status != QX_OK) return status;
  asRequestor ? echo(association) : serve(association);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Library library;
  if (size == 0) return 0;
  const bool asRequestor = data[0] & kAsRequestor;
  associate(library, asRequestor, {reinterpret_cast<const char*>(data) + 1, size - 1});
  // A channel that answers well afterwards still carries a whole association.
  require(associate(library, asRequestor, {}) == QX_OK, "the next association works");
  return 0;
}

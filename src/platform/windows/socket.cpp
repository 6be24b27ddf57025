/*
 * Wraps the Winsock calls for TCP sockets. startSockets must succeed before the other calls are
 * made, and stopSockets undoes one such start. A function reports failure by its return value and
 * leaves the reason in the thread's last error, where lastSocketError reads it and lookupFailure
 * puts it into words, so no other Winsock call may come between. An outgoing connection goes
 * through openSocket, setNonBlocking, beginConnect, waitFor with writability and then
 * finishConnect, which alone tells whether it succeeded.
 */
#include <climits>

#include "platform/system_sockets.h"

namespace quexon::platform {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
// Winsock reports a non-blocking connect that is under way as WSAEWOULDBLOCK, not as
// WSAEINPROGRESS.
constexpr int kInProgress = WSAEWOULDBLOCK;

/// What accept reports of a connection that failed while it waited; the listener is sound.
constexpr int kLostConnectionErrors[] = {WSAECONNRESET,  WSAECONNABORTED, WSAENETDOWN,
                                         WSAENETUNREACH, WSAEHOSTUNREACH, WSAEHOSTDOWN};

// The system gets the size of Value as the option's length, so Value must be exactly the type that
// the option expects, such as BOOL, int or linger.
template <class Value>
bool set(QXSocket socket, int level, int name, Value value) {
  return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

// The system's own message table has the words.
std::string lookupFailure(int error) {
  char text[256] = {};
  // Without IGNORE_INSERTS a message with a placeholder such as %1 would need arguments that are
  // not given here. A failure returns 0, which leaves the words empty.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
      sizeof text, nullptr);
  std::string words(text, length);
  while (!words.empty() && (words.back() == ' ' || words.back() == '\r' || words.back() == '\n')) {
    words.pop_back();
  }
  // An error 12345 without a message becomes "error #12345".
  return words.empty() ? "error #" + std::to_string(error) : words;
}

int lastSocketError() noexcept { return WSAGetLastError(); }

int startSockets() noexcept {
  WSADATA facts{};
  // WSAStartup returns its error code directly, because WSAGetLastError cannot be relied on until
  // it has succeeded.
  return WSAStartup(kWinsockVersion, &facts);
}

void stopSockets() noexcept { WSACleanup(); }

QXSocket openSocket(AddressFamily family) noexcept {
  // Without the no-inherit flag a child process could hold a copy of the handle and keep the
  // connection open after it is closed here.
  return WSASocketW(systemFamily(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

bool closeSocket(QXSocket socket) noexcept { return closesocket(socket) == 0; }

bool setNonBlocking(QXSocket socket) noexcept {
  u_long nonBlocking = 1;
  return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

bool setOption(QXSocket socket, SocketOption option, int32_t value) noexcept {
  const auto flag = static_cast<BOOL>(value);
  switch (option) {
    case SocketOption::NoDelay: return set(socket, IPPROTO_TCP, TCP_NODELAY, flag);
    case SocketOption::ResetOnClose:
      // A nonzero value sets a linger time of zero, so that closesocket drops unsent data and
      // resets the connection. Zero turns lingering off, and the close is then graceful.
      return set(socket, SOL_SOCKET, SO_LINGER, linger{static_cast<u_short>(value), 0});
    case SocketOption::SendBufferSize: return set(socket, SOL_SOCKET, SO_SNDBUF, value);
    case SocketOption::ReceiveBufferSize: return set(socket, SOL_SOCKET, SO_RCVBUF, value);
    case SocketOption::KeepAlive: return set(socket, SOL_SOCKET, SO_KEEPALIVE, flag);
    case SocketOption::Ipv6Only: return set(socket, IPPROTO_IPV6, IPV6_V6ONLY, flag);
  }
  return false;
}

bool setKeepAliveTimes(QXSocket socket, int32_t idleSeconds, int32_t intervalSeconds) noexcept {
  constexpr ULONG kMillisecondsInSecond = 1000;
  tcp_keepalive times{};
  times.onoff = 1;
  // The system wants milliseconds: 20 seconds become 20000. The clamp turns zero and negative
  // times into one second and keeps the product, at most 32767000, within a ULONG.
  times.keepalivetime =
      static_cast<ULONG>(std::clamp(idleSeconds, 1, INT16_MAX)) * kMillisecondsInSecond;
  times.keepaliveinterval =
      static_cast<ULONG>(std::clamp(intervalSeconds, 1, INT16_MAX)) * kMillisecondsInSecond;
  DWORD returned = 0;
  return WSAIoctl(socket, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &returned, nullptr,
                  nullptr) == 0;
}

// True means connected or still under way; the outcome is known only after finishConnect.
bool beginConnect(QXSocket socket, const SocketAddress& address) noexcept {
  return connect(socket, pointerTo(address), sizeOf(address)) == 0 ||
         WSAGetLastError() == kInProgress;
}

bool finishConnect(QXSocket socket) noexcept {
  int error = 0;
  int size = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    return false;
  }
  // SO_ERROR does not set the thread's last error, so the connection's own error is copied there
  // for lastSocketError.
  WSASetLastError(error);
  return error == 0;
}

bool bindListener(QXSocket socket, const SocketAddress& address) noexcept {
  // Windows binds a port whose old connections linger without being asked; SO_REUSEADDR would let
  // a second listener take the port, which this option forbids.
  return set(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, BOOL{TRUE}) &&
         bind(socket, pointerTo(address), sizeOf(address)) == 0;
}

bool listenOn(QXSocket socket, int32_t backlog) noexcept { return listen(socket, backlog) == 0; }

// A listening socket cannot give its port up before it is closed.
void stopListening(QXSocket) noexcept {}

// Closes only the sending half; what the peer still sends can be received.
void stopSending(QXSocket socket) noexcept { shutdown(socket, SD_SEND); }

QXSocket acceptConnection(QXSocket listener, SocketAddress& peer) noexcept {
  // accept reads the capacity from here and overwrites it with the length of the address.
  int size = sizeof peer.storage;
  const QXSocket socket = accept(listener, pointerTo(peer), &size);
  // A connection lost in the queue is reported as if none were waiting, so the caller has no
  // reason to give up the listener.
  if (socket == INVALID_SOCKET && std::ranges::count(kLostConnectionErrors, WSAGetLastError())) {
    WSASetLastError(kWouldBlock);
  }
  return socket;
}

bool isShortOfResources(int error) noexcept { return error == WSAEMFILE || error == WSAENOBUFS; }

WaitResult waitFor(QXSocket socket, Readiness readiness, int32_t milliseconds) noexcept {
  // select rather than WSAPoll, which does not report a connection that failed. A failed
  // connection shows among the exceptions.
  fd_set chosen;
  fd_set failed;
  FD_ZERO(&chosen);
  FD_ZERO(&failed);
  FD_SET(socket, &chosen);
  FD_SET(socket, &failed);
  constexpr int32_t kMicrosecondsInMillisecond = 1000;
  // 2500 milliseconds become 2 seconds and 500000 microseconds. A negative time never gets to
  // select, which then waits without limit; zero only polls.
  timeval limit{milliseconds / 1000, milliseconds % 1000 * kMicrosecondsInMillisecond};
  const bool isRead = readiness == Readiness::Readable;
  // Winsock ignores the first argument. The count covers both sets, so a failed connection also
  // comes back as Ready.
  const int count = select(0, isRead ? &chosen : nullptr, isRead ? nullptr : &chosen, &failed,
                           milliseconds < 0 ? nullptr : &limit);
  if (count == SOCKET_ERROR) return WaitResult::Failed;
  return count > 0 ? WaitResult::Ready : WaitResult::NotReady;
}

// The socket stays non-blocking; a receive that may wait waits here for the first byte.
bool prepareReceiving(QXSocket) noexcept { return true; }

std::optional<size_t> receiveBytes(QXSocket socket, std::span<uint8_t> target, int32_t milliseconds,
                                   ReceiveTimeout&) noexcept {
  // Zero and negative times skip the wait, unlike in waitFor, where a negative one waits without
  // limit.
  if (milliseconds > 0) {
    const WaitResult result = waitFor(socket, Readiness::Readable, milliseconds);
    if (result == WaitResult::Failed) return std::nullopt;
    if (result == WaitResult::NotReady) {
      // A wait that ran out looks the same to the caller as a receive that found nothing.
      WSASetLastError(kWouldBlock);
      return std::nullopt;
    }
  }
  const int count = recv(socket, reinterpret_cast<char*>(target.data()),
                         static_cast<int>(std::min<size_t>(target.size(), INT_MAX)), 0);
  if (count == SOCKET_ERROR) return std::nullopt;
  // Zero bytes for a target that is not empty mean that the peer has closed its sending side.
  return static_cast<size_t>(count);
}

std::optional<size_t> sendBytes(QXSocket socket,
                                std::span<const std::span<const uint8_t>> pieces) noexcept {
  // A piece too long for one call is the last of this one, so that nothing is sent out of order.
  std::array<WSABUF, kMostSendPieces> buffers;
  DWORD count = 0;
  // There may be at most kMostSendPieces pieces, the capacity of the array.
  for (const std::span<const uint8_t> piece : pieces) {
    const auto length = static_cast<ULONG>(std::min<size_t>(piece.size(), INT_MAX));
    // WSABUF has no const form, but WSASend only reads the bytes.
    buffers[count++] = WSABUF{length, reinterpret_cast<char*>(const_cast<uint8_t*>(piece.data()))};
    if (length < piece.size()) break;
  }
  DWORD sent = 0;
  if (WSASend(socket, buffers.data(), count, &sent, 0, nullptr, nullptr) != 0) {
    return std::nullopt;
  }
  // This can be less than the sum of the pieces, so the caller must go on from the first unsent
  // byte.
  return sent;
}

}  // namespace quexon::platform

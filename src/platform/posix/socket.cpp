#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/posix/retry.h"
#include "platform/system_sockets.h"

namespace quexon::platform {
namespace {

struct ErrorRow {
  int system;
  int portable;
};

constexpr ErrorRow kErrors[] = {
    {EINVAL, 10022},        {EAGAIN, kWouldBlock}, {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},  {EAFNOSUPPORT, 10047}, {EADDRINUSE, kAddressInUse},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},
    {ENETRESET, 10052},     {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {ENOBUFS, 10055},       {EISCONN, 10056},      {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},     {EPIPE, 10058},        {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
};

/// What accept reports of a connection that failed while it waited; the listener is sound.
constexpr int kLostConnectionErrors[] = {ECONNABORTED, EPROTO,       ENETDOWN,
                                         ENETUNREACH,  EHOSTUNREACH, EHOSTDOWN};

template <class Value>
bool set(QXSocket socket, int level, int name, Value value) {
  return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

std::optional<size_t> countOf(ssize_t result) {
  if (result < 0) return std::nullopt;
  return static_cast<size_t>(result);
}

}  // namespace

int lastSocketError() noexcept {
  const auto* row = std::ranges::find(kErrors, errno, &ErrorRow::system);
  return row != std::end(kErrors) ? row->portable : errno;
}

std::string lookupFailure(int error) { return gai_strerror(error); }

int startSockets() noexcept { return 0; }
void stopSockets() noexcept {}

QXSocket openSocket(AddressFamily family) noexcept {
  return socket(systemFamily(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool closeSocket(QXSocket socket) noexcept { return close(socket) == 0 || errno == EINTR; }

bool setNonBlocking(QXSocket socket) noexcept {
  const int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setOption(QXSocket socket, SocketOption option, int32_t value) noexcept {
  switch (option) {
    case SocketOption::NoDelay: return set(socket, IPPROTO_TCP, TCP_NODELAY, value);
    case SocketOption::ResetOnClose: return set(socket, SOL_SOCKET, SO_LINGER, linger{value, 0});
    case SocketOption::SendBufferSize: return set(socket, SOL_SOCKET, SO_SNDBUF, value);
    case SocketOption::ReceiveBufferSize: return set(socket, SOL_SOCKET, SO_RCVBUF, value);
    case SocketOption::KeepAlive: return set(socket, SOL_SOCKET, SO_KEEPALIVE, value);
    case SocketOption::Ipv6Only: return set(socket, IPPROTO_IPV6, IPV6_V6ONLY, value);
  }
  return false;
}

bool setKeepAliveTimes(QXSocket socket, int32_t idleSeconds, int32_t intervalSeconds) noexcept {
  return set(socket, IPPROTO_TCP, TCP_KEEPIDLE, std::clamp(idleSeconds, 1, INT16_MAX)) &&
         set(socket, IPPROTO_TCP, TCP_KEEPINTVL, std::clamp(intervalSeconds, 1, INT16_MAX));
}

bool beginConnect(QXSocket socket, const SocketAddress& address) noexcept {
  return connect(socket, pointerTo(address), sizeOf(address)) == 0 || errno == EINPROGRESS ||
         errno == EINTR;
}

bool finishConnect(QXSocket socket) noexcept {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  errno = error;
  return error == 0;
}

bool bindListener(QXSocket socket, const SocketAddress& address) noexcept {
  return set(socket, SOL_SOCKET, SO_REUSEADDR, 1) &&
         bind(socket, pointerTo(address), sizeOf(address)) == 0;
}

bool listenOn(QXSocket socket, int32_t backlog) noexcept { return listen(socket, backlog) == 0; }

void stopListening(QXSocket socket) noexcept { shutdown(socket, SHUT_RDWR); }

void stopSending(QXSocket socket) noexcept { shutdown(socket, SHUT_WR); }

QXSocket acceptConnection(QXSocket listener, SocketAddress& peer) noexcept {
  socklen_t size = sizeof peer;
  const QXSocket socket =
      uninterrupted([&] { return accept4(listener, pointerTo(peer), &size, SOCK_CLOEXEC); });
  if (socket < 0 && std::ranges::count(kLostConnectionErrors, errno) > 0) errno = EAGAIN;
  return socket;
}

bool isShortOfResources(int error) noexcept {
  constexpr int kNoBuffers = 10055;  // ENOBUFS, as lastSocketError() numbers it
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == kNoBuffers;
}

WaitResult waitFor(QXSocket socket, Readiness readiness, int32_t milliseconds) noexcept {
  pollfd request{socket, POLLIN, 0};
  if (readiness == Readiness::Writable) request.events = POLLOUT;
  const int count = poll(&request, 1, milliseconds);
  if (count < 0 && errno != EINTR) return WaitResult::Failed;
  return count > 0 ? WaitResult::Ready : WaitResult::NotReady;
}

bool prepareReceiving(QXSocket socket) noexcept {
  const int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The socket blocks, so a receive that may wait is its own wait: the time-out bounds it.
std::optional<size_t> receiveBytes(QXSocket socket, std::span<uint8_t> target, int32_t milliseconds,
                                   ReceiveTimeout& timeout) noexcept {
  int flags = MSG_DONTWAIT;
  if (milliseconds > 0) {
    if (milliseconds != timeout.milliseconds) {
      constexpr int32_t kMicrosecondsPerMillisecond = 1000;
      timeval limit{};
      limit.tv_sec = milliseconds / kMillisecondsPerSecond;
      limit.tv_usec = milliseconds % kMillisecondsPerSecond * kMicrosecondsPerMillisecond;
      if (!set(socket, SOL_SOCKET, SO_RCVTIMEO, limit)) return std::nullopt;
      timeout.milliseconds = milliseconds;
    }
    flags = MSG_WAITALL;
  }
  return countOf(uninterrupted([&] { return recv(socket, target.data(), target.size(), flags); }));
}

std::optional<size_t> sendBytes(QXSocket socket,
                                std::span<const std::span<const uint8_t>> pieces) noexcept {
  std::array<iovec, kMostSendPieces> vectors;
  std::ranges::transform(pieces, vectors.begin(), [](std::span<const uint8_t> piece) {
    return iovec{const_cast<uint8_t*>(piece.data()), piece.size()};
  });
  msghdr message{};
  message.msg_iov = vectors.data();
  message.msg_iovlen = pieces.size();
  return countOf(
      uninterrupted([&] { return sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT); }));
}

}  // namespace quexon::platform

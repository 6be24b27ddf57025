#include "platform/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/posix/retry.h"

namespace quexon::platform {
namespace {

static_assert(sizeof(SocketAddress) == sizeof(sockaddr_storage));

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

template <class SystemAddress>
SystemAddress as(const SocketAddress& address) {
  SystemAddress system;
  std::memcpy(&system, address.storage.data(), sizeof system);
  return system;
}

SocketAddress addressFrom(const void* system, size_t size) {
  SocketAddress address;
  std::memcpy(address.storage.data(), system, std::min(size, address.storage.size()));
  return address;
}

const sockaddr* pointerTo(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.storage.data());
}
sockaddr* pointerTo(SocketAddress& address) {
  return reinterpret_cast<sockaddr*>(address.storage.data());
}

socklen_t sizeOf(const SocketAddress& address) {
  return familyOf(address) == AddressFamily::Ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

int systemFamily(AddressFamily family) {
  if (family == AddressFamily::Any) return AF_UNSPEC;
  return family == AddressFamily::Ipv6 ? AF_INET6 : AF_INET;
}

std::string nameOf(const SocketAddress& address, int flags) {
  char name[NI_MAXHOST];
  const int error =
      getnameinfo(pointerTo(address), sizeOf(address), name, sizeof name, nullptr, 0, flags);
  return error == 0 ? name : "";
}

template <class Value>
bool set(QXSocket socket, int level, int name, Value value) {
  return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

template <class Query>
std::optional<SocketAddress> askAddress(Query query, QXSocket socket) {
  SocketAddress address;
  socklen_t size = sizeof address;
  if (query(socket, pointerTo(address), &size) != 0) return std::nullopt;
  return address;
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

int startSockets() noexcept { return 0; }
void stopSockets() noexcept {}

AddressFamily familyOf(const SocketAddress& address) noexcept {
  const sa_family_t family = as<sockaddr>(address).sa_family;
  if (family == AF_INET) return AddressFamily::Ipv4;
  return family == AF_INET6 ? AddressFamily::Ipv6 : AddressFamily::Any;
}

SocketAddress blankAddressLike(const SocketAddress& other) noexcept {
  sockaddr blank{};
  blank.sa_family = as<sockaddr>(other).sa_family;
  return addressFrom(&blank, sizeof blank);
}

SocketAddress unmapped(const SocketAddress& address) noexcept {
  const auto wide = as<sockaddr_in6>(address);
  if (wide.sin6_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&wide.sin6_addr)) return address;
  sockaddr_in narrow{};
  narrow.sin_family = AF_INET;
  narrow.sin_port = wide.sin6_port;
  narrow.sin_addr.s_addr = wide.sin6_addr.s6_addr32[3];
  return addressFrom(&narrow, sizeof narrow);
}

std::optional<Ipv4Endpoint> ipv4EndpointOf(const SocketAddress& address) noexcept {
  const auto system = as<sockaddr_in>(address);
  if (system.sin_family != AF_INET) return std::nullopt;
  return Ipv4Endpoint{ntohl(system.sin_addr.s_addr), ntohs(system.sin_port)};
}

Resolution resolve(const char* host, int32_t port, AddressFamily family) {
  // getaddrinfo would take the low 16 bits.
  if (port < 0 || port > UINT16_MAX) return {{}, gai_strerror(EAI_SERVICE)};
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_family = systemFamily(family);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host, std::to_string(port).c_str(), &hints, &found)) {
    return {{}, gai_strerror(error)};
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
  Resolution resolution;
  for (; found; found = found->ai_next) {
    resolution.addresses.push_back(addressFrom(found->ai_addr, found->ai_addrlen));
  }
  return resolution;
}

std::string numericAddress(const SocketAddress& address) { return nameOf(address, NI_NUMERICHOST); }

std::string hostNameOf(const SocketAddress& address) {
  // A name server that cannot be reached is a failure here, where one that knows no name is not.
  const std::string name = nameOf(address, NI_NOFQDN);
  return name.empty() ? numericAddress(address) : name;
}

std::string localHostName() {
  char name[NI_MAXHOST] = {};
  return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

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

QXSocket acceptConnection(QXSocket listener, SocketAddress& peer) noexcept {
  socklen_t size = sizeof peer;
  const QXSocket socket =
      uninterrupted([&] { return accept4(listener, pointerTo(peer), &size, SOCK_CLOEXEC); });
  if (socket < 0 && std::ranges::count(kLostConnectionErrors, errno) > 0) errno = EAGAIN;
  return socket;
}

std::optional<SocketAddress> localAddressOf(QXSocket socket) noexcept {
  return askAddress(getsockname, socket);
}

std::optional<SocketAddress> peerAddressOf(QXSocket socket) noexcept {
  return askAddress(getpeername, socket);
}

WaitResult waitFor(QXSocket socket, Readiness readiness, int32_t milliseconds) noexcept {
  pollfd request{socket, POLLIN, 0};
  if (readiness == Readiness::Writable) request.events = POLLOUT;
  const int count = poll(&request, 1, milliseconds);
  if (count < 0 && errno != EINTR) return WaitResult::Failed;
  return count > 0 ? WaitResult::Ready : WaitResult::NotReady;
}

std::optional<size_t> receiveBytes(QXSocket socket, std::span<uint8_t> target) noexcept {
  return countOf(uninterrupted([&] { return recv(socket, target.data(), target.size(), 0); }));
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
  return countOf(uninterrupted([&] { return sendmsg(socket, &message, MSG_NOSIGNAL); }));
}

}  // namespace quexon::platform

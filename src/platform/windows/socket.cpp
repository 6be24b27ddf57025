#include "platform/socket.h"

// winsock2.h comes before windows.h, and both before the headers that need their types.
#include <winsock2.h>

#include <windows.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace quexon::platform {
namespace {

static_assert(sizeof(SocketAddress) == sizeof(sockaddr_storage));

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
constexpr int kInProgress = WSAEWOULDBLOCK;

/// What accept reports of a connection that failed while it waited; the listener is sound.
constexpr int kLostConnectionErrors[] = {WSAECONNRESET,  WSAECONNABORTED, WSAENETDOWN,
                                         WSAENETUNREACH, WSAEHOSTUNREACH, WSAEHOSTDOWN};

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

int sizeOf(const SocketAddress& address) {
  return familyOf(address) == AddressFamily::Ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

int systemFamily(AddressFamily family) {
  if (family == AddressFamily::Any) return AF_UNSPEC;
  return family == AddressFamily::Ipv6 ? AF_INET6 : AF_INET;
}

/// The system's words for a failed look-up, from its own message table.
std::string describeLookupError(int error) {
  char text[256] = {};
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
      sizeof text, nullptr);
  std::string words(text, length);
  while (!words.empty() && (words.back() == ' ' || words.back() == '\r' || words.back() == '\n')) {
    words.pop_back();
  }
  return words.empty() ? "error #" + std::to_string(error) : words;
}

std::string nameOf(const SocketAddress& address, int flags) {
  char name[NI_MAXHOST];
  const int error =
      getnameinfo(pointerTo(address), sizeOf(address), name, sizeof name, nullptr, 0, flags);
  return error == 0 ? name : "";
}

template <class Value>
bool set(QXSocket socket, int level, int name, Value value) {
  return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

template <class Query>
std::optional<SocketAddress> askAddress(Query query, QXSocket socket) {
  SocketAddress address;
  int size = sizeof address.storage;
  if (query(socket, pointerTo(address), &size) != 0) return std::nullopt;
  return address;
}

}  // namespace

int lastSocketError() noexcept { return WSAGetLastError(); }

int startSockets() noexcept {
  WSADATA facts{};
  return WSAStartup(kWinsockVersion, &facts);
}

void stopSockets() noexcept { WSACleanup(); }

AddressFamily familyOf(const SocketAddress& address) noexcept {
  const auto family = as<sockaddr>(address).sa_family;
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
  constexpr size_t kMappedAt = 12;
  std::memcpy(&narrow.sin_addr, &wide.sin6_addr.s6_addr[kMappedAt], sizeof narrow.sin_addr);
  return addressFrom(&narrow, sizeof narrow);
}

std::optional<Ipv4Endpoint> ipv4EndpointOf(const SocketAddress& address) noexcept {
  const auto system = as<sockaddr_in>(address);
  if (system.sin_family != AF_INET) return std::nullopt;
  return Ipv4Endpoint{ntohl(system.sin_addr.s_addr), ntohs(system.sin_port)};
}

Resolution resolve(const char* host, int32_t port, AddressFamily family) {
  // getaddrinfo would take the low 16 bits.
  if (port < 0 || port > UINT16_MAX) return {{}, describeLookupError(WSATYPE_NOT_FOUND)};
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_family = systemFamily(family);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host, std::to_string(port).c_str(), &hints, &found)) {
    return {{}, describeLookupError(error)};
  }
  const std::unique_ptr<addrinfo, void(WSAAPI*)(addrinfo*)> owner(found, freeaddrinfo);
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
  times.keepalivetime =
      static_cast<ULONG>(std::clamp(idleSeconds, 1, INT16_MAX)) * kMillisecondsInSecond;
  times.keepaliveinterval =
      static_cast<ULONG>(std::clamp(intervalSeconds, 1, INT16_MAX)) * kMillisecondsInSecond;
  DWORD returned = 0;
  return WSAIoctl(socket, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &returned, nullptr,
                  nullptr) == 0;
}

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

QXSocket acceptConnection(QXSocket listener, SocketAddress& peer) noexcept {
  int size = sizeof peer.storage;
  const QXSocket socket = accept(listener, pointerTo(peer), &size);
  if (socket == INVALID_SOCKET && std::ranges::count(kLostConnectionErrors, WSAGetLastError())) {
    WSASetLastError(kWouldBlock);
  }
  return socket;
}

std::optional<SocketAddress> localAddressOf(QXSocket socket) noexcept {
  return askAddress(getsockname, socket);
}

std::optional<SocketAddress> peerAddressOf(QXSocket socket) noexcept {
  return askAddress(getpeername, socket);
}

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
  timeval limit{milliseconds / 1000, milliseconds % 1000 * kMicrosecondsInMillisecond};
  const bool isRead = readiness == Readiness::Readable;
  const int count = select(0, isRead ? &chosen : nullptr, isRead ? nullptr : &chosen, &failed,
                           milliseconds < 0 ? nullptr : &limit);
  if (count == SOCKET_ERROR) return WaitResult::Failed;
  return count > 0 ? WaitResult::Ready : WaitResult::NotReady;
}

std::optional<size_t> receiveBytes(QXSocket socket, std::span<uint8_t> target) noexcept {
  const int count = recv(socket, reinterpret_cast<char*>(target.data()),
                         static_cast<int>(std::min<size_t>(target.size(), INT_MAX)), 0);
  if (count == SOCKET_ERROR) return std::nullopt;
  return static_cast<size_t>(count);
}

std::optional<size_t> sendBytes(QXSocket socket,
                                std::span<const std::span<const uint8_t>> pieces) noexcept {
  // A piece too long for one call is the last of this one, so that nothing is sent out of order.
  std::array<WSABUF, kMostSendPieces> buffers;
  DWORD count = 0;
  for (const std::span<const uint8_t> piece : pieces) {
    const auto length = static_cast<ULONG>(std::min<size_t>(piece.size(), INT_MAX));
    buffers[count++] = WSABUF{length, reinterpret_cast<char*>(const_cast<uint8_t*>(piece.data()))};
    if (length < piece.size()) break;
  }
  DWORD sent = 0;
  if (WSASend(socket, buffers.data(), count, &sent, 0, nullptr, nullptr) != 0) {
    return std::nullopt;
  }
  return sent;
}

}  // namespace quexon::platform

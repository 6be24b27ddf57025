// Addresses and names: the part of the socket calls that is the same on every system.
#include <memory>

#include "platform/system_sockets.h"

namespace quexon::platform {
namespace {

std::string nameOf(const SocketAddress& address, int flags) {
  char name[NI_MAXHOST];
  const int error =
      getnameinfo(pointerTo(address), sizeOf(address), name, sizeof name, nullptr, 0, flags);
  return error == 0 ? name : "";
}

template <class Query>
std::optional<SocketAddress> askAddress(Query query, QXSocket socket) {
  SocketAddress address;
  SocketLength size = sizeof address.storage;
  if (query(socket, pointerTo(address), &size) != 0) return std::nullopt;
  return address;
}

void releaseLookup(addrinfo* found) { freeaddrinfo(found); }

}  // namespace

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
  constexpr size_t kMappedAt = 12;  // ::ffff:a.b.c.d has the IPv4 address in its last 4 bytes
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
  if (port < 0 || port > UINT16_MAX) return {{}, lookupFailure(EAI_SERVICE)};
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_family = systemFamily(family);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host, std::to_string(port).c_str(), &hints, &found)) {
    return {{}, lookupFailure(error)};
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, releaseLookup);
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

std::optional<SocketAddress> localAddressOf(QXSocket socket) noexcept {
  return askAddress(getsockname, socket);
}

std::optional<SocketAddress> peerAddressOf(QXSocket socket) noexcept {
  return askAddress(getpeername, socket);
}

}  // namespace quexon::platform

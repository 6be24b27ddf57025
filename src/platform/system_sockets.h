// What the two socket implementations share: the system's socket headers and the views of a
// SocketAddress as the system's address structs. Only the socket sources include this.
#pragma once

#ifdef _WIN32
// winsock2.h comes before windows.h, and both before the headers that need their types.
#include <winsock2.h>

#include <windows.h>

#include <mstcpip.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/socket.h"

namespace quexon::platform {

#ifdef _WIN32
using SocketLength = int;
#else
using SocketLength = socklen_t;
#endif

static_assert(sizeof(SocketAddress) == sizeof(sockaddr_storage));

template <class SystemAddress>
SystemAddress as(const SocketAddress& address) {
  SystemAddress system;
  std::memcpy(&system, address.storage.data(), sizeof system);
  return system;
}

inline SocketAddress addressFrom(const void* system, size_t size) {
  SocketAddress address;
  std::memcpy(address.storage.data(), system, std::min(size, address.storage.size()));
  return address;
}

inline const sockaddr* pointerTo(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.storage.data());
}
inline sockaddr* pointerTo(SocketAddress& address) {
  return reinterpret_cast<sockaddr*>(address.storage.data());
}

inline SocketLength sizeOf(const SocketAddress& address) {
  return familyOf(address) == AddressFamily::Ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

inline int systemFamily(AddressFamily family) {
  if (family == AddressFamily::Any) return AF_UNSPEC;
  return family == AddressFamily::Ipv6 ? AF_INET6 : AF_INET;
}

/// The system's words for a failed look-up (an error of getaddrinfo).
std::string lookupFailure(int error);

}  // namespace quexon::platform

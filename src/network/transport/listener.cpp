#include "network/transport/listener.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "network/transport/transport.h"

namespace quexon {
namespace {

using platform::AddressFamily;
using platform::SocketAddress;

constexpr char kStart[] = "TL_Start_Transport_Listener";
constexpr int32_t kDefaultPortArgument = -1;

struct ListenEntry {
  ~ListenEntry() {
    // Only when others wait on it: stopping would also reach a process that has inherited it.
    if (listener.use_count() > 1) listener->stop();
  }

  int32_t port = 0;
  bool isDefault = false;
  std::optional<String> address;
  std::shared_ptr<Listener> listener;  ///< null while the port could not be opened
};

/// Guarded by S.ListenPortListSemaphore.
using ListenEntries = CObList<ListenEntry>;
constinit LibraryState<ListenEntries> entries;

ListenEntries::iterator TL_Find_Listener(int32_t port, const char* address) {
  return std::ranges::find_if(*entries, [&](const ListenEntry& entry) {
    return entry.port == port && (!address || !entry.address || *entry.address == address);
  });
}

Socket bindTo(const SocketAddress& address, int32_t port, AddressFamily configured) {
  Socket socket(platform::openSocket(platform::familyOf(address)));
  if (!socket) {
    const SocketError error;
    QXlog_Function(kStart, QX_LOG_ERROR, "TCP Init failure on socket call");
    QXlog_Function(kStart, QX_LOG_ERROR, "WSAGetLastError: (%d)%s", error.code, error.text);
    return {};
  }
  const bool ipv6Only = configured == AddressFamily::Ipv6;
  if (platform::familyOf(address) == AddressFamily::Ipv6 &&
      !platform::setOption(socket.handle(), platform::SocketOption::Ipv6Only, ipv6Only)) {
    warnOfOption(kStart,
                 "Problem with IPV6_V6ONLY configuration option, defaulting:", "IPV6_V6ONLY",
                 ipv6Only);
  }
  if (platform::bindListener(socket.handle(), address)) return socket;

  const SocketError error;
  QXlog_Function(kStart, QX_LOG_ERROR, "Failure binding listen port");
  if (error.code == platform::kAddressInUse) {
    QXlog_Function(kStart, QX_LOG_ERROR, "Port %d already in use", port);
  } else {
    QXlog_Function(kStart, QX_LOG_ERROR, "winsock bind error: (%d) WSAGetLastError: (%d)%s", -1,
                   error.code, error.text);
  }
  return {};
}

Socket bindToAny(const char* host, int32_t port) {
  const AddressFamily family = configuredFamily();
  auto [addresses, failure] = platform::resolve(host, port, family);
  if (addresses.empty()) {
    QXlog_Function(kStart, QX_LOG_ERROR, "Cannot obtain %s addrinfo for port %d: %s",
                   configString(IP_TYPE).c_str(), port, failure.c_str());
  }
  // An IPv6 socket takes IPv4 connections as well.
  std::stable_partition(addresses.begin(), addresses.end(), [](const SocketAddress& address) {
    return platform::familyOf(address) == AddressFamily::Ipv6;
  });
  for (const SocketAddress& address : addresses) {
    if (&address != addresses.data()) {
      QXlog_Function(kStart, QX_LOG_ERROR,
                     "Bind attempt failed, trying another address for port %d", port);
    }
    if (Socket socket = bindTo(address, port, family)) return socket;
  }
  return {};
}

std::shared_ptr<Listener> TL_Start_Transport_Listener(const char* address, int32_t port) {
  // With no descriptor left the log could not be opened to tell of it.
  QXI_OpenLogFileEarly();
  Socket socket = bindToAny(address, port);
  if (!socket) return nullptr;
  SetSocketOptions(socket.handle(), KeepAlive::Never);
  // Non-blocking, because a connection that made it ready may be gone by the time it is accepted.
  if (!platform::setNonBlocking(socket.handle()) ||
      !platform::listenOn(socket.handle(), configInt(MAX_PENDING_CONNECTIONS))) {
    const SocketError error;
    QXlog_Function(kStart, QX_LOG_ERROR, "TCP listen error: (%d)%s", error.code, error.text);
    return nullptr;
  }
  return makeShared<Listener>(std::move(socket));
}

void dropFormerDefault(int32_t defaultPort) {
  const auto former = std::ranges::find_if(*entries, &ListenEntry::isDefault);
  if (former == entries->end() || former->port == defaultPort) return;
  QXlog_Function(
      "TL_Get_Listener", QX_LOG_INFO,
      "Default listen port configuration has changed.  Stopping listening on port %d and "
      "starting listening on %d",
      former->port, defaultPort);
  entries->erase(former);
}

QXStatus WaitForConnection(int32_t timeout, Result<ListenPoint> point, QXSocket* socket) {
  if (!point) return point.status();
  if (!socket) return QX_ERR_NULL_PARAMETER;
  const std::shared_ptr<Listener> listener = TL_Get_Listener(*point);
  if (!listener) return QX_ERR_SYSTEM;

  const StopFlag never{false};
  TCPObj connection(never);
  const TlStatus status = connection.TL_Wait_For_Connection(*listener, Deadline(timeout));
  if (status == TlStatus::TimedOut) return QX_ERR_TIMED_OUT;
  if (status != TlStatus::Ok) {
    QXlog(QX_LOG_ERROR, "Error on TL_Wait_For_Connection call");
    return QX_ERR_ABORTED_IN_NEGOTIATION;
  }
  *socket = connection.releaseSocket();
  return QX_OK;
}

}  // namespace

Result<ListenPoint> ListenPoint::onPort(int32_t port) {
  if (port < 1 || port > kHighestPort) return QX_ERR_PORT_NUMBER;
  return ListenPoint{port};
}

Result<ListenPoint> ListenPoint::onAddress(int32_t port, const char* address) {
  if (!address && port == kDefaultPortArgument) return ListenPoint{};
  QX_RETURN_IF_ERROR(onPort(port).status());
  return ListenPoint{port, address};
}

std::shared_ptr<Listener> TL_Get_Listener(const ListenPoint& point) {
  startWinSocket();
  const Lock lock(S.ListenPortListSemaphore);
  const int32_t port = point.port.value_or(configInt(TCPIP_LISTEN_PORT));
  if (!point.port) dropFormerDefault(port);

  auto entry = TL_Find_Listener(port, point.address);
  if (entry == entries->end()) entry = entries->emplace(entry);
  entry->port = port;
  entry->isDefault |= !point.port;
  if (!entry->listener) {
    entry->address = point.address ? std::optional<String>(point.address) : std::nullopt;
    entry->listener = TL_Start_Transport_Listener(point.address, port);
  }
  return entry->listener;
}

void closeAllListeners() noexcept {
  const Lock lock(S.ListenPortListSemaphore);
  if (ListenEntries* all = entries.ifBuilt()) all->clear();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Wait_For_Connection(int32_t timeout, QXSocket* socket) {
  return exported([&] { return WaitForConnection(timeout, ListenPoint{}, socket); });
}

QXStatus QX_CALL QX_Wait_For_Connection_On_Port(int32_t timeout, int32_t port, QXSocket* socket) {
  return exported([&] { return WaitForConnection(timeout, ListenPoint::onPort(port), socket); });
}

QXStatus QX_CALL QX_Wait_For_Connection_On_Address(int32_t timeout, int32_t port,
                                                   const char* localAddress, QXSocket* socket) {
  return exported([&] {
    return WaitForConnection(timeout, ListenPoint::onAddress(port, localAddress), socket);
  });
}

QXStatus QX_CALL QX_Get_Listen_Socket(QXSocket* socket) {
  return exported([&] {
    if (!socket) return QX_ERR_NULL_PARAMETER;
    const std::shared_ptr<Listener> listener = TL_Get_Listener({});
    if (!listener) return QX_ERR_SYSTEM;
    *socket = listener->socket();
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_Listen_Socket_For_Port(int32_t port, QXSocket* socket) {
  return exported([&] {
    if (!socket) return QX_ERR_NULL_PARAMETER;
    const Lock lock(S.ListenPortListSemaphore);
    const auto entry = TL_Find_Listener(port, nullptr);
    if (entry == entries->end() || !entry->listener) return QX_ERR_PORT_NUMBER;
    *socket = entry->listener->socket();
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Close_Listen_Port(int32_t port) {
  return QX_Close_Listen_Port_On_Address(port, nullptr);
}

QXStatus QX_CALL QX_Close_Listen_Port_On_Address(int32_t port, const char* localAddress) {
  return exported([&] {
    const Lock lock(S.ListenPortListSemaphore);
    const auto entry = TL_Find_Listener(port, localAddress);
    if (entry == entries->end()) return QX_ERR_PORT_NUMBER;
    entries->erase(entry);
    return QX_OK;
  });
}

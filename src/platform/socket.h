// TCP sockets. After a failure, lastSocketError() tells why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quexon/transport.h"

namespace quexon::platform {

/// Errors have the numbers of Windows Sockets; an errno value that has none there stands for
/// itself.
inline constexpr int kFirstSocketError = 10000;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kConnectionReset = 10054;

int lastSocketError() noexcept;

/// Starts the system's socket library, where it has one. Answers 0 or the error.
int startSockets() noexcept;
void stopSockets() noexcept;

enum class AddressFamily : uint8_t { Any, Ipv4, Ipv6 };

/// A struct sockaddr_storage.
struct SocketAddress {
  alignas(8) std::array<uint8_t, 128> storage{};
};

AddressFamily familyOf(const SocketAddress& address) noexcept;

/// All zero but for the family of the other address.
SocketAddress blankAddressLike(const SocketAddress& other) noexcept;

/// An IPv4 address that is written as an IPv6 one in its own form; any other as it is.
SocketAddress unmapped(const SocketAddress& address) noexcept;

/// In host byte order.
struct Ipv4Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  friend bool operator==(Ipv4Endpoint, Ipv4Endpoint) = default;
};

std::optional<Ipv4Endpoint> ipv4EndpointOf(const SocketAddress& address) noexcept;

struct Resolution {
  std::vector<SocketAddress> addresses;
  std::string failure;  ///< the system's words, when there are no addresses
};

/// The addresses of a host; for a null host, those that listen on every interface.
Resolution resolve(const char* host, int32_t port, AddressFamily family);

/// Each is empty when it cannot be had. A host without a name is known by its numeric address.
std::string numericAddress(const SocketAddress& address);
std::string hostNameOf(const SocketAddress& address);
std::string localHostName();

/// Not inherited by child processes; QX_INVALID_SOCKET on failure.
QXSocket openSocket(AddressFamily family) noexcept;
bool closeSocket(QXSocket socket) noexcept;
bool setNonBlocking(QXSocket socket) noexcept;

enum class SocketOption : uint8_t {
  NoDelay,
  ResetOnClose,  ///< SO_LINGER with no time
  SendBufferSize,
  ReceiveBufferSize,
  KeepAlive,
  Ipv6Only,
};

bool setOption(QXSocket socket, SocketOption option, int32_t value) noexcept;
bool setKeepAliveTimes(QXSocket socket, int32_t idleSeconds, int32_t intervalSeconds) noexcept;

/// Begins to connect a non-blocking socket. Once waitFor finds it writable, finishConnect has the
/// outcome.
bool beginConnect(QXSocket socket, const SocketAddress& address) noexcept;
bool finishConnect(QXSocket socket) noexcept;

/// Succeeds while old connections of the port linger, but not beside another listener.
bool bindListener(QXSocket socket, const SocketAddress& address) noexcept;
bool listenOn(QXSocket socket, int32_t backlog) noexcept;

/// Frees the port of a listening socket that cannot be closed yet, where the system can.
void stopListening(QXSocket socket) noexcept;

/// Sends the end of the stream after what has been sent; the socket may still receive.
void stopSending(QXSocket socket) noexcept;

/// Fails with kWouldBlock when no connection is there, or no longer.
QXSocket acceptConnection(QXSocket listener, SocketAddress& peer) noexcept;

/// Whether an accept failed for want of descriptors, buffers or memory: the connection stays in
/// the backlog and the listener is sound.
bool isShortOfResources(int error) noexcept;

std::optional<SocketAddress> localAddressOf(QXSocket socket) noexcept;
std::optional<SocketAddress> peerAddressOf(QXSocket socket) noexcept;

enum class Readiness : uint8_t { Readable, Writable };
enum class WaitResult : uint8_t { Ready, NotReady, Failed };

/// A socket that has failed or was closed by the peer is ready. A signal ends the wait early.
WaitResult waitFor(QXSocket socket, Readiness readiness, int32_t milliseconds) noexcept;

/// Readies a connected socket for receiveBytes. On POSIX it then blocks, and its receives wait no
/// longer than they are told; on Windows it stays non-blocking, and a receive waits by itself.
bool prepareReceiving(QXSocket socket) noexcept;

/// The receive time-out that a socket was given last, so that it is given anew only when it
/// changes.
struct ReceiveTimeout {
  int32_t milliseconds = -1;  ///< -1 while not known
};

/// Receives what has come, up to the size of the target. With a wait of some milliseconds it waits
/// so long at most for enough to fill the target, and then takes what has come; with 0 it does not
/// wait. Fails with kWouldBlock when nothing came; 0 when the peer has closed. The socket is one
/// that prepareReceiving has readied.
std::optional<size_t> receiveBytes(QXSocket socket, std::span<uint8_t> target, int32_t milliseconds,
                                   ReceiveTimeout& timeout) noexcept;

inline constexpr size_t kMostSendPieces = 96;

/// Sends a beginning of the pieces, of which there are at most kMostSendPieces, and answers its
/// length. It neither waits nor raises a signal: it fails with kWouldBlock when there is no room.
std::optional<size_t> sendBytes(QXSocket socket,
                                std::span<const std::span<const uint8_t>> pieces) noexcept;

}  // namespace quexon::platform

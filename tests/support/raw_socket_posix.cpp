/*
 * Wraps blocking IPv4 loopback sockets in an owner that can be moved but not copied. Connecting,
 * listening and accepting all go through the private constructor, which sets the timeouts and
 * TCP_NODELAY. The destructor closes the descriptor unless release() has given it away. receivePdu
 * builds on receive: it reads the header first and then as many bytes as the header states.
 */
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/network_test.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

sockaddr_in loopback(int32_t port) {
  return {AF_INET, htons(static_cast<uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
}

// Close-on-exec keeps the socket out of programs started by PeerProcess, which could otherwise
// hold the connection open after our close.
int newSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

}  // namespace

// A failed socket or accept call passes -1; the options then have no effect and isOpen() is false.
RawSocket::RawSocket(int descriptor) : descriptor_(descriptor) {
  const timeval patience{kPatience, 0};
  const int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawSocket::~RawSocket() {
  if (isOpen()) close(descriptor_);
}

RawSocket RawSocket::connectTo(int32_t port, int window) {
  RawSocket raw(newSocket());
  if (window > 0) setsockopt(raw.descriptor_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  const sockaddr_in address = loopback(port);
  const int result =
      connect(raw.descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The operands of a conditional are not moved implicitly, hence std::move. After a refusal, raw
  // closes its socket as it goes.
  return result == 0 ? std::move(raw) : RawSocket();
}

RawSocket RawSocket::listener() {
  RawSocket raw(newSocket());
  // Port 0 lets the system choose; localPort() then tells which port it took.
  const sockaddr_in address = loopback(0);
  EXPECT_EQ(bind(raw.descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(raw.descriptor_, SOMAXCONN), 0);
  return raw;
}

int32_t RawSocket::localPort() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

RawSocket RawSocket::accept() const {
  return RawSocket(accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC));
}

void RawSocket::send(const std::string& bytes) const {
  ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void RawSocket::finishSending() const { shutdown(descriptor_, SHUT_WR); }

std::string RawSocket::receive(size_t count) const {
  std::string bytes(count, '\0');
  // MSG_WAITALL waits for the full count. A timeout or error gives -1, which the resize turns into
  // an empty string.
  const ssize_t received = count > 0 ? recv(descriptor_, bytes.data(), count, MSG_WAITALL) : 0;
  bytes.resize(std::max<ssize_t>(received, 0));
  return bytes;
}

std::string RawSocket::receivePdu() const {
  constexpr size_t kHeaderSize = 6;
  const std::string header = receive(kHeaderSize);
  if (header.size() < kHeaderSize) return header;
  size_t length = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended. 00 00 01 04 gives 260.
  for (const char byte : header.substr(2)) length = length << 8 | static_cast<uint8_t>(byte);
  return header + receive(length);
}

// The count includes the descriptor that the directory iterator itself holds, so it suits
// comparing two calls.
size_t openDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

}  // namespace quexon::test

// Blocking loopback sockets, for tests that play the peer byte by byte. POSIX only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quexon::test {

/// No call waits longer than kPatience.
class RawSocket {
 public:
  /// Not open when the connection is refused. A receive buffer of `window` bytes, when given, is
  /// set before the connection, so that the peer can send little that is not read.
  static RawSocket connectTo(int32_t port, int window = 0);

  /// Listens on a port that the system chooses.
  static RawSocket listener();

  RawSocket() = default;
  RawSocket(RawSocket&& other) noexcept : descriptor_(other.release()) {}
  RawSocket& operator=(RawSocket&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~RawSocket();

  bool isOpen() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }
  int32_t localPort() const;
  RawSocket accept() const;

  void send(const std::string& bytes) const;

  /// The other side then sees the end of the stream, and so need not wait for our close.
  void finishSending() const;

  /// Shorter when the connection ends first.
  std::string receive(size_t count) const;

  /// With its header; empty when the connection has ended.
  std::string receivePdu() const;

 private:
  explicit RawSocket(int descriptor);

  int descriptor_ = -1;
};

/// The number of open file descriptors of this process.
size_t openDescriptors();

}  // namespace quexon::test

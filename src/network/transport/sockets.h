// What connections and listeners share: ownership, options, waits and error texts of sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/socket.h"

namespace quexon {

inline constexpr int32_t kHighestPort = 65535;

/// Starts the socket library at its first use after initialization or reset, which end it.
void startWinSocket();

/// Closes its socket, unless that is only borrowed.
class Socket {
 public:
  enum class Ownership : bool { Borrowed, Owned };

  Socket() = default;
  explicit Socket(QXSocket handle, Ownership ownership = Ownership::Owned)
      : handle_(handle), ownership_(ownership) {}
  Socket(Socket&& other) noexcept : ownership_(other.ownership_) { handle_ = other.release(); }
  Socket& operator=(Socket&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(ownership_, other.ownership_);
    return *this;
  }
  ~Socket();

  explicit operator bool() const { return handle_ != QX_INVALID_SOCKET; }
  QXSocket handle() const { return handle_; }
  QXSocket release() { return std::exchange(handle_, QX_INVALID_SOCKET); }

 private:
  QXSocket handle_ = QX_INVALID_SOCKET;
  Ownership ownership_ = Ownership::Owned;
};

/// The error of this thread's last socket call, as log lines show it.
struct SocketError {
  SocketError();
  const int code;
  char text[96];
};

/// IP_TYPE.
platform::AddressFamily configuredFamily();

enum class KeepAlive : bool { Never, IfConfigured };

/// Applies the TCPIP_ settings. Failures are only logged.
void SetSocketOptions(QXSocket socket, KeepAlive keepAlive);

/// The two warnings for an option that could not be set.
void warnOfOption(const char* function, const char* problem, const char* option, int32_t value);

/// The clock of every deadline, in milliseconds: the system's steady clock, unless a fuzz target
/// has put its own in place (null puts the system's back).
using DeadlineClock = int64_t (*)();
void setDeadlineClock(DeadlineClock clock) noexcept;

class Deadline {
 public:
  /// With 0 seconds a wait looks once; with fewer it has no end.
  explicit Deadline(int32_t seconds);

  /// Not below 0.
  int64_t millisecondsLeft() const;

  /// Whole seconds, rounded up; -1 for a deadline without end.
  int32_t secondsLeft() const;

  /// Moves the end later. A deadline without end keeps none.
  void extend(int64_t milliseconds);

 private:
  int64_t end_;
};

/// The one that ends first.
inline Deadline earlier(const Deadline& one, const Deadline& other) {
  return one.millisecondsLeft() <= other.millisecondsLeft() ? one : other;
}

/// Another thread sets it to end a wait, which notices within a fraction of a second.
using StopFlag = std::atomic<bool>;

/// A wait looks at its stop flag at least this often.
inline constexpr int32_t kWaitSliceMilliseconds = 200;

/// NotReady when the deadline has passed or the flag is set.
platform::WaitResult waitForSocket(QXSocket socket, platform::Readiness readiness,
                                   Deadline deadline, const StopFlag& stop);

}  // namespace quexon

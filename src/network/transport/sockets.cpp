#include "network/transport/sockets.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <limits>

#include "foundation/error_text.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace quexon {
namespace {

using platform::SocketOption;

constexpr char kSetOptions[] = "SetSocketOptions";

const char* startFailureText(int error) {
  constexpr std::pair<int, const char*> kTexts[] = {
      {10091, "Network subsystem is not ready for network communication"},
      {10092, "WinSocket DLL does not support version 2.2"},
      {10067, "WinSocket task limitation reached"},
  };
  for (const auto& [code, text] : kTexts) {
    if (code == error) return text;
  }
  return "Unable to find usable WinSocket DLL";
}

struct SocketLibrary {
  SocketLibrary() {
    if (error == 0) return;
    QXlog_Function("startWinSocket", QX_LOG_ERROR, "(%d): %s", error, startFailureText(error));
  }
  ~SocketLibrary() {
    if (error == 0) platform::stopSockets();
  }
  const int error = platform::startSockets();
};

constinit LibraryState<SocketLibrary> socketLibrary;

/// Sets an option or warns of its failure.
bool trySet(QXSocket socket, SocketOption option, int32_t value, const char* problem,
            const char* name) {
  if (platform::setOption(socket, option, value)) return true;
  warnOfOption(kSetOptions, problem, name, value);
  return false;
}

void disableNagle(QXSocket socket) {
  if (platform::setOption(socket, SocketOption::NoDelay, 1)) {
    QXlog_Function(kSetOptions, QX_LOG_INFO, "Nagle algorithm disabled.");
    return;
  }
  const SocketError error;
  QXlog_Function(kSetOptions, QX_LOG_WARNING, "Unable to disable the TCP Nagle algorithm.");
  QXlog_Function(kSetOptions, QX_LOG_WARNING,
                 "TCP init error (setsockopt(TCP_NODELAY call to value %d): (%d) %s", 1, error.code,
                 error.text);
}

void enableKeepAlive(QXSocket socket) {
  if (!trySet(socket, SocketOption::KeepAlive, 1, "Unable to enable TCP Keep-Alive mechanism.",
              "SO_KEEPALIVE")) {
    return;
  }
  const int32_t idle = configInt(TCPIP_KEEP_ALIVE_TIME);
  const int32_t interval = configInt(TCPIP_KEEP_ALIVE_INTERVAL);
  if (!platform::setKeepAliveTimes(socket, idle, interval)) {
    const SocketError error;
    QXlog_Function(kSetOptions, QX_LOG_WARNING,
                   "TCP init error (setsockopt(SIO_KEEPALIVE_VALS) call to values %" PRId64
                   " %" PRId64 "): (%d) %s",
                   idle * platform::kMillisecondsPerSecond,
                   interval * platform::kMillisecondsPerSecond, error.code, error.text);
  }
  QXlog_Function(kSetOptions, QX_LOG_INFO, "TCP Keep-Alive mechanism enabled.");
}

}  // namespace

void startWinSocket() { socketLibrary.get(); }

Socket::~Socket() {
  if (!*this || ownership_ == Ownership::Borrowed || platform::closeSocket(handle_)) return;
  const SocketError error;
  QXlog_Function("TL_Close_Transport", QX_LOG_ERROR, "closesocket failed: errno=%d (%s)",
                 error.code, error.text);
}

SocketError::SocketError() : code(platform::lastSocketError()) {
  const bool isErrno = code > 0 && code < platform::kFirstSocketError;
  QXI_StrCopy(text, isErrno ? platform::describeError(code, text) : QXI_SysErrorText(code).c_str());
}

platform::AddressFamily configuredFamily() {
  const ConfigTexts texts;
  const std::string_view type = texts[IP_TYPE];
  if (type == "IPV4") return platform::AddressFamily::Ipv4;
  return type == "IPV6" ? platform::AddressFamily::Ipv6 : platform::AddressFamily::Any;
}

void warnOfOption(const char* function, const char* problem, const char* option, int32_t value) {
  const SocketError error;
  QXlog_Function(function, QX_LOG_WARNING, "%s", problem);
  QXlog_Function(function, QX_LOG_WARNING,
                 "TCP init error (setsockopt(%s) call to value %d): (%d) %s", option, value,
                 error.code, error.text);
}

void SetSocketOptions(QXSocket socket, KeepAlive keepAlive) {
  if (configBool(TCPIP_DISABLE_NAGLE)) disableNagle(socket);
  if (!platform::setOption(socket, SocketOption::ResetOnClose,
                           configBool(HARD_CLOSE_TCP_IP_CONNECTION))) {
    const SocketError error;
    QXlog_Function(kSetOptions, QX_LOG_ERROR, "Init error setting SO_LINGER: (%d)%s", error.code,
                   error.text);
  }
  if (const int32_t size = configInt(TCPIP_SEND_BUFFER_SIZE); size > 0) {
    trySet(socket, SocketOption::SendBufferSize, size,
           "Problem with TCPIP_SEND_BUFFER_SIZE configuration option, defaulting:", "SO_SNDBUF");
  }
  if (const int32_t size = configInt(TCPIP_RECEIVE_BUFFER_SIZE); size > 0) {
    trySet(socket, SocketOption::ReceiveBufferSize, size,
           "Problem with TCPIP_RECEIVE_BUFFER_SIZE configuration option, defaulting:", "SO_RCVBUF");
  }
  if (keepAlive == KeepAlive::IfConfigured && configBool(TCPIP_KEEP_ALIVE)) enableKeepAlive(socket);
}

namespace {

std::atomic<DeadlineClock> deadlineClock{nullptr};

int64_t now() {
  const DeadlineClock clock = deadlineClock.load(std::memory_order_relaxed);
  return clock ? clock() : platform::steadyMilliseconds();
}

}  // namespace

void setDeadlineClock(DeadlineClock clock) noexcept { deadlineClock = clock; }

Deadline::Deadline(int32_t seconds)
    : end_(seconds < 0 ? std::numeric_limits<int64_t>::max()
                       : now() + seconds * platform::kMillisecondsPerSecond) {}

int64_t Deadline::millisecondsLeft() const { return std::max<int64_t>(end_ - now(), 0); }

int32_t Deadline::secondsLeft() const {
  if (end_ == std::numeric_limits<int64_t>::max()) return -1;
  const int64_t left = millisecondsLeft() + platform::kMillisecondsPerSecond - 1;
  return static_cast<int32_t>(
      std::min<int64_t>(left / platform::kMillisecondsPerSecond, INT32_MAX));
}

void Deadline::extend(int64_t milliseconds) {
  end_ = end_ > std::numeric_limits<int64_t>::max() - milliseconds
             ? std::numeric_limits<int64_t>::max()
             : end_ + milliseconds;
}

platform::WaitResult waitForSocket(QXSocket socket, platform::Readiness readiness,
                                   Deadline deadline, const StopFlag& stop) {
  while (!stop) {
    const int64_t slice = std::min<int64_t>(deadline.millisecondsLeft(), kWaitSliceMilliseconds);
    const auto result = platform::waitFor(socket, readiness, static_cast<int32_t>(slice));
    if (result != platform::WaitResult::NotReady || slice == 0) return result;
  }
  return platform::WaitResult::NotReady;
}

}  // namespace quexon

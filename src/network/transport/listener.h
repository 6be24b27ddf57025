// The listening sockets of the process.
#pragma once

#include <memory>
#include <optional>

#include "foundation/result.h"
#include "network/transport/sockets.h"

namespace quexon {

/// Shared with the threads that wait on it, so that its descriptor is not reused under them.
class Listener {
 public:
  explicit Listener(Socket socket) : socket_(std::move(socket)) {}

  QXSocket socket() const { return socket_.handle(); }
  const StopFlag& stopped() const { return stopped_; }

  /// Frees the port and ends the waits.
  void stop() {
    stopped_ = true;
    platform::stopListening(socket());
  }

  /// A run of accepts that fail for want of resources is logged once: these answer whether a run
  /// begins, and end it.
  bool beginShortage() const { return !short_.exchange(true); }
  void endShortage() const { short_ = false; }

 private:
  Socket socket_;
  StopFlag stopped_{false};
  mutable std::atomic<bool> short_{false};
};

/// Where to listen.
struct ListenPoint {
  std::optional<int32_t> port;    ///< none: TCPIP_LISTEN_PORT, followed when it changes
  const char* address = nullptr;  ///< null: every local address

  /// These check the arguments of the "On_Port" and "On_Address" calls: QX_ERR_PORT_NUMBER.
  static Result<ListenPoint> onPort(int32_t port);
  static Result<ListenPoint> onAddress(int32_t port, const char* address);
};

/// The listener there, started if need be; null when that fails (logged).
std::shared_ptr<Listener> TL_Get_Listener(const ListenPoint& point);

/// For reset and release.
void closeAllListeners() noexcept;

}  // namespace quexon

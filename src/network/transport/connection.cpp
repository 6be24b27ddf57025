// Making and ending connections.

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/log/log.h"
#include "network/transport/listener.h"
#include "network/transport/transport.h"

namespace quexon {
namespace {

using platform::Readiness;
using platform::SocketAddress;
using platform::WaitResult;

constexpr int32_t kDefaultConnectTimeout = 15;
constexpr char kConnectStep[] = "TL_conAddrInfo";
constexpr char kWait[] = "TL_Wait_For_Connection";
constexpr int64_t kShortagePauseMilliseconds = 100;

TlStatus connectRefused(const char* host) {
  const SocketError error;
  QXlog_Function(kConnectStep, QX_LOG_ERROR,
                 "TCP init connection error (first connect call, remote system \"%s\" may not be "
                 "operational): (%d)%s",
                 host, error.code, error.text);
  return TlStatus::ConnectFailed;
}

}  // namespace

QXStatus checkSecureFunctions(const SecureSocketFunctions* functions) {
  if (!functions) return QX_ERR_NULL_PARAMETER;
  const bool whole = functions->start && functions->read && functions->write && functions->close;
  return whole ? QX_OK : QX_VALUE_IS_NULL;
}

String TL_Get_Local_Host_Name() {
  startWinSocket();
  const std::string name = platform::localHostName();
  return String(name.empty() ? "localhost" : name);
}

TCPObj::TCPObj(const StopFlag& abortRequested) : abortRequested_(abortRequested) {
  startWinSocket();
}

TCPObj::~TCPObj() {
  if (!socket_) return;
  capture_.noteClosed();
  if (secure_) secure_->close(secureChannel_, secureContext_);
  if (!configBool(HARD_CLOSE_TCP_IP_CONNECTION)) resetUnlessDrained();
}

/// A peer that takes no more data would keep an orderly close waiting in the system.
void TCPObj::resetUnlessDrained() {
  if (waitForSocket(socket(), Readiness::Writable, Deadline(1), StopFlag()) !=
          WaitResult::NotReady ||
      platform::setOption(socket(), platform::SocketOption::ResetOnClose, 1)) {
    return;
  }
  const SocketError error;
  QXlog_Function("TL_Close_Transport", QX_LOG_WARNING,
                 "Set linger option on socket to force reset failed: (%d)%s", error.code,
                 error.text);
}

TlStatus TCPObj::TL_Connect(const char* host, int32_t port, std::optional<QXSocket> given,
                            SecureTransport secure) {
  isRequester_ = true;
  const auto [addresses, failure] = platform::resolve(host, port, configuredFamily());
  if (addresses.empty()) {
    QXlog_Function("TL_Connect", QX_LOG_ERROR, "Cannot resolve %s address %s: %s",
                   configString(IP_TYPE).c_str(), host, failure.c_str());
    return TlStatus::UnknownHost;
  }
  auto address = addresses.begin();
  for (;;) {
    const TlStatus status = TL_conAddrInfo(host, *address, given);
    if (status == TlStatus::Ok) break;
    socket_ = Socket();
    if (given || abortRequested_ || ++address == addresses.end()) return status;
    QXlog_Function("TL_Connect", QX_LOG_ERROR,
                   "Connection attempt failed, trying another address for %s", host);
  }
  SetSocketOptions(socket(), KeepAlive::IfConfigured);
  noteEstablished(given ? platform::peerAddressOf(*given).value_or(*address) : *address);
  return startSecure(secure) ? TlStatus::Ok : TlStatus::ConnectFailed;
}

TlStatus TCPObj::TL_conAddrInfo(const char* host, const SocketAddress& address,
                                std::optional<QXSocket> given) {
  socket_ = Socket(given ? *given : platform::openSocket(platform::familyOf(address)));
  if (!socket_ && !given) return connectRefused(host);
  if (!platform::setNonBlocking(socket())) {
    QXlog_Function("TL_Set_Nonblocking_Mode", QX_LOG_ERROR,
                   "ioctlsocket FIONBIO call failed, errno [%d]", SocketError().code);
    return TlStatus::Broken;
  }
  if (!given && !platform::beginConnect(socket(), address)) return connectRefused(host);

  const int32_t timeout = configInt(CONNECT_TIMEOUT);
  const WaitResult result =
      waitForSocket(socket(), Readiness::Writable,
                    Deadline(timeout < 1 ? kDefaultConnectTimeout : timeout), abortRequested_);
  if (result == WaitResult::Ready) {
    return platform::finishConnect(socket()) ? TlStatus::Ok : connectRefused(host);
  }
  if (result == WaitResult::NotReady) {
    QXlog_Function(kConnectStep, QX_LOG_ERROR,
                   "TCP connection timeout.  Remote system \"%s\" may not be operational.", host);
    return TlStatus::ConnectFailed;
  }
  const SocketError error;
  QXlog_Function(kConnectStep, QX_LOG_ERROR, "TCP connection select error: (%d)%s", error.code,
                 error.text);
  return TlStatus::Broken;
}

TlStatus TCPObj::TL_Wait_For_Connection(const Listener& listener, Deadline deadline) {
  for (;;) {
    const WaitResult result =
        waitForSocket(listener.socket(), Readiness::Readable, deadline, listener.stopped());
    if (listener.stopped()) return TlStatus::Broken;
    if (result == WaitResult::NotReady) return TlStatus::TimedOut;
    if (result == WaitResult::Failed) {
      const SocketError error;
      QXlog_Function(kWait, QX_LOG_ERROR, "wait connection failed: (%d)%s", error.code, error.text);
      return TlStatus::TimedOut;
    }
    SocketAddress peer;
    socket_ = Socket(platform::acceptConnection(listener.socket(), peer));
    if (socket_) {
      listener.endShortage();
      return finishAccepting(peer);
    }
    // Otherwise another thread was quicker, or the peer has gone already.
    const SocketError error;
    if (error.code == platform::kWouldBlock) continue;
    if (!platform::isShortOfResources(error.code)) {
      QXlog_Function(kWait, QX_LOG_ERROR, "accept error: (%d)%s", error.code, error.text);
      return TlStatus::Broken;
    }
    if (listener.beginShortage()) {
      QXlog_Function(kWait, QX_LOG_ERROR, "accept error: (%d)%s", error.code, error.text);
    }
    if (!awaitResources(listener, deadline)) return TlStatus::TimedOut;
  }
}

/// The connection stays in the backlog while the process has no descriptor, buffer or memory for
/// it; the listener stays readable, so the wait for them is a pause.
bool TCPObj::awaitResources(const Listener& listener, Deadline deadline) {
  const int64_t pause = std::min<int64_t>(deadline.millisecondsLeft(), kShortagePauseMilliseconds);
  if (pause == 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  return !listener.stopped();
}

TlStatus TCPObj::adoptConnection(QXSocket socket) {
  const std::optional<SocketAddress> peer = platform::peerAddressOf(socket);
  if (!peer) {
    QXlog_Function(kWait, QX_LOG_ERROR, "Error on getpeername call");
    return TlStatus::TimedOut;
  }
  socket_ = Socket(socket, Socket::Ownership::Borrowed);
  return finishAccepting(*peer);
}

TlStatus TCPObj::finishAccepting(const SocketAddress& peer) {
  if (!platform::setNonBlocking(socket())) {
    QXlog_Function(kWait, QX_LOG_ERROR, "ioctlsocket FIONBIO call failed");
    return TlStatus::Broken;
  }
  SetSocketOptions(socket(), KeepAlive::Never);
  if (!configBool(ACCEPT_ANY_HOSTNAME)) {
    peerHostName_ = platform::hostNameOf(platform::unmapped(peer));
  }
  noteEstablished(peer);
  return TlStatus::Ok;
}

void TCPObj::noteEstablished(const SocketAddress& peer) {
  peerAddressText_ = platform::numericAddress(peer);
  if (!configBool(NETWORK_CAPTURE)) return;
  const SocketAddress local =
      platform::localAddressOf(socket()).value_or(platform::blankAddressLike(peer));
  capture_.noteOpened(platform::unmapped(local), platform::unmapped(peer), isRequester_);
}

bool TCPObj::preparePlain() {
  if (platform::prepareReceiving(socket())) return true;
  QXlog_Function("TL_Set_Nonblocking_Mode", QX_LOG_ERROR,
                 "ioctlsocket FIONBIO call failed, errno [%d]", SocketError().code);
  return false;
}

// The application's functions get the socket non-blocking, as it was connected; a plain
// connection's receives are their own waits.
bool TCPObj::startSecure(SecureTransport secure) {
  if (!secure.functions) return preparePlain();
  const int32_t side = isRequester_ ? QX_SECURE_CONNECTED : QX_SECURE_ACCEPTED;
  if (secure.functions->start(socket(), side, secure.context, &secureChannel_) != QX_SECURE_OK) {
    QXlog_Function(isRequester_ ? "TL_Connect" : "DUL_wait_for_associate_RQ", QX_LOG_ERROR,
                   "Unable to establish secure connection on socket %d",
                   static_cast<int>(socket()));
    return false;
  }
  secure_ = *secure.functions;
  secureContext_ = secure.context;
  return true;
}

}  // namespace quexon

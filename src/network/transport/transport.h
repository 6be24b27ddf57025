// One TCP connection, plain or through the application's secure transport.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "foundation/memory/byte_buffer.h"
#include "foundation/memory/containers.h"
#include "foundation/memory/pool.h"
#include "foundation/result.h"
#include "network/capture/capture.h"
#include "network/transport/sockets.h"

namespace quexon {

enum class TlStatus : uint8_t {
  Ok,
  TimedOut,  ///< nothing came, and nothing was consumed
  Stalled,   ///< part came and is consumed, then nothing more in time
  Closed,    ///< the peer closed the connection before the first byte
  Broken,    ///< the connection is closed or of no more use
  UnknownHost,
  ConnectFailed,  ///< refused or timed out, or the secure start failed
};

/// The application's secure transport, or none.
struct SecureTransport {
  const SecureSocketFunctions* functions = nullptr;
  void* context = nullptr;
};

/// QX_ERR_NULL_PARAMETER without a table, QX_VALUE_IS_NULL for one that lacks an operation.
QXStatus checkSecureFunctions(const SecureSocketFunctions* functions);

class Listener;

/// One thread uses it at a time. Destroying it closes the connection.
class TCPObj : public PooledRecord<Pool::TCPObj> {
 public:
  /// Setting the flag makes every read, write and wait fail. It outlives the connection.
  explicit TCPObj(const StopFlag& abortRequested);
  TCPObj(const TCPObj&) = delete;
  TCPObj& operator=(const TCPObj&) = delete;
  ~TCPObj();

  /// Connects, or takes over a socket that the application has connected to that host.
  TlStatus TL_Connect(const char* host, int32_t port, std::optional<QXSocket> given,
                      SecureTransport secure);

  /// While the process lacks the descriptors or memory to accept, the wait goes on (TimedOut at
  /// the deadline); the first failure of such a run is logged.
  TlStatus TL_Wait_For_Connection(const Listener& listener, Deadline deadline);

  /// Uses a socket that the application has accepted, and will close.
  TlStatus adoptConnection(QXSocket socket);

  /// Starts the secure transport, if there is one, on the established connection; without one,
  /// readies the socket for plain reads. Comes before any read.
  bool startSecure(SecureTransport secure);

  /// Fills the target. It waits until `firstByte` for the first byte (TimedOut), and until `rest`
  /// for all the others (Stalled), without `rest` INACTIVITY_TIMEOUT from the first; and never
  /// longer than INACTIVITY_TIMEOUT for a byte after one that came.
  /// A plain connection that the peer closes or resets before the first byte is Closed.
  TlStatus TL_Read(MutableBytes target, Deadline firstByte,
                   std::optional<Deadline> rest = std::nullopt);

  /// Writes the pieces, at most platform::kMostSendPieces, as one run of bytes and uses them up,
  /// within WRITE_TIMEOUT and as much again for each 64 KiB, and fails once WRITE_TIMEOUT passes
  /// without a byte moved. Log lines carry the caller's name.
  bool TL_Write(const char* caller, std::span<Bytes> pieces);

  /// Writes in spite of an abort request if that needs no waiting and breaks into no other write.
  bool writeLastWords(Bytes bytes);

  /// Before the close: stops sending, and reads and drops what the peer still sends until it
  /// closes or the deadline passes, in spite of an abort request. A secure connection waits for
  /// the peer's next bytes or its close instead.
  void finishClosing(Deadline deadline);

  QXSocket socket() const { return socket_.handle(); }

  /// Hands the socket to the application; nothing more is done with this connection.
  QXSocket releaseSocket() { return socket_.release(); }

  /// Each is empty when it is not known. The name is looked up for accepted connections only.
  const String& peerAddressText() const { return peerAddressText_; }
  const String& peerHostName() const { return peerHostName_; }

 private:
  TlStatus TL_conAddrInfo(const char* host, const platform::SocketAddress& address,
                          std::optional<QXSocket> given);
  TlStatus finishAccepting(const platform::SocketAddress& peer);
  static bool awaitResources(const Listener& listener, Deadline deadline);
  void noteEstablished(const platform::SocketAddress& peer);
  void resetUnlessDrained();

  TlStatus readPlain(MutableBytes target, Deadline firstByte, std::optional<Deadline> rest);
  TlStatus readSecure(MutableBytes target, Deadline firstByte, std::optional<Deadline> rest);
  bool preparePlain();
  bool writePlain(const char* caller, std::span<Bytes> pieces);
  bool writeSecure(const char* caller, Bytes bytes);
  bool awaitRoom(const char* caller, Deadline deadline);

  const StopFlag& abortRequested_;
  Socket socket_;
  bool isRequester_ = false;
  bool halfWritten_ = false;
  platform::ReceiveTimeout receiveTimeout_;
  String peerAddressText_;
  String peerHostName_;
  std::optional<SecureSocketFunctions> secure_;
  void* secureContext_ = nullptr;
  void* secureChannel_ = nullptr;
  CapturedConnection capture_;
  ByteBuffer joined_;  ///< the pieces of a write, for those who need them in one run
};

/// The name of this host, or "localhost".
String TL_Get_Local_Host_Name();

}  // namespace quexon

// Reporting a connection and its traffic to the installed capture table.
#pragma once

#include "foundation/bytes.h"
#include "platform/socket.h"
#include "quexon/capture.h"

namespace quexon {

/// Does nothing unless capture was on when the connection opened, and still is with the same table.
class CapturedConnection {
 public:
  CapturedConnection() = default;
  CapturedConnection(const CapturedConnection&) = delete;
  CapturedConnection& operator=(const CapturedConnection&) = delete;
  ~CapturedConnection();

  void noteOpened(const platform::SocketAddress& local, const platform::SocketAddress& peer,
                  bool isRequester);
  void noteClosed();

  bool isRecorded() const { return table_ != nullptr; }

  void noteSent(Bytes bytes) {
    if (isRecorded()) noteData(local_, peer_, bytes);
  }
  void noteReceived(Bytes bytes) {
    if (isRecorded()) noteData(peer_, local_, bytes);
  }

 private:
  void noteData(const platform::SocketAddress& source, const platform::SocketAddress& destination,
                Bytes bytes);
  bool isActive() const;
  const void* requester() const { return isRequester_ ? &local_ : &peer_; }
  const void* acceptor() const { return isRequester_ ? &peer_ : &local_; }

  const NetworkCaptureCallbacks* table_ = nullptr;
  void* handle_ = nullptr;
  bool isRequester_ = false;
  platform::SocketAddress local_;
  platform::SocketAddress peer_;
};

}  // namespace quexon

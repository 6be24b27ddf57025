// The received PDVs of one message as blocks for the stream decoder (PS3.8 9.3.5, E.2).
#pragma once

#include <optional>

#include "media/stream/input.h"
#include "network/upper_layer/assoc_obj.h"

namespace quexon {

/// Why the PDVs of a message stopped coming.
enum class ReadFault : uint8_t {
  None,
  TimedOut,          ///< nothing came in time
  ReleaseRequested,  ///< the peer asked for release instead
  PeerAborted,
  ConnectionClosed,
  AbortRequested,  ///< by another thread
  WrongPdv,        ///< another context, or the other kind of PDV
  Other,
};

/// Gives the data of the PDVs that belong to one message, command or data set, in place. Only the
/// last PDV of a message ends its blocks.
class PdvSource {
 public:
  /// Where the peer may end the association before the first PDV, its release, abort or close is
  /// no fault and is logged at info level.
  PdvSource(AssocObj& handle, int32_t timeout, bool peerMayEnd = false)
      : handle_(handle), timeout_(timeout), peerMayEnd_(peerMayEnd) {}

  /// The kind that the next blocks must be, and the context that they must come on, if known.
  void expect(bool isCommand, std::optional<uint8_t> contextId) {
    isCommand_ = isCommand;
    contextId_ = contextId;
    hasEnded_ = false;
  }

  /// The source to attach to a StreamInput.
  Result<InputBlock> operator()(bool isFirst);

  ReadFault fault() const { return fault_; }
  uint8_t contextId() const { return contextId_.value_or(0); }

  /// Whether a byte of the message has been taken from the connection.
  bool hasTakenAny() const { return hasTakenAny_ || handle_.isInsidePdu(); }

  /// Whether the peer may still end the association: it may before the first PDV.
  bool mayPeerEnd() const { return peerMayEnd_ && !hasTakenAny(); }

 private:
  DulStatus readGuarded();
  Result<ReceivedPdv> nextPdv();
  QXStatus failWith(ReadFault fault);

  AssocObj& handle_;
  const int32_t timeout_;
  const bool peerMayEnd_;
  bool isCommand_ = true;
  std::optional<uint8_t> contextId_;
  ReadFault fault_ = ReadFault::None;
  bool hasTakenAny_ = false;
  bool hasEnded_ = false;
};

}  // namespace quexon

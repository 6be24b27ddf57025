// What the upper layer answers. The association and DIMSE layers map it to a QXStatus.
#pragma once

#include <cstdint>

namespace quexon {

enum class DulStatus : uint8_t {
  Ok,
  ReleaseConfirmed,
  NoAssociation,  ///< no connection came in time
  ReleaseRequested,
  PdataArrived,
  UnknownRejectReason,
  UnknownHost,
  WrongOrder,
  ProviderAborted,  ///< the connection is closed: it failed, or the peer broke the protocol
  PeerRejected,
  PeerAborted,
  ReadTimeout,
  AbortRequested,  ///< by another thread; the association has been aborted
  UnknownPduType,
  ConnectFailed,
  TransportError,
  Unexpected,
  NoMemory,
  TransportShutDown,
  NetworkError,
  DeformedPdu,
};

const char* DUL_status_text(DulStatus status);

}  // namespace quexon

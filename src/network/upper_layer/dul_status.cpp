/*
 * Maps each status of the upper layer to a fixed English text for messages, with one catch-all
 * text for whatever has none of its own.
 */
#include "network/upper_layer/dul_status.h"

namespace quexon {

// The texts are string literals, so the pointer stays valid for the whole run and must not be
// freed.
const char* DUL_status_text(DulStatus status) {
  using enum DulStatus;
  // There is no default label, which lets compilers warn when an enumerator is added without a
  // text.
  switch (status) {
    case Ok: return "Normal completion";
    case ReleaseConfirmed: return "Association release confirmed";
    case NoAssociation: return "No association received";
    case ReleaseRequested: return "Peer requested release";
    case PdataArrived: return "Pdata arrived OK";
    case UnknownRejectReason: return "Unknown reject reason";
    case UnknownHost: return "Unknown host";
    case WrongOrder: return "Function called in wrong order";
    case ProviderAborted: return "UL Provider aborted the association";
    case PeerRejected: return "Peer rejected association";
    case PeerAborted: return "Peer aborted association";
    case ReadTimeout: return "Transport read timeout";
    case AbortRequested:
      return "A request from another thread was received to abort the association";
    case UnknownPduType: return "Unknown PDU type";
    case ConnectFailed: return "Unable to connect to remote host";
    case TransportError: return "Transport initialization error";
    case NoMemory: return "Insufficient memory to malloc needed structures";
    case TransportShutDown: return "Transport has shut down";
    case NetworkError: return "Network I/O error";
    case DeformedPdu: return "Deformed PDU";
    // Leaves the switch to share the last text with values that match no case, so the result is
    // never null.
    case Unexpected: break;
  }
  return "Totally unexpected!!";
}

}  // namespace quexon

// The service calls of the upper layer (PS3.8 7). The caller holds the association's claim.
//
// The handle is closed after ProviderAborted, PeerAborted, PeerRejected, ReleaseConfirmed and
// AbortRequested. Calls on a closed handle answer WrongOrder.
#pragma once

#include <optional>
#include <span>
#include <variant>

#include "network/transport/listener.h"
#include "network/upper_layer/assoc_obj.h"
#include "network/upper_layer/parameters.h"

namespace quexon {

/// Connects to the called host, sends the encoded A-ASSOCIATE-RQ and takes the answer into the
/// parameters. Unless it is Ok, the handle is closed.
DulStatus DUL_associate_request(AssocObj& handle, AssocParmsObj& parameters, Bytes requestPdu,
                                std::optional<QXSocket> given, SecureTransport secure);

/// Where an acceptor's connection comes from: a port, or a socket that the application has
/// accepted.
using ConnectionSource = std::variant<ListenPoint, QXSocket>;

/// Waits for a connection until the deadline, and then up to ARTIM_TIMEOUT for its A-ASSOCIATE-RQ,
/// which it takes into the parameters. Unless it is Ok, the handle is closed.
DulStatus DUL_wait_for_associate_RQ(AssocObj& handle, AssocParmsObj& parameters,
                                    const ConnectionSource& source, Deadline deadline,
                                    SecureTransport secure);

DulStatus DUL_associate_accept(AssocObj& handle, Bytes answerPdu);

/// Sends nothing for a reason that PS3.8 does not list. The handle is closed in any case.
DulStatus DUL_associate_reject(AssocObj& handle, Rejection rejection);

/// ReleaseConfirmed; ReleaseRequested for a collision; PdataArrived when data came first.
DulStatus DUL_release_request(AssocObj& handle);

/// Answers a release request, waits for the peer to close, and closes the handle.
void DUL_release_response(AssocObj& handle);

/// Sends an A-ABORT and waits for the peer to close. When another thread has asked for the abort,
/// it waits for nothing and sends only what can go at once. The handle is closed in any case.
DulStatus DUL_abort_request(AssocObj& handle);

/// A PDV to be sent. Its data are `head` and then `tail`, so that bytes left over in a buffer and
/// bytes of a value in place can share it; either may be empty. The caller keeps their sum within
/// AssocObj::peerMaximumLength less kPdvHeaderSize.
struct OutgoingPdv : PdvKind {
  Bytes head;
  Bytes tail;
};

/// Sends each PDV in a P-DATA-TF of its own, up to 32 of them in one write. On plain TCP without
/// capture no byte is copied. Ok, WrongOrder, AbortRequested or ProviderAborted.
DulStatus DUL_write_pdvs(AssocObj& handle, std::span<const OutgoingPdv> pdvs);

/// Reads the next PDU; PDVs that were not taken are lost. It waits `timeout` for the header while
/// AssocObj::firstReadDone is clear, and sets that; every other wait is INACTIVITY_TIMEOUT.
/// PdataArrived (see AssocObj::takePdv), ReleaseRequested, ReadTimeout (see AssocObj::isInsidePdu),
/// PeerAborted, ProviderAborted, AbortRequested or WrongOrder. Where the peer may end the
/// association, an A-ABORT or a close before the first byte is logged at info level.
DulStatus DUL_read_pdvs(AssocObj& handle, int32_t timeout, bool peerMayEnd = false);

}  // namespace quexon

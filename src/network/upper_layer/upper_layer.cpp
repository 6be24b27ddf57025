#include "network/upper_layer/upper_layer.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/scope_exit.h"
#include "network/upper_layer/state_machine.h"

namespace quexon {
namespace {

using enum DulStatus;

constexpr char kRequest[] = "DUL_associate_request";
constexpr char kWait[] = "DUL_wait_for_associate_RQ";

bool isOneOf(DulStatus status, std::initializer_list<DulStatus> statuses) {
  return std::ranges::count(statuses, status) > 0;
}

void logFailure(const char* function, const char* what, DulStatus status,
                uint16_t level = QX_LOG_ERROR) {
  QXlog_Function(function, level, "%s: %s", what, DUL_status_text(status));
}

/// What the peer sent is of no use, but the connection still is.
bool isInvalidPdu(DulStatus status) {
  return isOneOf(status, {UnknownPduType, DeformedPdu, Unexpected, NoMemory});
}

/// Closes the handle after a failure; a peer that sent what cannot be used hears of it first. An
/// abort request fails every transfer, and is carried out here.
DulStatus giveUp(AssocObj& handle, DulStatus failure) {
  if (handle.abortRequested) {
    if (handle.isOpen()) DUL_abort_request(handle);
    return AbortRequested;
  }
  if (isInvalidPdu(failure)) return Unknown_PDU_Event(handle);
  return Transport_Conn_Closed_Event(handle);
}

DulStatus QXI_nextPDUtype(AssocObj& handle) {
  const DulStatus status = Read_PDU_Head(handle);
  if (!isOneOf(status, {Ok, ReadTimeout})) {
    logFailure("QXI_nextPDUtype", "Error on Read_PDU_Head call", status, endLevel(handle));
  }
  return status;
}

/// An answer: its first byte within `timeout`, and then the PDU as paced.
DulStatus receivePdu(AssocObj& handle, int32_t timeout, AssocParmsObj* parameters) {
  handle.readTimeout = timeout;
  startDeadline(handle);
  const DulStatus status = QXI_nextPDUtype(handle);
  return status == Ok ? process_PDU(handle, parameters) : status;
}

DulStatus takeConnection(TCPObj& transport, const ConnectionSource& source, Deadline deadline) {
  TlStatus status{};
  if (const auto* point = std::get_if<ListenPoint>(&source)) {
    const std::shared_ptr<Listener> listener = TL_Get_Listener(*point);
    if (!listener) return ProviderAborted;
    status = transport.TL_Wait_For_Connection(*listener, deadline);
  } else {
    status = transport.adoptConnection(std::get<QXSocket>(source));
  }
  if (status == TlStatus::Ok) return Ok;
  if (status == TlStatus::TimedOut) return NoAssociation;
  QXlog_Function(kWait, QX_LOG_ERROR, "Error on TL_Wait_For_Connection call");
  return ProviderAborted;
}

DulStatus identifyCaller(const TCPObj& transport, AssocParmsObj& parameters) {
  parameters.callingAddress = transport.peerAddressText();
  if (parameters.callingAddress.empty()) {
    QXlog_Function(kWait, QX_LOG_ERROR, "Internal error getting remote ip address");
    return UnknownHost;
  }
  parameters.callingHost = transport.peerHostName().substr(0, kMaxHostNameLength);
  if (parameters.callingHost.empty()) {
    parameters.callingHost = parameters.callingAddress == "127.0.0.1" ? "localhost" : kUnknownHost;
  }
  return Ok;
}

/// The whole request must come within ARTIM_TIMEOUT of the connection (PS3.8 9.1.5).
DulStatus receiveRequest(AssocObj& handle, AssocParmsObj& parameters) {
  Connection_Indication_Event(handle);
  DulStatus status = QXI_nextPDUtype(handle);
  const bool isHeaderRead = status == Ok;
  if (isHeaderRead) status = process_PDU(handle, &parameters);
  if (status == ReadTimeout) {
    QXlog_Function(kWait, QX_LOG_ERROR,
                   "ARTIM timeout before receiving Associate-RQ, association aborted");
    return ARTIM_Timer_Expired_Event(handle);
  }
  if (status == Ok) return Ok;
  if (isInvalidPdu(status)) Unknown_PDU_Event(handle);
  if (!isHeaderRead && status != TransportShutDown) {
    logFailure(kWait, "Unexpected Error on QXI_nextPDUtype call", status);
    status = ProviderAborted;
  }
  logFailure(kWait, "Error on process_PDU call", status);
  return ProviderAborted;
}

}  // namespace

DulStatus DUL_associate_request(AssocObj& handle, AssocParmsObj& parameters, Bytes requestPdu,
                                std::optional<QXSocket> given, SecureTransport secure) {
  DulStatus status = A_Associate_Request_Event(handle, parameters, given, secure);
  if (status != Ok) {
    Transport_Conn_Closed_Event(handle);
    if (handle.abortRequested) return AbortRequested;
    return status == TransportError ? ProviderAborted : status;
  }
  status = Transport_Conn_Confirm_Event(handle, requestPdu);
  if (status != Ok) {
    logFailure(kRequest, "Transport_Conn_Confirm_Event error", status);
    return giveUp(handle, status);
  }
  status = receivePdu(handle, configInt(ASSOC_REPLY_TIMEOUT), &parameters);
  if (isOneOf(status, {Ok, PeerRejected, PeerAborted})) return status;
  const DulStatus outcome = giveUp(handle, status);
  logFailure(kRequest, "Error on process_PDU call", status);
  return outcome;
}

DulStatus DUL_wait_for_associate_RQ(AssocObj& handle, AssocParmsObj& parameters,
                                    const ConnectionSource& source, Deadline deadline,
                                    SecureTransport secure) {
  handle.transport = std::make_unique<TCPObj>(handle.abortRequested);
  DulStatus status = takeConnection(*handle.transport, source, deadline);
  if (status == Ok) status = identifyCaller(*handle.transport, parameters);
  if (status == Ok && !handle.transport->startSecure(secure)) status = ProviderAborted;
  if (status == Ok) status = receiveRequest(handle, parameters);
  if (status != Ok) Close_Association_Handle(handle);
  return status;
}

DulStatus DUL_associate_accept(AssocObj& handle, Bytes answerPdu) {
  const DulStatus status = A_Associate_Accept_Event(handle, answerPdu);
  return isOneOf(status, {Ok, WrongOrder}) ? status : giveUp(handle, status);
}

DulStatus DUL_associate_reject(AssocObj& handle, Rejection rejection) {
  const ScopeExit close([&] { Close_Association_Handle(handle); });
  if (rejection.reason > Rejection::kCallingTitle && rejection.reason != Rejection::kCalledTitle) {
    QXlog_Function("DUL_associate_reject", QX_LOG_ERROR, "Illegal reject reason");
    return UnknownRejectReason;
  }
  const DulStatus status = A_Associate_Reject_Event(handle, rejection);
  return isOneOf(status, {Ok, WrongOrder}) ? status : giveUp(handle, status);
}

DulStatus DUL_release_request(AssocObj& handle) {
  DulStatus status = A_Release_Request_Event(handle);
  if (status != Ok) {
    if (status != WrongOrder) status = giveUp(handle, status);
    logFailure("DUL_release_request", "Error on A_Release_Request_Event call", status);
    return status;
  }
  status = receivePdu(handle, configInt(RELEASE_TIMEOUT), nullptr);
  return isOneOf(status, {ReleaseConfirmed, ReleaseRequested, PdataArrived, PeerAborted})
             ? status
             : giveUp(handle, status);
}

void DUL_release_response(AssocObj& handle) {
  if (!isOneOf(A_Release_Response_Event(handle), {Ok, ProviderAborted})) {
    Transport_Conn_Closed_Event(handle);
    QXlog_Function("DUL_release_response", QX_LOG_ERROR, "Error on A_Release_Response_Event call");
  }
  Close_Association_Handle(handle);
}

DulStatus DUL_abort_request(AssocObj& handle) {
  const DulStatus status = A_Abort_Request_Event(handle);
  if (status != Ok) logFailure("DUL_abort_request", "Error on A_Abort_Request_Event call", status);
  Close_Association_Handle(handle);
  return status;
}

DulStatus DUL_write_pdvs(AssocObj& handle, std::span<const OutgoingPdv> pdvs) {
  const DulStatus status = P_DATA_Request_Event(handle, pdvs);
  return isOneOf(status, {Ok, WrongOrder}) ? status : giveUp(handle, status);
}

DulStatus DUL_read_pdvs(AssocObj& handle, int32_t timeout, bool peerMayEnd) {
  if (handle.state != DulState::Sta6 && handle.state != DulState::Sta7) return WrongOrder;
  handle.peerMayEnd = peerMayEnd;
  const ScopeExit settled([&] { handle.peerMayEnd = false; });
  // A message's first PDU may be awaited as the caller likes; the rest of it is paced.
  if (!std::exchange(handle.firstReadDone, true)) {
    handle.readTimeout = timeout;
    startDeadline(handle);
  }
  DulStatus status = QXI_nextPDUtype(handle);
  if (status == Ok) status = process_PDU(handle, nullptr);
  if (status == ReadTimeout && !handle.abortRequested) return status;
  return isOneOf(status, {PdataArrived, ReleaseRequested, PeerAborted, ReleaseConfirmed})
             ? status
             : giveUp(handle, status);
}

}  // namespace quexon

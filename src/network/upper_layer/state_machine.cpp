#include "network/upper_layer/state_machine.h"

#include <algorithm>
#include <memory>

#include "foundation/log/log.h"
#include "network/upper_layer/associate_pdu.h"
#include "network/upper_layer/pdu_log.h"

namespace quexon {
namespace {

using enum DulState;

// clang-format off
/// The actions by their names in PS3.8 tables 9-6 to 9-9.
enum Action : uint8_t {
  No,
  AE1, AE2, AE3, AE4, AE5, AE6, AE7, AE8,
  DT1, DT2,
  AR1, AR2, AR3, AR4, AR5, AR6, AR7, AR8, AR9, AR10,
  AA1, AA2, AA3, AA4, AA5, AA6, AA7, AA8,
};
// clang-format on

struct Event {
  const char* name;
  std::array<Action, size_t(Sta13)> actions;

  Action in(DulState state) const { return actions[size_t(state) - size_t(Sta1)]; }
};

// PS3.8 table 9-10.
// clang-format off
//                                                               Sta1 2    3    4    5    6    7    8    9    10    11   12   13
constexpr Event kAssociateRequest{"A_Associate_Request_Event",   {AE1, No,  No,  No,  No,  No,  No,  No,  No,  No,   No,  No,  No }};
constexpr Event kConnectConfirm{"Transport_Conn_Confirm_Event",  {No,  No,  No,  AE2, No,  No,  No,  No,  No,  No,   No,  No,  No }};
constexpr Event kConnection{"Connection_Indication_Event",       {AE5, No,  No,  No,  No,  No,  No,  No,  No,  No,   No,  No,  No }};
constexpr Event kAccept{"A_Associate_Accept_Event",              {No,  No,  AE7, No,  No,  No,  No,  No,  No,  No,   No,  No,  No }};
constexpr Event kReject{"A_Associate_Reject_Event",              {No,  No,  AE8, No,  No,  No,  No,  No,  No,  No,   No,  No,  No }};
constexpr Event kDataRequest{"P_DATA_Request_Event",             {No,  No,  No,  No,  No,  DT1, No,  AR7, No,  No,   No,  No,  No }};
constexpr Event kReleaseRequest{"A_Release_Request_Event",       {No,  No,  No,  No,  No,  AR1, No,  No,  No,  No,   No,  No,  No }};
constexpr Event kReleaseResponse{"A_Release_Response_Event",     {No,  No,  No,  No,  No,  No,  No,  AR4, AR9, No,   No,  AR4, No }};
constexpr Event kAbortRequest{"A_Abort_Request_Event",           {No,  No,  AA1, No,  AA1, AA1, AA1, AA1, AA1, AA1,  AA1, AA1, No }};
constexpr Event kClosed{"Transport_Conn_Closed_Event",           {No,  AA5, AA4, AA4, AA4, AA4, AA4, AA4, AA4, AA4,  AA4, AA4, AR5}};
constexpr Event kArtimExpired{"ARTIM_Timer_Expired_Event",       {No,  AA2, No,  No,  No,  No,  No,  No,  No,  No,   No,  No,  AA2}};
/// By PduType.
constexpr Event kPduEvents[] = {
    {"A_Associate_RQ_PDU_Event",                                 {No,  AE6, AA8, No,  AA8, AA8, AA8, AA8, AA8, AA8,  AA8, AA8, AA7}},
    {"A_Associate_AC_PDU_Event",                                 {No,  AA1, AA8, No,  AE3, AA8, AA8, AA8, AA8, AA8,  AA8, AA8, AA6}},
    {"A_Associate_RJ_PDU_Event",                                 {No,  AA1, AA8, No,  AE4, AA8, AA8, AA8, AA8, AA8,  AA8, AA8, AA6}},
    {"P_DATA_TF_PDU_Event",                                      {No,  AA1, AA8, No,  AA8, DT2, AR6, AA8, AA8, AA8,  AA8, AA8, AA6}},
    {"A_Release_RQ_PDU_Event",                                   {No,  AA1, AA8, No,  AA8, AR2, AR8, AA8, AA8, AA8,  AA8, AA8, AA6}},
    {"A_Release_RP_PDU_Event",                                   {No,  AA1, AA8, No,  AA8, AA8, AR3, AA8, AA8, AR10, AR3, AA8, AA6}},
    {"A_Abort_PDU_Event",                                        {No,  AA2, AA3, No,  AA3, AA3, AA3, AA3, AA3, AA3,  AA3, AA3, AA2}},
};
/// A PDU of unknown type, or one that cannot be read or parsed.
constexpr Event kInvalidPdu{"Unknown_PDU_Event",                 {No,  AA1, AA8, No,  AA8, AA8, AA8, AA8, AA8, AA8,  AA8, AA8, AA7}};
// clang-format on

constexpr int32_t kFallbackArtimTimeout = 10;
constexpr int64_t kAbortGraceMilliseconds = 500;

constexpr uint8_t kByServiceProvider = 2;
constexpr uint8_t kUnexpectedPdu = 2;
constexpr FixedPdu kUserAbort = Encode_Fixed_PDU(PduType::Abort);
constexpr FixedPdu kProviderAbort =
    Encode_Fixed_PDU(PduType::Abort, 0, kByServiceProvider, kUnexpectedPdu);

/// No is logged.
Action actionOf(const Event& event, const AssocObj& handle) {
  const Action action = event.in(handle.state);
  if (action == No) {
    QXlog_Function(event.name, QX_LOG_ERROR, "No action defined for state: %d", int(handle.state));
  }
  return action;
}

DulStatus send(AssocObj& handle, const char* caller, Bytes pdu) {
  Bytes rest = pdu;
  const bool written = handle.transport->TL_Write(caller, {&rest, 1});
  QXlog_PDU(pdu, PduDirection::Sent);
  return written ? DulStatus::Ok : DulStatus::NetworkError;
}

DulStatus Send_Abort_PDU(AssocObj& handle, const FixedPdu& pdu) {
  if (!handle.abortRequested) return send(handle, "Send_Abort_PDU", pdu);
  if (!handle.transport->writeLastWords(pdu)) return DulStatus::NetworkError;
  QXlog_PDU(pdu, PduDirection::Sent);
  return DulStatus::Ok;
}

/// Closing first could reset the connection before the peer has read our last PDU. The peer
/// closes once it has read an A-RELEASE-RP or an A-ASSOCIATE-RJ, within ARTIM; after an A-ABORT
/// the caller waits for no more than a short grace, since the peer may be one that has stopped.
DulStatus Wait_For_Transport_Close(AssocObj& handle,
                                   std::optional<int64_t> graceMilliseconds = std::nullopt) {
  handle.state = Sta13;
  const int32_t timeout = handle.artimTimeout < 1 ? kFallbackArtimTimeout : handle.artimTimeout;
  startDeadline(handle, timeout);
  Deadline deadline = *handle.deadline;
  if (graceMilliseconds && *graceMilliseconds < deadline.millisecondsLeft()) {
    deadline = Deadline(0);
    deadline.extend(*graceMilliseconds);
  }
  handle.transport->finishClosing(deadline);
  return Transport_Conn_Closed_Event(handle);
}

DulStatus abortAndWait(AssocObj& handle, const FixedPdu& pdu) {
  Send_Abort_PDU(handle, pdu);
  return Wait_For_Transport_Close(handle, kAbortGraceMilliseconds);
}

/// Each PDV is a header and up to two runs of data.
constexpr size_t kPiecesPerPdv = 3;
constexpr size_t kPdvsPerWrite = platform::kMostSendPieces / kPiecesPerPdv;

bool Send_PDV_List(AssocObj& handle, std::span<const OutgoingPdv> pdvs) {
  std::array<PdataHeader, kPdvsPerWrite> headers;
  // Only the pieces that are used are made: a write seldom has more than a few.
  union Pieces {
    Pieces() {}
    Bytes at[platform::kMostSendPieces];
  } pieces;
  size_t count = 0;
  for (size_t i = 0; i < pdvs.size(); ++i) {
    headers[i] = Encode_PDATA_Header(pdvs[i], pdvs[i].head.size() + pdvs[i].tail.size());
    for (const Bytes piece : {Bytes(headers[i]), pdvs[i].head, pdvs[i].tail}) {
      if (!piece.empty()) std::construct_at(&pieces.at[count++], piece);
    }
  }
  const bool written = handle.transport->TL_Write("Send_PDV_List", {pieces.at, count});
  for (size_t i = 0; i < pdvs.size(); ++i) QXlog_PDU(headers[i], PduDirection::Sent);
  return written;
}

DulStatus receiveAssociate(AssocObj& handle, const Event& event, AssocParmsObj& parameters,
                           DulState next) {
  DulStatus status = Read_PDU_Body(handle);
  if (status != DulStatus::Ok) {
    QXlog_Function(event.name, QX_LOG_ERROR, "Error on Read_PDU call");
    return status;
  }
  status = Retrieve_Associate_Info(handle.input.bytes(), parameters);
  if (status != DulStatus::Ok) return status;
  handle.peerMaximumLength = parameters.maximumPduLength;
  handle.state = next;
  return DulStatus::Ok;
}

DulStatus receiveRejection(AssocObj& handle, const Event& event, Rejection& rejection) {
  const bool isRead = Read_PDU_Body(handle) == DulStatus::Ok;
  if (isRead) {
    const Bytes codes = handle.input.bytes().last(sizeof rejection);
    rejection = {codes[0], codes[1], codes[2]};
  } else {
    QXlog_Function(event.name, QX_LOG_ERROR, "Error on Read_PDU_Body call");
  }
  Close_Association_Handle(handle);
  return isRead ? DulStatus::PeerRejected : DulStatus::ProviderAborted;
}

/// Reads the body and only then goes on to the next state; Sta1 closes the handle.
DulStatus receive(AssocObj& handle, DulState next, DulStatus outcome) {
  if (const DulStatus status = Read_PDU_Body(handle); status != DulStatus::Ok) return status;
  handle.state = next;
  if (next == Sta1) Close_Association_Handle(handle);
  return outcome;
}

DulStatus receiveAbort(AssocObj& handle, const Event& event) {
  Read_PDU_Body(handle);
  QXlog_Function(event.name, endLevel(handle), "Peer aborted Association");
  Close_Association_Handle(handle);
  return DulStatus::PeerAborted;
}

}  // namespace

DulStatus A_Associate_Request_Event(AssocObj& handle, const AssocParmsObj& parameters,
                                    std::optional<QXSocket> given, SecureTransport secure) {
  if (actionOf(kAssociateRequest, handle) == No) return DulStatus::WrongOrder;
  handle.transport = std::make_unique<TCPObj>(handle.abortRequested);
  handle.state = Sta4;
  switch (handle.transport->TL_Connect(parameters.calledHost.c_str(), parameters.calledPort, given,
                                       secure)) {
    case TlStatus::Ok: return DulStatus::Ok;
    case TlStatus::UnknownHost: return DulStatus::UnknownHost;
    case TlStatus::ConnectFailed: return DulStatus::ConnectFailed;
    default: return DulStatus::TransportError;
  }
}

DulStatus Transport_Conn_Confirm_Event(AssocObj& handle, Bytes requestPdu) {
  if (actionOf(kConnectConfirm, handle) == No) return DulStatus::WrongOrder;
  handle.state = Sta5;
  return send(handle, kConnectConfirm.name, requestPdu);
}

DulStatus Connection_Indication_Event(AssocObj& handle) {
  if (actionOf(kConnection, handle) == No) return DulStatus::WrongOrder;
  startDeadline(handle, handle.artimTimeout);
  handle.state = Sta2;
  return DulStatus::Ok;
}

DulStatus A_Associate_Accept_Event(AssocObj& handle, Bytes answerPdu) {
  if (actionOf(kAccept, handle) == No) return DulStatus::WrongOrder;
  const DulStatus status = send(handle, kAccept.name, answerPdu);
  if (status == DulStatus::Ok) handle.state = Sta6;
  return status;
}

DulStatus A_Associate_Reject_Event(AssocObj& handle, Rejection rejection) {
  if (actionOf(kReject, handle) == No) return DulStatus::WrongOrder;
  const DulStatus status = send(
      handle, kReject.name,
      Encode_Fixed_PDU(PduType::AssociateRj, rejection.result, rejection.source, rejection.reason));
  if (status == DulStatus::Ok) Wait_For_Transport_Close(handle);
  return status;
}

DulStatus P_DATA_Request_Event(AssocObj& handle, std::span<const OutgoingPdv> pdvs) {
  if (actionOf(kDataRequest, handle) == No) return DulStatus::WrongOrder;
  while (!pdvs.empty()) {
    if (handle.abortRequested) return DulStatus::AbortRequested;
    const size_t count = std::min(pdvs.size(), kPdvsPerWrite);
    if (!Send_PDV_List(handle, pdvs.first(count))) return DulStatus::NetworkError;
    pdvs = pdvs.subspan(count);
  }
  return DulStatus::Ok;
}

DulStatus A_Release_Request_Event(AssocObj& handle) {
  if (actionOf(kReleaseRequest, handle) == No) return DulStatus::WrongOrder;
  handle.state = Sta7;
  return send(handle, kReleaseRequest.name, Encode_Fixed_PDU(PduType::ReleaseRq));
}

DulStatus A_Release_Response_Event(AssocObj& handle) {
  const Action action = actionOf(kReleaseResponse, handle);
  if (action == No) return DulStatus::WrongOrder;
  const DulStatus status =
      send(handle, "Send_Release_RP_PDU", Encode_Fixed_PDU(PduType::ReleaseRp));
  if (action == AR4) return Wait_For_Transport_Close(handle);
  handle.state = Sta11;
  return status;
}

DulStatus A_Abort_Request_Event(AssocObj& handle) {
  if (handle.state == Sta1) return DulStatus::TransportError;
  if (actionOf(kAbortRequest, handle) == No) return DulStatus::WrongOrder;
  abortAndWait(handle, kUserAbort);
  return DulStatus::Ok;
}

DulStatus Transport_Conn_Closed_Event(AssocObj& handle) {
  if (handle.isOpen() && actionOf(kClosed, handle) == AA4) {
    QXlog_Function(kClosed.name, endLevel(handle), "Transport unexpectedly closed");
  }
  Close_Association_Handle(handle);
  return DulStatus::ProviderAborted;
}

DulStatus ARTIM_Timer_Expired_Event(AssocObj& handle) {
  actionOf(kArtimExpired, handle);
  Close_Association_Handle(handle);
  return DulStatus::ProviderAborted;
}

DulStatus Unknown_PDU_Event(AssocObj& handle) {
  const Action action = handle.isOpen() ? actionOf(kInvalidPdu, handle) : No;
  if (action == AA1) abortAndWait(handle, kUserAbort);
  if (action == AA8) abortAndWait(handle, kProviderAbort);
  Close_Association_Handle(handle);
  return DulStatus::ProviderAborted;
}

DulStatus process_PDU(AssocObj& handle, AssocParmsObj* parameters) {
  const Event& event = kPduEvents[size_t(pduTypeOf(handle)) - size_t(PduType::AssociateRq)];
  const DulState collision = handle.role == AssocObj::Role::Requestor ? Sta9 : Sta10;
  switch (actionOf(event, handle)) {
    case AE3: return receiveAssociate(handle, event, *parameters, Sta6);
    case AE4: return receiveRejection(handle, event, parameters->rejection);
    case AE6: return receiveAssociate(handle, event, *parameters, Sta3);
    case DT2:
    case AR6: return Read_Pdata(handle);
    case AR2: return receive(handle, Sta8, DulStatus::ReleaseRequested);
    case AR3: return receive(handle, Sta1, DulStatus::ReleaseConfirmed);
    case AR8: return receive(handle, collision, DulStatus::ReleaseRequested);
    case AR10: return receive(handle, Sta12, DulStatus::ReleaseConfirmed);
    case AA1: return abortAndWait(handle, kUserAbort);
    case AA2:
    case AA3: return receiveAbort(handle, event);
    case AA6: return Read_PDU_Body(handle);
    case AA7: {
      const DulStatus status = Read_PDU_Body(handle);
      return status == DulStatus::Ok ? Send_Abort_PDU(handle, kProviderAbort) : status;
    }
    case AA8: return abortAndWait(handle, kProviderAbort);
    default: Read_PDU_Body(handle); return DulStatus::WrongOrder;
  }
}

}  // namespace quexon

// Sending a DIMSE message: the command group in Implicit VR Little Endian, then the data set in the
// syntax of the presentation context (PS3.7 6.3.1, PS3.8 9.3.5).
#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/listing.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/set_values.h"
#include "network/dimse/dimse.h"
#include "network/dimse/pdv_output.h"
#include "quexon/dimse.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

// Encodes a message into PDVs on an association and keeps the session's request lists in step with
// what went out. The exported calls reach SendMessageTo through runNetworkCall; it turns away a
// pending or broken association, and sendOn then lets SetMessage fill a SendState. That state
// carries the context, the syntax and the request bookkeeping to sendCompletedMessage, which runs
// the command group and then the data set through one PdvPacker. recordSentMessage comes last and
// only after a successful send, so a failed one leaves the lists as they were.
constexpr Tag kLastCommandTag{0x0000, 0xFFFF};

QXStatus encodeCommandGroup(SesObj& session, MsgObj& message, PdvPacker& packer,
                            const BlockSink& sink) {
  StreamOutput output(sink, packer.encoderRoom());
  const EncodeOptions options{.syntax = IMPLICIT_LITTLE_ENDIAN,
                              .mode = ExportMode::Network,
                              .range = {Tag{}, kLastCommandTag},
                              .application = session.application()};
  QX_RETURN_IF_ERROR(QXI_EncodeStream(message, options, output));
  // The output feeds the packer through the sink, so it is finished first; the packer can close
  // the command group only once the last encoded bytes have reached it.
  QX_RETURN_IF_ERROR(output.finish());
  return packer.finish();
}

QXStatus encodeDataSet(SesObj& session, MsgObj& message, const SendState& state, PdvPacker& packer,
                       const BlockSink& sink, const std::optional<DataSetTail>& rest) {
  packer.startDataSet();
  StreamOutput output(sink, packer.encoderRoom());
  const EncodeOptions options{.syntax = state.syntax,
                              .mode = ExportMode::Network,
                              .range = {kFirstNonCommandTag, kLastTag},
                              .application = session.application()};
  // With a deflated syntax, the function in rest supplies the stream from its first byte, so
  // nothing is encoded from the message. With other syntaxes the message gives the beginning and
  // rest continues it in the same output.
  const bool isPassedWhole = rest && syntaxTraits(state.syntax).deflated;
  QXStatus status = isPassedWhole ? QX_OK : QXI_EncodeStream(message, options, output);
  // Every attribute may be left out by the export rules; the data set is then empty.
  if (status == QX_ERR_OBJECT_EMPTY) status = QX_OK;
  if (status == QX_OK && rest) status = (*rest)(output);
  if (status == QX_OK) status = output.finish();
  if (status == QX_OK) status = packer.finish();
  return status;
}

QXStatus sendOn(SesObj& session, int32_t messageId, std::optional<uint16_t> status,
                const char* serviceName) {
  QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(messageId));
  // An id may belong to an object of another kind, such as a file; it is refused like an unknown
  // message.
  if (message.kind != ObjectKind::Message) return QX_ERR_MESSAGE_ID;
  SendState state;
  if (const QXStatus set = SetMessage(session, message, status, serviceName, state); set != QX_OK) {
    QXlog_Function("SendMessageTo", QX_LOG_ERROR, "SetMessage failed. Error %d (%s)", set,
                   QX_Error_Message(set));
    return set;
  }
  QX_RETURN_IF_ERROR(sendCompletedMessage(session, message, state));
  recordSentMessage(session, message, state);
  return QX_OK;
}

// Reuses the status element or adds it as US, so a message can be answered with again under a new
// status. A failure to add or set it comes back as QX_ERR_SYSTEM, with the precise cause of a
// failed set only in the log.
QXStatus setResponseStatus(int32_t messageId, uint16_t status) {
  QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(messageId));
  TagObj* field = QXI_FindTag(message, QX_ATT_STATUS);
  if (!field) {
    const Result<TagObj&> added = QXI_AddTag(message, QX_ATT_STATUS, Vr::US);
    if (!added) return QX_ERR_SYSTEM;
    field = &*added;
  }
  const QXStatus set = setUnsignedShort(message, *field, status);
  if (isStored(set)) return QX_OK;
  QXlog_Function("QX_Send_Response_Message", QX_LOG_ERROR, "Error Coding status code field: %s",
                 QX_Error_Message(set));
  return QX_ERR_SYSTEM;
}

}  // namespace

// Created on first use and then kept with the session, so that messageIsBroken, set by one send,
// is seen by the next.
DimseState& dimseOf(SesObj& session) {
  return session.dimse ? *session.dimse : session.dimse.emplace();
}

QXStatus sendCompletedMessage(SesObj& session, MsgObj& message, SendState& state,
                              std::optional<DataSetTail> rest) {
  DimseState& dimse = dimseOf(session);
  PdvPacker packer(*session.handle, dimse.pdus, state.contextId, state.hasDataSet);
  const auto take = [&](Bytes block, BlockPlace place) { return packer.take(block, place); };
  const BlockSink sink(take);
  QXStatus status = encodeCommandGroup(session, message, packer, sink);
  if (status == QX_OK) {
    QXlog_Command_Group_Elements(message, Direction::Sent, state.contextId);
    if (state.hasDataSet) status = encodeDataSet(session, message, state, packer, sink, rest);
    if (status == QX_OK) QXlog_Message(message, Direction::Sent, state.contextId);
  }
  // Checked ahead of the encoding status: an association that closed, or whose abort was requested
  // meanwhile, is reported as aborted even if each block was encoded without error.
  if (!session.handle->isOpen() || session.handle->abortRequested) {
    AbortSession(session);
    return QX_ERR_ASSOCIATION_ABORTED;
  }
  // Once PDVs have gone out, the peer holds half a message and would take the next one for its
  // continuation. The flag makes the next send abort instead. A failure before the first PDV
  // leaves it unset.
  if (status != QX_OK && packer.hasWrittenAny()) dimse.messageIsBroken = true;
  return status;
}

void recordSentMessage(SesObj& session, MsgObj& message, SendState& state) {
  const Lock lock(session.lock);
  if (state.newRequest) session.sentRequests.push_back(std::move(*state.newRequest));
  // A pending response leaves its request open for more. A C-FIND answered with 0xFF00 stays in
  // receivedRequests, and the closing 0x0000 takes it out.
  if (!state.boundRequest || isPendingResponse(message.command, state.status)) return;
  const auto found =
      std::ranges::find(session.receivedRequests, *state.boundRequest, &SentRcvMsgObj::messageId);
  if (found != session.receivedRequests.end()) session.receivedRequests.erase(found);
}

QXStatus SendMessageTo(SesObj& session, int32_t messageId, std::optional<uint16_t> status,
                       const char* serviceName) {
  // Before anything else, so that the pending association can still be accepted or rejected.
  if (session.isPending) return QX_ERR_INVALID_NOW;
  FreeNegotiatedParameters(session);
  if (dimseOf(session).messageIsBroken) {
    AbortSession(session);
    return QX_ERR_ASSOCIATION_ABORTED;
  }
  return sendOn(session, messageId, status, serviceName);
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Send_Request_Message(int32_t associationId, int32_t messageId) {
  return exported([&] {
    return runNetworkCall(associationId, "QXI_Send_Request_Message", [&](SesObj& session) {
      return SendMessageTo(session, messageId, std::nullopt, nullptr);
    });
  });
}

QXStatus QX_CALL QX_Send_Request_Message_For_Service(int32_t associationId, int32_t messageId,
                                                     const char* serviceName) {
  return exported([&] {
    // Null is refused here because further down it means that no service was named, as in
    // QX_Send_Request_Message.
    if (!serviceName) return QX_ERR_NULL_PARAMETER;
    return runNetworkCall(associationId, "QXI_Send_Request_Message", [&](SesObj& session) {
      return SendMessageTo(session, messageId, std::nullopt, serviceName);
    });
  });
}

QXStatus QX_CALL QX_Send_Response_Message(int32_t associationId, uint16_t status,
                                          int32_t messageId) {
  return exported([&] {
    return runNetworkCall(associationId, "QX_Send_Response_Message", [&](SesObj& session) {
      // The status goes into the message first, since the command group is encoded from its
      // attributes. The same value is passed on for SetMessage and for the pending check in
      // recordSentMessage.
      QX_RETURN_IF_ERROR(setResponseStatus(messageId, status));
      return SendMessageTo(session, messageId, status, nullptr);
    });
  });
}

// DIMSE messages on an association (PS3.7 7, PS3.8 9.3.5): what the sender, the reader, the
// streamed calls and the echo session share. Every function here runs under the session's claim.
#pragma once

#include <optional>

#include "media/stream/decoder.h"
#include "media/stream/encoder.h"
#include "network/association/session.h"
#include "network/dimse/pdv_input.h"

namespace quexon {

/// What a session keeps from one message to the next.
struct DimseState : Attachment {
  /// Part of a message went out and the rest did not, so the peer would take the next message for
  /// its continuation. The next send or read aborts the association.
  bool messageIsBroken = false;
  ByteBuffer pdus;  ///< where the packer lays out the PDVs to send
};

DimseState& dimseOf(SesObj& session);

/// A message whose data set has been read only up to a tag. It hangs on the message.
struct PartialReadRec : Attachment {
  StreamReadCtx context;  ///< also the unread bytes, and the state of inflation
  Tag lastTag;
  uint8_t contextId = 0;
  bool inflates = false;  ///< bytes of a deflated data set have been decoded
};

// Sending (send.cpp).

/// The bookkeeping of one send, filled as the command group is completed.
struct SendState {
  std::optional<SentRcvMsgObj> newRequest;  ///< for a request other than C-CANCEL-RQ
  std::optional<uint32_t> boundRequest;     ///< the message ID of the request a response answers
  uint8_t contextId = 0;                    ///< of the context that carries the PDVs
  QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;
  bool hasDataSet = false;
  /// Given: bytes of a data set follow the message's attributes, so that it has one in any case.
  bool dataSetFollows = false;
  uint16_t status = 0;  ///< of a response
};

/// Completes and checks the command group of a message to be sent (PS3.7 9.3 and 10.3) and picks
/// the presentation context. Nothing is sent. `status` is given for a response.
QXStatus SetMessage(SesObj& session, MsgObj& message, std::optional<uint16_t> status,
                    const char* serviceName, SendState& state);

/// Sends a message whose command group SetMessage has completed. The data set comes from the
/// message, or when `rest` is given, the message's attributes come first and then those bytes. In
/// a deflated syntax the bytes of `rest` are the whole data set, deflated already.
using DataSetTail = FunctionRef<QXStatus(StreamOutput&)>;
QXStatus sendCompletedMessage(SesObj& session, MsgObj& message, SendState& state,
                              std::optional<DataSetTail> rest = std::nullopt);

/// The whole send of QX_Send_Request_Message and QX_Send_Response_Message.
QXStatus SendMessageTo(SesObj& session, int32_t messageId, std::optional<uint16_t> status,
                       const char* serviceName);

/// After the send: keeps the new request, and lets go of the request that a final response
/// answers.
void recordSentMessage(SesObj& session, MsgObj& message, SendState& state);

/// Whether a C-FIND, C-GET or C-MOVE response says that more are to come.
bool isPendingResponse(uint16_t command, uint16_t status);

/// The Status of a response. One that cannot be read is logged as a warning under `logName`.
std::optional<uint16_t> responseStatus(MsgObj& message, const char* logName);

// Reading (read.cpp).

/// Where the data set of a DIMSE message begins: everything after the command group.
inline constexpr Tag kFirstNonCommandTag{0x0001, 0x0000};

/// How long the rest of a data set is awaited when it is read on in a later call and no other time
/// is given.
inline constexpr int32_t kDataSetTimeout = 60;

/// What a read gives.
struct ReadOutput {
  int32_t* messageId;
  const char** serviceName;
  uint16_t* command;
};

/// Reads the next message, or goes on with one read up to a tag, and answers C-ECHO requests on
/// the way when the library serves them. A failure that ends the association has destroyed it.
QXStatus readMessage(SesObj& session, int32_t timeout, bool isContinuation, Tag stopTag,
                     ReadOutput output);

/// Whether a read failed because the peer released, aborted or closed. The read has logged that as
/// an error where it came inside a message, or while a request of ours awaited its answer.
bool hasPeerEnded(QXStatus status);

/// Frees a C-ECHO request that has been read and answers it with success (PS3.7 9.3.5).
QXStatus answerEcho(SesObj& session, int32_t requestId);

/// The QXStatus of a reading that ended for a reason of the network; it carries out what that
/// reason calls for, such as answering a release request, and destroys the session.
QXStatus MapReadError(SesObj& session, const PdvSource& source, uint16_t level = QX_LOG_ERROR);

/// The partial-read record of the message that the session is reading, if `messageId` is it.
PartialReadRec* partialReadOf(SesObj& session, int32_t messageId);

/// Ends the reading of a message up to a tag: the session reads new messages again.
void endPartialRead(SesObj& session);

}  // namespace quexon

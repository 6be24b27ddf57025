// Reading a DIMSE message: its command group, the bookkeeping of outstanding requests that it
// brings, and its data set, whole or up to a tag (PS3.7 6.3.1, 9.1).
#include <algorithm>

#include "foundation/commands.h"
#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/listing.h"
#include "message/object/objects.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "network/dimse/dimse.h"
#include "network/upper_layer/upper_layer.h"
#include "quexon/dimse.h"
#include "quexon/library.h"
#include "quexon/services.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr char kLogName[] = "ReadMessageToTag";
constexpr Tag kLastCommandTag{0x0000, 0xFFFF};
// The Command Data Set Type that says no data set follows. Any other value means that one does.
constexpr uint16_t kDataSetAbsent = 0x0101;
// The UPS Push SOP class. Requests on a UPS instance name this class even when the context was
// accepted for another UPS class, which recordRequest allows for.
constexpr char kUpsPush[] = "1.2.840.10008.5.1.4.34.6.1";

/// The number by which the log names a read error of no other kind.
constexpr int32_t kOtherReadError = 2024;

// Responses have the top bit set: C-ECHO-RQ is 0x0030 and C-ECHO-RSP is 0x8030. C-CANCEL-RQ is
// 0x0FFF, so it does not count as a response and callers test for it separately.
bool isResponse(uint16_t command) { return (command & 0x8000) != 0; }

// These requests carry the Requested SOP Class and Instance UIDs, where the others carry the
// Affected ones. recordRequest picks the tags to read by this.
bool namesRequestedInstance(uint16_t command) {
  return command == N_GET_RQ || command == N_SET_RQ || command == N_ACTION_RQ ||
         command == N_DELETE_RQ;
}

bool namesNoInstance(uint16_t command) {
  return command == C_FIND_RQ || command == C_GET_RQ || command == C_MOVE_RQ ||
         command == C_ECHO_RQ;
}

// N-CREATE and N-EVENT-REPORT use the Affected UIDs but still concern a UPS instance, so they are
// added here. A C-FIND-RQ is not among them, and its class is looked up as it stands.
bool addressesUpsInstance(uint16_t command) {
  return namesRequestedInstance(command) || command == N_CREATE_RQ || command == N_EVENT_REPORT_RQ;
}

/// Ends the association for a message that breaks the rules.
QXStatus badMessage(SesObj& session, QXStatus status) {
  // The session is gone after this, so a caller has to return the status at once and leave the
  // session alone.
  AbortSession(session);
  return status;
}

// The decoder's own status goes to the log alone; the caller gets QX_ERR_PEER_MESSAGE whatever the
// decoding error was.
QXStatus improper(SesObj& session, QXStatus status) {
  QXlog_Function(kLogName, QX_LOG_ERROR, "Message received encoded improperly %s",
                 QX_Error_Message(status));
  return badMessage(session, QX_ERR_PEER_MESSAGE);
}

/// A stall once part of the message has come: what the peer sends next belongs to no message.
QXStatus stalledInTransfer(SesObj& session) {
  QXlog_Function(kLogName, QX_LOG_ERROR,
                 "Inactivity timeout in QX_Read_Message, closing connection");
  return badMessage(session, QX_ERR_TIMED_OUT_IN_TRANSFER);
}

const ContextObj* contextWithId(const SesObj& session, uint8_t id) {
  const auto found = std::ranges::find(session.contexts, id, &ContextObj::id);
  return found == session.contexts.end() ? nullptr : &*found;
}

/// The service of a SOP class, also of one that a context was accepted for without the library
/// knowing it (through the storage class or a related class).
const SopObj* serviceOfClass(const SesObj& session, std::string_view uid, uint8_t contextId) {
  // The library's own table comes first. After that a class counts only on the context it was
  // accepted for: one accepted on context 3 is not recognized in a message that came on context 5.
  if (const SopObj* service = QXI_GetSOPEntryByUID(uid)) return service;
  for (const ContextObj& context : session.contexts) {
    if (context.id == contextId && context.sopClassUid == uid) return context.service;
  }
  return nullptr;
}

/// What the command group says about the message's service.
struct Bookkeeping {
  const SopObj* service = nullptr;
  bool anyContextService = false;  ///< a UPS request, which takes the context's own class
};

// The request is recorded only after its message ID and service have been found, so a rejected one
// leaves no entry behind. Later a C-CANCEL-RQ looks for its request in this list.
Result<Bookkeeping> recordRequest(SesObj& session, MsgObj& message, uint8_t contextId) {
  const uint16_t command = message.command;
  SentRcvMsgObj record{.contextId = contextId};
  const Result<uint16_t> id = readNumber<uint16_t>(message, QX_ATT_MESSAGE_ID);
  if (!id) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Error Decoding message ID field: %s",
                   QX_Error_Message(id.status()));
    return QX_ERR_PEER_MESSAGE;
  }
  record.messageId = *id;
  const Tag classTag = namesRequestedInstance(command) ? QX_ATT_REQUESTED_SOP_CLASS_UID
                                                       : QX_ATT_AFFECTED_SOP_CLASS_UID;
  Result<String> uid = readText(message, classTag);
  if (!uid) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Error decoding SOP class UID: %s",
                   QX_Error_Message(uid.status()));
    return QX_ERR_PEER_MESSAGE;
  }
  Bookkeeping books;
  // The context's own class replaces the UID, so that the service found is the one negotiated, and
  // the flag lets findContext accept the context without comparing services. If no context has
  // this ID, the UID stays and findContext then finds nothing, which ends the association.
  if (*uid == kUpsPush && addressesUpsInstance(command)) {
    if (const ContextObj* context = contextWithId(session, contextId)) uid = context->sopClassUid;
    books.anyContextService = true;
  }
  books.service = serviceOfClass(session, *uid, contextId);
  if (!books.service) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Invalid SOP Class UID (%s) received", uid->c_str());
    return QX_ERR_PEER_MESSAGE;
  }
  record.service = books.service;
  if (!namesNoInstance(command)) {
    const Tag instanceTag = namesRequestedInstance(command) ? QX_ATT_REQUESTED_SOP_INSTANCE_UID
                                                            : QX_ATT_AFFECTED_SOP_INSTANCE_UID;
    // An instance UID that cannot be read is no error: the record keeps its empty one. The message
    // ID and the class UID are required.
    if (Result<String> instance = readText(message, instanceTag)) record.sopInstanceUid = *instance;
  }
  const Lock lock(session.lock);
  session.receivedRequests.push_back(std::move(record));
  return books;
}

/// An answer takes the service of its request, and should have come on the request's context.
void takeRequest(const SentRcvMsgObj& request, uint8_t contextId, const char* answer,
                 Bookkeeping& books) {
  // A wrong context is just a warning at this point, but findContext still judges it by the
  // service set here. A response to a request on context 1 that comes on context 3 passes if
  // context 3 has the same service; otherwise ACCEPT_ANY_PRESENTATION_CONTEXT decides.
  books.service = request.service;
  if (request.contextId != contextId) {
    QXlog_Function(kLogName, QX_LOG_WARNING,
                   "Invalid presentation context (%u) in %s, expecting %u", uint32_t{contextId},
                   answer, uint32_t{request.contextId});
  }
}

/// A response finds the request that it answers, which it lets go of unless more are to come.
void settleResponse(SesObj& session, uint16_t command, uint16_t id, uint8_t contextId,
                    uint16_t status, Bookkeeping& books) {
  const Lock lock(session.lock);
  auto& sent = session.sentRequests;
  const auto found = std::ranges::find(sent, uint32_t{id}, &SentRcvMsgObj::messageId);
  // The service stays null, and recordAnswer then falls back on the Affected SOP Class UID. The
  // unknown ID alone does not end the association.
  if (found == sent.end()) {
    QXlog_Function(kLogName, QX_LOG_WARNING, "Invalid responding message ID received: %u",
                   uint32_t{id});
    return;
  }
  // The entry has to be read before it is erased. A C-FIND response with status 0xFF00 (pending)
  // leaves it in place for the responses to come, and the one with 0x0000 removes it.
  takeRequest(*found, contextId, "response", books);
  if (!isPendingResponse(command, status)) sent.erase(found);
}

/// A C-CANCEL-RQ finds the request that it cancels, or else takes the service of its context.
void settleCancel(SesObj& session, uint16_t id, uint8_t contextId, Bookkeeping& books) {
  const Lock lock(session.lock);
  const auto& received = session.receivedRequests;
  const auto found = std::ranges::find(received, uint32_t{id}, &SentRcvMsgObj::messageId);
  if (found == received.end()) {
    if (const ContextObj* context = contextWithId(session, contextId)) {
      books.service = context->service;
    }
    return;
  }
  // The cancelled request stays in the list, because a final response to it is still owed.
  takeRequest(*found, contextId, "C_CANCEL_RQ", books);
}

/// An answer to no known request names its service by the Affected SOP Class UID.
Result<Bookkeeping> serviceOfAffectedClass(SesObj& session, MsgObj& message, uint8_t contextId) {
  const Result<String> uid = readText(message, QX_ATT_AFFECTED_SOP_CLASS_UID);
  if (!uid) {
    QXlog_Function(kLogName, QX_LOG_ERROR,
                   "Error Decoding SOP class UID to determine presentation context is correct: %s",
                   QX_Error_Message(uid.status()));
    return QX_ERR_PEER_MESSAGE;
  }
  Bookkeeping books;
  books.service = serviceOfClass(session, *uid, contextId);
  if (books.service) return books;
  QXlog_Function(kLogName, QX_LOG_ERROR, "Invalid SOP Class UID (%s) received", uid->c_str());
  return QX_ERR_PEER_MESSAGE;
}

/// A response, or a C-CANCEL-RQ, names the request it belongs to.
Result<Bookkeeping> recordAnswer(SesObj& session, MsgObj& message, uint8_t contextId) {
  const uint16_t command = message.command;
  // A status that cannot be read counts as 0, which is success and therefore final, so the request
  // is not kept waiting for more responses.
  const uint16_t status =
      isResponse(command) ? responseStatus(message, kLogName).value_or(0) : uint16_t{0};
  Bookkeeping books;
  const Result<uint16_t> id = readNumber<uint16_t>(message, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO);
  if (!id) {
    QXlog_Function(kLogName, QX_LOG_WARNING, "Error Decoding response message ID field: %s",
                   QX_Error_Message(id.status()));
  } else if (isResponse(command)) {
    settleResponse(session, command, *id, contextId, status, books);
  } else {
    settleCancel(session, *id, contextId, books);
  }
  // The service is still null when the ID could not be read, or when it matched no request and,
  // for a cancel, the context gave none either. The class UID is the last resort, and a failure
  // there ends the association.
  if (books.service) return books;
  return serviceOfAffectedClass(session, message, contextId);
}

/// The accepted context that the PDVs came on, for the message's service.
const ContextObj* findContext(const SesObj& session, const Bookkeeping& books, uint8_t id) {
  // Both ways of filling `books` succeed only with a service, so its name can be used here and by
  // the caller without a null check.
  const bool anyContext = configBool(ACCEPT_ANY_PRESENTATION_CONTEXT);
  const ContextObj* meta = nullptr;
  for (const ContextObj& context : session.contexts) {
    if (context.id != id) continue;
    if (books.anyContextService || context.service == books.service) return &context;
    if (!anyContext) continue;
    // Entries can share an ID, so the search goes on past a meta context in case a later entry
    // matches the service exactly. The first meta context is the fallback and is accepted without
    // a warning.
    if (context.isOfMetaContext) {
      if (!meta) meta = &context;
      continue;
    }
    QXlog_Function(kLogName, QX_LOG_WARNING,
                   "Invalid presentation context in P-DATA PDU received (%d) for service %s",
                   int32_t{id}, books.service->name);
    return &context;
  }
  return meta;
}

/// Whether the peer released, aborted or closed while no message was on its way: an end that it
/// may choose at any time, and no fault.
bool isEndByPeer(const PdvSource& source) {
  const ReadFault fault = source.fault();
  const bool isEnd = fault == ReadFault::ReleaseRequested || fault == ReadFault::PeerAborted ||
                     fault == ReadFault::ConnectionClosed;
  // mayPeerEnd() turns false as soon as a PDV, or just part of a PDU, has come in. From then on
  // the same three faults are logged as errors.
  return isEnd && source.mayPeerEnd();
}

/// The peer may end the association before a new message, unless a request of ours awaits its
/// answer.
bool mayPeerEnd(SesObj& session) {
  const Lock lock(session.lock);
  return session.sentRequests.empty();
}

/// Reads the command group into the message and takes what it says. QX_OK with the data-set type.
Result<uint16_t> readCommandGroup(SesObj& session, MsgObj& message, PdvSource& source) {
  // With no context given, the first PDV sets it, and a later command PDV on another context fails
  // as WrongPdv. The command group is in Implicit VR Little Endian whatever syntax the context
  // has, so the message's own syntax is not used yet.
  source.expect(true, std::nullopt);
  const DecodeOptions options{.syntax = IMPLICIT_LITTLE_ENDIAN,
                              .range = {Tag{}, kLastCommandTag},
                              .application = session.application()};
  const DecodeOutcome outcome = QXI_DecodeStream(message, options, BlockSource(source));
  if (outcome.status != QX_OK) {
    // Has to be decided before MapReadError, which does not tell the two cases apart. If nothing
    // has come, the association stays usable and the caller may read again; if part of the message
    // has, it is aborted.
    if (source.fault() == ReadFault::TimedOut) {
      return source.hasTakenAny() ? stalledInTransfer(session) : QX_ERR_TIMED_OUT;
    }
    // Worked out before MapReadError, which can destroy the session whose handle the source asks.
    const uint16_t level = isEndByPeer(source) ? QX_LOG_INFO : QX_LOG_ERROR;
    logDecodeFailure(outcome, level);
    if (source.fault() != ReadFault::None) return MapReadError(session, source, level);
    // No fault of the source means that the bytes did arrive but could not be decoded. What was
    // decoded is logged before the association is aborted.
    QXlog_Command_Group_Elements(message, Direction::Received, source.contextId());
    QXlog_Message(message, Direction::Received, source.contextId());
    return improper(session, outcome.status);
  }
  const uint8_t contextId = source.contextId();
  QXlog_Command_Group_Elements(message, Direction::Received, contextId);
  const Result<uint16_t> command = readNumber<uint16_t>(message, QX_ATT_COMMAND_FIELD);
  if (!command) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "No command in received message");
    return badMessage(session, QX_ERR_PEER_MESSAGE);
  }
  // Set before the bookkeeping below, since recordRequest and recordAnswer take the command from
  // the message.
  message.command = *command;
  if (!QXI_IsValidCommand(*command)) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Invalid command (0x%4.4X) in message received",
                   uint32_t{*command});
    return badMessage(session, QX_ERR_PEER_MESSAGE);
  }
  const Result<uint16_t> dataSetType = readNumber<uint16_t>(message, QX_ATT_COMMAND_DATA_SET_TYPE);
  if (!dataSetType) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "No dataset code in received message");
    return badMessage(session, QX_ERR_PEER_MESSAGE);
  }
  // A C-CANCEL-RQ goes with the responses because it, too, names another message in Message ID
  // Being Responded To.
  const bool isAnswer = isResponse(*command) || *command == C_CANCEL_RQ;
  const Result<Bookkeeping> books = isAnswer ? recordAnswer(session, message, contextId)
                                             : recordRequest(session, message, contextId);
  if (!books) return badMessage(session, books.status());
  const ContextObj* context = findContext(session, *books, contextId);
  if (!context) {
    QXlog_Function(kLogName, QX_LOG_ERROR,
                   "Invalid presentation context in P-DATA PDU received (%d) for service %s",
                   int32_t{contextId}, books->service->name);
    return badMessage(session, QX_ERR_PEER_MESSAGE);
  }
  // Taken from the context for the data set; readDataSet decodes with it.
  message.transferSyntax = context->transferSyntax;
  setService(message, books->service->name, *command);
  return *dataSetType;
}

/// Decodes the data set up to the stop tag, from where the last run stopped.
QXStatus readDataSet(SesObj& session, MsgObj& message, PdvSource& source, Tag stopTag,
                     bool isContinuation) {
  // The record must exist already: ReadMessageToTag creates it before the first run, and
  // continueRead checks for it.
  PartialReadRec& partial = *message.extras->partialRead;
  // A continuation is held to the context of the command from its first PDV on. A first run
  // accepts any context here and compares it after decoding.
  source.expect(false, isContinuation ? std::optional(partial.contextId) : std::nullopt);
  const DecodeOptions options{
      .syntax = message.transferSyntax,
      .range = {isContinuation ? partial.lastTag : kFirstNonCommandTag, stopTag},
      .application = session.application()};
  StreamInput& input = partial.context.input;
  // The source is a local of the caller, while the input lives on in the message's record. It is
  // therefore detached right after decoding, before any of the returns below.
  input.attach(BlockSource(source));
  const DecodeOutcome outcome = QXI_DecodeStream(message, options, partial.context);
  input.detach();
  // Both values are for the next run, which starts at this tag. `inflates` stays true once set,
  // even after the inflation itself has finished.
  partial.lastTag = outcome.lastTag;
  partial.inflates = partial.inflates || input.isInflating();
  if (outcome.status != QX_OK) {
    // The command group has already come, so a timeout here is always in the middle of a message
    // and ends the association, even if no data-set PDV has arrived.
    if (source.fault() == ReadFault::TimedOut) return stalledInTransfer(session);
    logDecodeFailure(outcome, QX_LOG_ERROR);
    if (source.fault() != ReadFault::None) return MapReadError(session, source);
    return improper(session, outcome.status);
  }
  // Without any PDV the source reports context 0, which would look like a mismatch, so the
  // contexts are compared only once the input has moved.
  if (!isContinuation && source.contextId() != partial.contextId &&
      source.fault() == ReadFault::None && input.position() != 0) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Command/dataset contexts different");
    return badMessage(session, QX_ERR_PEER_MESSAGE);
  }
  // The last PDV may be in while bytes of it still wait to be decoded or inflated, so all three
  // must hold. With a stop tag of (7FE0,0010) and a data set that ends at (0020,0013), everything
  // is used up and no continuation is needed.
  const bool isWhole = input.hasLastBlock() && input.available().empty() && !input.isInflating();
  if (stopTag == kLastTag || isWhole) {
    // `partial` and `input` refer into this record, so neither may be used after the reset.
    message.extras->partialRead.reset();
    session.messageBeingRead = kNoId;
  } else {
    // While this is set, reads of a new message are refused and continueRead accepts this message
    // alone.
    session.messageBeingRead = message.id;
  }
  return QX_OK;
}

QXStatus continueRead(SesObj& session, Tag stopTag, ReadOutput output) {
  QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(*output.messageId));
  *output.serviceName = message.name.c_str();
  *output.command = message.command;
  // Null also for a message that has been read whole, since its record is dropped at the end.
  PartialReadRec* partial = partialReadOf(session, message.id);
  if (!partial) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Can't continue. No additional data");
    return QX_ERR_MESSAGE_ID;
  }
  // Decoding cannot go back. A stop tag equal to the last tag is allowed, and on this error the
  // message stays as it is and can be continued with a later tag.
  if (partial->lastTag > stopTag) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Can't continue. Already read message past stop tag.");
    return QX_ERR_TAG;
  }
  // A later call: the rest is awaited afresh, and then each PDV for INACTIVITY_TIMEOUT.
  session.handle->firstReadDone = false;
  PdvSource source(*session.handle, kDataSetTimeout);
  // Each failure of readDataSet has ended the association, so what follows cleans up the message
  // and the caller's ID but leaves the session alone.
  const QXStatus status = readDataSet(session, message, source, stopTag, true);
  if (status != QX_OK) {
    // What was read of it must not pass for the whole message.
    QXI_DestroyObject(message);
    *output.messageId = kNoId;
  }
  return status;
}

QXStatus ReadMessageToTag(SesObj& session, int32_t timeout, bool isContinuation, Tag stopTag,
                          ReadOutput output) {
  if (!output.messageId || !output.serviceName || !output.command) return QX_ERR_NULL_PARAMETER;
  // (0001,0000) itself is allowed and means that just the command group is read.
  if (stopTag < kFirstNonCommandTag) {
    QXlog_Function(kLogName, QX_LOG_ERROR,
                   "The value of the stop tag should have a value within the data set");
    return QX_ERR_TAG;
  }
  *output.serviceName = nullptr;
  if (session.isPending) return QX_ERR_INVALID_NOW;
  // For a continuation the message ID is an input, so this branch has to come before the ID is
  // reset.
  if (isContinuation) return continueRead(session, stopTag, output);

  *output.messageId = kNoId;
  // The rest of the unfinished data set is still to come on the connection and would be taken for
  // the next command group.
  if (session.messageBeingRead != kNoId) return QX_ERR_MESSAGE_UNFINISHED;
  if (dimseOf(session).messageIsBroken) return badMessage(session, QX_ERR_ASSOCIATION_ABORTED);
  session.handle->firstReadDone = false;
  // Owned here until release() at the end, so every earlier return frees the message and the
  // caller's ID stays kNoId. The service name handed out points into the message and is valid only
  // as long as the message is.
  OwnedObject message = QXI_CreateMsgObject(ObjectKind::Message);
  PdvSource source(*session.handle, timeout, mayPeerEnd(session));
  QX_ASSIGN_OR_RETURN(const uint16_t dataSetType, readCommandGroup(session, *message, source));
  if (dataSetType != kDataSetAbsent) {
    PartialReadRec& partial = message->needExtras().partialRead.emplace();
    partial.contextId = source.contextId();
    // With a timeout of 0 the data set still gets 60, because running out of time here aborts the
    // association, whereas it does not while no part of a message has come. Other values are used
    // unchanged.
    const int32_t wait = timeout == 0 ? kDataSetTimeout : timeout;
    PdvSource dataSource(*session.handle, wait);
    // Every element lies beyond this stop tag; the data set stays untouched on the connection,
    // deflated or not, for the streamed reads.
    if (stopTag == kFirstNonCommandTag) {
      session.messageBeingRead = message->id;
    } else {
      QX_RETURN_IF_ERROR(readDataSet(session, *message, dataSource, stopTag, false));
    }
  }
  QXlog_Message(*message, Direction::Received, source.contextId());
  *output.serviceName = message->name.c_str();
  *output.command = message->command;
  *output.messageId = message.release()->id;
  return QX_OK;
}

// An application whose service list contains echo gets the requests itself. With no list, or one
// without echo, the library answers them, provided AUTO_ECHO_SUPPORT is on.
bool isServedHere(const SesObj& session, uint16_t command) {
  return command == C_ECHO_RQ && configBool(AUTO_ECHO_SUPPORT) &&
         !(session.serviceList && session.serviceList->containsEcho());
}

QXStatus readSetup(int32_t associationId, int32_t timeout, bool isContinuation, Tag stopTag,
                   ReadOutput output) {
  return runNetworkCall(associationId, "ReadMessageToTagSetup", [&](SesObj& session) {
    if (!session.application()) return QX_ERR_NO_APPLICATIONS;
    return readMessage(session, timeout, isContinuation, stopTag, output);
  });
}

}  // namespace

QXStatus answerEcho(SesObj& session, int32_t requestId) {
  // Stays 0 when the request is gone or its ID cannot be read; the response is sent all the same.
  // The ID is copied out before the request is destroyed.
  uint16_t requestMessageId = 0;
  if (MsgObj* request = findObject(requestId)) {
    if (const Result<uint16_t> id = readNumber<uint16_t>(*request, QX_ATT_MESSAGE_ID)) {
      requestMessageId = *id;
    }
    QXI_DestroyObject(*request);
  }
  Result<OwnedObject> response = openMessage(kEchoService, C_ECHO_RSP);
  if (!response) {
    QXlog_Function("ReadMessageToTagSetup", QX_LOG_ERROR, "Unable to open echo response message");
    return badMessage(session, QX_ERR_ASSOCIATION_ABORTED);
  }
  MsgObj& message = **response;
  // Its own request, and not the oldest one, which may be a C-FIND that is still running.
  setValue(message, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO, requestMessageId);
  setValue(message, QX_ATT_STATUS, uint16_t{0});
  const QXStatus status = SendMessageTo(session, message.id, uint16_t{0}, nullptr);
  // Any other failure aborts the association below, so callers see either QX_OK or
  // QX_ERR_ASSOCIATION_ABORTED.
  if (status == QX_OK || status == QX_ERR_ASSOCIATION_ABORTED) return status;
  QXlog_Function("ReadMessageToTagSetup", QX_LOG_ERROR, "Unable to send echo response message");
  return badMessage(session, QX_ERR_ASSOCIATION_ABORTED);
}

bool hasPeerEnded(QXStatus status) {
  return status == QX_ERR_ASSOCIATION_CLOSED || status == QX_ERR_ASSOCIATION_ABORTED ||
         status == QX_ERR_NETWORK_SHUTDOWN;
}

QXStatus MapReadError(SesObj& session, const PdvSource& source, uint16_t level) {
  constexpr char kName[] = "QX_Read_Message";
  switch (source.fault()) {
    // The one case that leaves the session alive; after all the others the caller must not use it.
    case ReadFault::TimedOut: return QX_ERR_TIMED_OUT;
    case ReadFault::ReleaseRequested:
      // The release is answered before the session is destroyed, as the answer needs the open
      // connection.
      if (session.handle->isOpen()) DUL_release_response(*session.handle);
      DestroySession(session);
      return QX_ERR_ASSOCIATION_CLOSED;
    case ReadFault::PeerAborted:
      QXlog_Function(kName, level, "Network peer aborted the association");
      DestroySession(session);
      return QX_ERR_ASSOCIATION_ABORTED;
    case ReadFault::ConnectionClosed:
      QXlog_Function(kName, level, "Network connection unexpectedly shutdown");
      DestroySession(session);
      return QX_ERR_NETWORK_SHUTDOWN;
    case ReadFault::AbortRequested: AbortSession(session); return QX_ERR_ASSOCIATION_ABORTED;
    // Takes in a PDV of the wrong kind or context. It is logged as an error whatever `level` says,
    // since that applies to an end by the peer.
    default:
      QXlog_Function(kName, QX_LOG_ERROR, "Read error %d occurred", kOtherReadError);
      AbortSession(session);
      return QX_ERR_SYSTEM;
  }
}

PartialReadRec* partialReadOf(SesObj& session, int32_t messageId) {
  // When nothing is being read, messageBeingRead is kNoId too, so that ID is excluded explicitly.
  if (session.messageBeingRead != messageId || messageId == kNoId) return nullptr;
  MsgObj* message = findObject(messageId);
  return message && message->extras ? message->extras->partialRead.get() : nullptr;
}

// Takes nothing from the connection. A data-set PDV still to come would meet the next read where
// it expects a command, and that read would abort the association.
void endPartialRead(SesObj& session) {
  MsgObj* message = findObject(session.messageBeingRead);
  if (message && message->extras) message->extras->partialRead.reset();
  session.messageBeingRead = kNoId;
}

QXStatus readMessage(SesObj& session, int32_t timeout, bool isContinuation, Tag stopTag,
                     ReadOutput output) {
  QXStatus status = ReadMessageToTag(session, timeout, isContinuation, stopTag, output);
  // Each read gets the full timeout again: with 30, an echo answered after 20 seconds lets the
  // call wait up to 50. A continuation returns a message that the caller already has, so it does
  // not loop.
  while (status == QX_OK && !isContinuation && isServedHere(session, *output.command)) {
    // The caller's ID is cleared before the request is freed, so it does not name a freed message
    // if the answer fails.
    QX_RETURN_IF_ERROR(answerEcho(session, std::exchange(*output.messageId, kNoId)));
    status = ReadMessageToTag(session, timeout, false, stopTag, output);
  }
  return status;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Read_Message(int32_t associationId, int32_t timeout, int32_t* messageId,
                                 char** serviceName, uint16_t* command) {
  return exported([&] {
    return readSetup(associationId, timeout, false, kLastTag,
                     {messageId, const_cast<const char**>(serviceName), command});
  });
}

QXStatus QX_CALL QX_Read_Message_To_Tag(int32_t associationId, int32_t timeout, uint32_t stopTag,
                                        int32_t* messageId, char** serviceName, uint16_t* command) {
  return exported([&] {
    // The name is passed out as `char**`, but the text belongs to the message and must not be
    // freed by itself.
    return readSetup(associationId, timeout, false, stopTag,
                     {messageId, const_cast<const char**>(serviceName), command});
  });
}

QXStatus QX_CALL QX_Continue_Read_Message_To_Tag(int32_t associationId, uint32_t stopTag,
                                                 int32_t* messageId) {
  return exported([&] {
    const char* serviceName = nullptr;
    uint16_t command = 0;
    // The 0 has no effect, since continueRead waits for kDataSetTimeout. The two locals are there
    // because null outputs are refused.
    return readSetup(associationId, 0, true, stopTag, {messageId, &serviceName, &command});
  });
}

// Reads to the end of the data set, after which the session takes new messages again. If that read
// fails, the message is destroyed and the caller's ID becomes kNoId.
QXStatus QX_CALL QX_Continue_Read_Message(int32_t associationId, int32_t* messageId) {
  return exported([&] {
    const char* serviceName = nullptr;
    uint16_t command = 0;
    return readSetup(associationId, 0, true, kLastTag, {messageId, &serviceName, &command});
  });
}

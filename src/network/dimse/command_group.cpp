// Completing the command group of a message to be sent (PS3.7 9.3, 10.3, E.1), and choosing the
// presentation context that carries it.
#include <algorithm>
#include <atomic>

#include "foundation/config/config.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "network/dimse/dimse.h"
#include "quexon/library.h"
#include "quexon/services.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr char kLogName[] = "SetMessage";

constexpr uint16_t kResponseBit = 0x8000;
constexpr uint16_t kDataSetAbsent = 0x0101;
constexpr uint16_t kDataSetPresent = 0x0000;
constexpr uint16_t kSuccess = 0x0000;
constexpr uint16_t kPending = 0xFF00;
constexpr uint16_t kPendingWithWarnings = 0xFF01;

/// After 32000 the IDs start again at 1.
constexpr uint32_t kLastMessageId = 32000;
constexpr uint32_t kFirstReusedId = 1;

constexpr char kRecognitionCode[] = "ACR-NEMA 2.0";

/// Unified Procedure Step (PS3.4 CC): requests other than C-FIND go to the push class.
constexpr char kUpsPush[] = "1.2.840.10008.5.1.4.34.6.1";
constexpr char kUpsWatch[] = "1.2.840.10008.5.1.4.34.6.2";
constexpr char kUpsPull[] = "1.2.840.10008.5.1.4.34.6.3";
constexpr char kUpsEvent[] = "1.2.840.10008.5.1.4.34.6.4";

bool isUps(std::string_view uid) {
  return uid == kUpsPush || uid == kUpsWatch || uid == kUpsPull || uid == kUpsEvent;
}

/// What a command must carry.
enum Need : uint16_t {
  kAffectedClass = 1 << 0,
  kRequestedClass = 1 << 1,
  kAffectedInstance = 1 << 2,  ///< under SEND_SOP_INSTANCE_UID
  kRequestedInstance = 1 << 3,
  kPriority = 1 << 4,
  kEchoPriority = 1 << 5,  ///< under SEND_ECHO_PRIORITY
  kMoveDestination = 1 << 6,
  kEventType = 1 << 7,
  kActionType = 1 << 8,
  kInstanceOfRequest = 1 << 9,           ///< a response copies the request's instance
  kInstanceOfRequestOnSuccess = 1 << 10  ///< the same, when its status is success
};

struct CommandRule {
  uint16_t command;
  uint16_t needs;
};

// clang-format off
constexpr CommandRule kCommandRules[] = {
    {C_STORE_RQ,         kAffectedClass | kPriority | kAffectedInstance},
    {C_GET_RQ,           kAffectedClass | kPriority},
    {C_FIND_RQ,          kAffectedClass | kPriority},
    {C_MOVE_RQ,          kAffectedClass | kPriority | kMoveDestination},
    {C_ECHO_RQ,          kAffectedClass | kEchoPriority},
    {N_EVENT_REPORT_RQ,  kAffectedClass | kAffectedInstance | kEventType},
    {N_GET_RQ,           kRequestedClass | kRequestedInstance},
    {N_SET_RQ,           kRequestedClass | kRequestedInstance},
    {N_ACTION_RQ,        kRequestedClass | kRequestedInstance | kActionType},
    {N_CREATE_RQ,        kAffectedClass},
    {N_DELETE_RQ,        kRequestedClass | kRequestedInstance},
    {C_CANCEL_RQ,        0},
    {C_STORE_RSP,        kInstanceOfRequest},
    {C_GET_RSP,          0},
    {C_FIND_RSP,         0},
    {C_MOVE_RSP,         0},
    {C_ECHO_RSP,         0},
    {N_EVENT_REPORT_RSP, kInstanceOfRequest},
    {N_GET_RSP,          kInstanceOfRequest},
    {N_SET_RSP,          kInstanceOfRequest},
    {N_ACTION_RSP,       kInstanceOfRequest},
    {N_CREATE_RSP,       kInstanceOfRequestOnSuccess},
    {N_DELETE_RSP,       kInstanceOfRequest},
};
// clang-format on

/// Fields that must be present with a value before the message goes, by need.
struct RequiredField {
  Need need;
  Tag tag;
};
constexpr RequiredField kRequiredFields[] = {
    {kAffectedInstance, QX_ATT_AFFECTED_SOP_INSTANCE_UID},
    {kRequestedInstance, QX_ATT_REQUESTED_SOP_INSTANCE_UID},
    {kEventType, QX_ATT_EVENT_TYPE_ID},
    {kActionType, QX_ATT_ACTION_TYPE_ID},
};

std::atomic<uint32_t> messageIdCounter{0};

/// 0, 1, 2 ... 32000, then 1 again.
uint32_t NextMessageID() {
  uint32_t current = messageIdCounter.load(std::memory_order_relaxed);
  uint32_t id = 0;
  do {
    id = current <= kLastMessageId ? current : kFirstReusedId;
  } while (!messageIdCounter.compare_exchange_weak(current, id + 1, std::memory_order_relaxed));
  return id;
}

bool isRequest(uint16_t command) { return (command & kResponseBit) == 0; }

QXStatus missing(Tag tag) {
  QXlog_Function(kLogName, QX_LOG_ERROR, "Required attribute (0000,%4.4X) missing", tag.element());
  return QX_ERR_ATTRIBUTE_REQUIRED;
}

QXStatus codingFailed(const char* field, QXStatus status) {
  QXlog_Function(kLogName, QX_LOG_ERROR, "Error Coding %s: %s", field, QX_Error_Message(status));
  return QX_ERR_SYSTEM;
}

/// A value that is not NULL: an empty one counts as absent in a command group.
bool hasNonNullValue(const TagObj& attribute) {
  return attribute.valueCount != 0 && attribute.length != 0;
}

/// A field of the command group, looked up once for all that is read of it and set in it.
class Field {
 public:
  Field(MsgObj& message, Tag tag, Vr vr)
      : message_(message), tag_(tag), vr_(vr), found_(QXI_FindTag(message, tag)) {}

  bool hasValue() const { return found_ && hasNonNullValue(*found_); }

  /// The first value.
  Result<uint16_t> number() const {
    return found_ ? readNumber<uint16_t>(message_, *found_) : readNumber<uint16_t>(message_, tag_);
  }

  /// Adds the attribute when absent, and sets its value.
  QXStatus set(const ValueInput& value, const char* name) {
    QX_RETURN_IF_ERROR(add(name));
    const QXStatus status = QXI_SetValueCore(Which::First, message_, *found_, value);
    return isStored(status) ? QX_OK : codingFailed(name, status);
  }

  /// The same for a number, the usual value of a field.
  QXStatus setNumber(uint16_t value, const char* name) {
    QX_RETURN_IF_ERROR(add(name));
    const QXStatus status = setUnsignedShort(message_, *found_, value);
    return isStored(status) ? QX_OK : codingFailed(name, status);
  }

  /// The same when it has no value; a value present stays.
  QXStatus fill(const ValueInput& value, const char* name) {
    return hasValue() ? QX_OK : set(value, name);
  }
  QXStatus fillNumber(uint16_t value, const char* name) {
    return hasValue() ? QX_OK : setNumber(value, name);
  }

 private:
  QXStatus add(const char* name) {
    if (found_) return QX_OK;
    const Result<TagObj&> added = QXI_AddTag(message_, tag_, vr_);
    if (!added) return codingFailed(name, added.status());
    found_ = &*added;
    return QX_OK;
  }

  MsgObj& message_;
  const Tag tag_;
  const Vr vr_;
  TagObj* found_;
};

Result<TagObj&> presentTag(MsgObj& message, Tag tag, Vr vr) {
  if (TagObj* attribute = QXI_FindTag(message, tag)) return *attribute;
  return QXI_AddTag(message, tag, vr);
}

bool hasValueIn(MsgObj& message, Tag tag) {
  const TagObj* attribute = QXI_FindTag(message, tag);
  return attribute && hasNonNullValue(*attribute);
}

Result<uint16_t> readField(MsgObj& message, Tag tag) {
  return Field(message, tag, Vr::US).number();
}

QXStatus fillIfEmpty(MsgObj& message, Tag tag, Vr vr, const ValueInput& value, const char* name) {
  return Field(message, tag, vr).fill(value, name);
}

QXStatus setField(MsgObj& message, Tag tag, Vr vr, const ValueInput& value, const char* name) {
  return Field(message, tag, vr).set(value, name);
}

/// The same for a field of one US.
QXStatus setNumberField(MsgObj& message, Tag tag, uint16_t value, const char* name) {
  return Field(message, tag, Vr::US).setNumber(value, name);
}

/// The ID already in the message, or a new one stored there.
Result<uint32_t> assignMessageId(MsgObj& message) {
  const Result<uint16_t> present = readField(message, QX_ATT_MESSAGE_ID);
  if (present) return uint32_t{*present};
  if (present.status() != QX_ERR_TAG && present.status() != QX_ERR_NO_VALUE &&
      present.status() != QX_VALUE_IS_NULL) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Error Decoding message ID field: %s",
                   QX_Error_Message(present.status()));
    return QX_ERR_SYSTEM;
  }
  const uint32_t id = NextMessageID();
  if (setNumberField(message, QX_ATT_MESSAGE_ID, static_cast<uint16_t>(id), "message ID field") !=
      QX_OK) {
    return QX_ERR_SYSTEM;
  }
  return id;
}

std::optional<SentRcvMsgObj> takeRecord(CObList<SentRcvMsgObj>& list, uint32_t messageId,
                                        bool remove) {
  const auto found = std::ranges::find(list, messageId, &SentRcvMsgObj::messageId);
  if (found == list.end()) return std::nullopt;
  SentRcvMsgObj record = *found;
  if (remove) list.erase(found);
  return record;
}

/// The request that a response or a C-CANCEL-RQ refers to (PS3.7 9.3.x, "Message ID Being
/// Responded To"). Without the field, the oldest outstanding one.
QXStatus bindRequest(SesObj& session, MsgObj& message, bool isResponse,
                     std::optional<SentRcvMsgObj>& bound) {
  Field field(message, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO, Vr::US);
  const Result<uint16_t> given = field.number();
  if (given) {
    if (!isResponse) return QX_OK;
    const Lock lock(session.lock);
    bound = takeRecord(session.receivedRequests, *given, false);
    if (!bound) {
      QXlog_Function(kLogName, QX_LOG_WARNING,
                     "Invalid Value for (0000,%4.4X): %d.  Unknown prior message ID ",
                     Tag(QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO).element(), int32_t{*given});
    }
    return QX_OK;
  }
  if (given.status() != QX_ERR_TAG && given.status() != QX_ERR_NO_VALUE &&
      given.status() != QX_VALUE_IS_NULL) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Error Decoding response message ID field: %s",
                   QX_Error_Message(given.status()));
    return QX_ERR_SYSTEM;
  }
  uint32_t oldest = 0;
  {
    const Lock lock(session.lock);
    const CObList<SentRcvMsgObj>& list =
        isResponse ? session.receivedRequests : session.sentRequests;
    if (list.empty()) return missing(QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO);
    oldest = list.front().messageId;
    if (isResponse) bound = list.front();
  }
  return field.setNumber(static_cast<uint16_t>(oldest), "response message ID field");
}

bool fits(const ContextObj& context, const MsgObj& message) {
  return message.transferSyntax == kNoSyntax || context.transferSyntax == message.transferSyntax;
}

const ContextObj* firstContext(const SesObj& session, const MsgObj& message,
                               FunctionRef<bool(const ContextObj&)> wanted) {
  const auto found = std::ranges::find_if(session.contexts, [&](const ContextObj& context) {
    return wanted(context) && fits(context, message);
  });
  return found == session.contexts.end() ? nullptr : &*found;
}

bool isServiceOf(const ContextObj& context, int32_t service) {
  return static_cast<int32_t>(context.service->number) == service;
}

/// The context whose class and syntax the message takes, and the one that carries its PDVs.
struct ChosenContexts {
  const ContextObj* own = nullptr;
  const ContextObj* carrier = nullptr;
};

ChosenContexts chooseContexts(const SesObj& session, const MsgObj& message, bool isNewRequest,
                              const std::optional<SentRcvMsgObj>& bound, const char* serviceName) {
  const auto ofMessage = [&](const ContextObj& c) {
    return isServiceOf(c, message.serviceIndex());
  };
  if (!isNewRequest) {
    const ContextObj* context =
        bound ? firstContext(session, message,
                             [&](const ContextObj& c) { return c.id == bound->contextId; })
              : firstContext(session, message, ofMessage);
    return {context, context};
  }
  ChosenContexts chosen{firstContext(session, message, ofMessage), nullptr};
  if (!serviceName) {
    chosen.carrier = chosen.own;
    return chosen;
  }
  for (const Service& entry : session.serviceList->services()) {
    if (std::string_view(entry.sop->name) != serviceName) continue;
    const auto number = static_cast<int32_t>(entry.sop->number);
    chosen.carrier =
        firstContext(session, message, [&](const ContextObj& c) { return isServiceOf(c, number); });
    if (chosen.carrier) break;
  }
  return chosen;
}

QXStatus noContext(const MsgObj& message) {
  if (message.transferSyntax == kNoSyntax) {
    QXlog(QX_LOG_T3,
          "Unable to find presentation context for %s message with no transfer syntax set",
          message.name.c_str());
  } else {
    QXlog(QX_LOG_T3,
          "Unable to find presentation context for %s message with transfer syntax set to %s",
          message.name.c_str(), QXI_GetNameForSyntax(message.transferSyntax));
  }
  return QX_ERR_SERVICE_UNACCEPTABLE;
}

/// The Affected SOP Class UID of a request, from the context (PS3.4 CC.2 for UPS).
Result<String> requestClass(const ContextObj& context, uint16_t command) {
  const String& uid = context.sopClassUid;
  if (!isUps(uid)) return uid;
  if (command != C_FIND_RQ) return String(kUpsPush);
  if (uid == kUpsWatch || uid == kUpsPull) return uid;
  QXlog_Function(kLogName, QX_LOG_ERROR,
                 "Incorrect value for attribute (0000,%4.4X) in C_FIND_RQ: %s",
                 Tag(QX_ATT_AFFECTED_SOP_CLASS_UID).element(), uid.c_str());
  return QX_ERR_SYSTEM;
}

/// The same for a response, from the request's service.
Result<String> responseClass(const std::optional<SentRcvMsgObj>& bound, uint16_t command) {
  if (!bound || !bound->service) return missing(QX_ATT_AFFECTED_SOP_CLASS_UID);
  const String uid(bound->service->uid);
  if (!isUps(uid) || command == C_FIND_RSP) return uid;
  return String(kUpsPush);
}

bool hasDataSetAttributes(MsgObj& message) {
  const Lock lock(message.lock);
  for (TagObj* attribute = message.attributes.lowerBound(kFirstNonCommandTag); attribute;
       attribute = attribute->next) {
    if (attribute->hasValue()) return true;
  }
  return false;
}

QXStatus setNames(MsgObj& message, bool isNewRequest) {
  // Both names or neither; mostly neither.
  const std::string initiator = configString(INITIATOR_NAME);
  if (initiator.empty()) return QX_OK;
  const std::string receiver = configString(RECEIVER_NAME);
  if (receiver.empty()) return QX_OK;
  const std::string_view first = isNewRequest ? initiator : receiver;
  const std::string_view second = isNewRequest ? receiver : initiator;
  QX_RETURN_IF_ERROR(setField(message, QX_ATT_INITIATOR, Vr::CS, first, "initiator field"));
  return setField(message, QX_ATT_RECEIVER, Vr::CS, second, "receiver field");
}

QXStatus setLengthToEnd(MsgObj& message, QX_TRANSFER_SYNTAX syntax) {
  if (!configBool(SEND_LENGTH_TO_END)) return QX_OK;
  const Result<TagObj&> field = presentTag(message, QX_ATT_COMMAND_LENGTH_TO_END, Vr::UL);
  if (!field) return QX_ERR_SYSTEM;
  const Result<uint32_t> command = encodedLength(
      message, {.mode = ExportMode::Network, .range = {QX_ATT_AFFECTED_SOP_CLASS_UID, 0x0000FFFF}});
  const Result<uint32_t> dataSet = encodedLength(
      message, {.syntax = syntax, .mode = ExportMode::Network, .range = {kFirstNonCommandTag}});
  if (!command || !dataSet || *command == kUndefinedLength || *dataSet == kUndefinedLength) {
    return QX_OK;
  }
  return setField(message, QX_ATT_COMMAND_LENGTH_TO_END, Vr::UL, *command + *dataSet,
                  "length to end field");
}

/// What a command is, and what it must carry under the present settings.
struct CommandKind {
  uint16_t command;
  uint16_t needs;
  bool isResponse;
  bool isNewRequest;  ///< a request other than C-CANCEL-RQ
  bool hasPriority;
};

Result<CommandKind> classify(uint16_t command) {
  const auto rule = std::ranges::find(kCommandRules, command, &CommandRule::command);
  if (rule == std::end(kCommandRules)) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Invalid Command type in Message");
    return QX_ERR_SYSTEM;
  }
  CommandKind kind{command, rule->needs, !isRequest(command), false, false};
  kind.isNewRequest = !kind.isResponse && command != C_CANCEL_RQ;
  if (kind.isResponse) kind.needs |= kAffectedClass;
  if (kind.isNewRequest && !configBool(SEND_SOP_CLASS_UID)) kind.needs &= ~kAffectedClass;
  if (!configBool(SEND_SOP_INSTANCE_UID)) kind.needs &= ~kAffectedInstance;
  kind.hasPriority = (kind.needs & kPriority) ||
                     ((kind.needs & kEchoPriority) && configBool(SEND_ECHO_PRIORITY)) ||
                     (kind.isResponse && configBool(SEND_RESPONSE_PRIORITY));
  return kind;
}

/// A response or a C-CANCEL-RQ: its status, and the request that it answers.
QXStatus bindAnswered(SesObj& session, MsgObj& message, const CommandKind& kind,
                      std::optional<uint16_t> status, SendState& state,
                      std::optional<SentRcvMsgObj>& bound) {
  if (kind.isResponse) {
    if (const std::optional<uint16_t> given = responseStatus(message, kLogName)) {
      state.status = status.value_or(*given);
    }
  }
  QX_RETURN_IF_ERROR(bindRequest(session, message, kind.isResponse, bound));
  if (kind.command == N_CREATE_RSP && bound && bound->sopInstanceUid.empty() &&
      !hasValueIn(message, QX_ATT_AFFECTED_SOP_INSTANCE_UID)) {
    return missing(QX_ATT_AFFECTED_SOP_INSTANCE_UID);
  }
  if (bound) state.boundRequest = bound->messageId;
  return QX_OK;
}

/// The negotiated limit of outstanding requests (PS3.7 D.3.3.3).
QXStatus checkWindow(SesObj& session) {
  const uint16_t limit = session.window.invoked;
  if (limit == 0 || limit == QX_NO_OPERATIONS_WINDOW) return QX_OK;
  const Lock lock(session.lock);
  if (session.sentRequests.size() < limit) return QX_OK;
  QXlog_Function(kLogName, QX_LOG_WARNING,
                 "Maximum outstanding request messages already met (%d), cannot send another "
                 "request at this time until responses read",
                 int32_t{limit});
  return QX_ERR_OPERATIONS_EXCEEDED;
}

/// Adds and fills the fields of the command group, in the order of their checks.
QXStatus completeCommandGroup(MsgObj& message, const CommandKind& kind, SendState& state,
                              const std::optional<SentRcvMsgObj>& bound, const ContextObj& own) {
  if (!presentTag(message, QX_ATT_COMMAND_GROUP_LENGTH, Vr::UL)) return QX_ERR_SYSTEM;
  const uint16_t needs = kind.needs;
  const bool takesInstance = (needs & kInstanceOfRequest) ||
                             ((needs & kInstanceOfRequestOnSuccess) && state.status == kSuccess);
  if (takesInstance && bound && !bound->sopInstanceUid.empty()) {
    QX_RETURN_IF_ERROR(fillIfEmpty(message, QX_ATT_AFFECTED_SOP_INSTANCE_UID, Vr::UI,
                                   std::string_view(bound->sopInstanceUid),
                                   "Affected SOP instance uid"));
  }
  if (needs & kAffectedClass) {
    Field field(message, QX_ATT_AFFECTED_SOP_CLASS_UID, Vr::UI);
    if (!field.hasValue()) {
      QX_ASSIGN_OR_RETURN(const String uid, kind.isResponse ? responseClass(bound, kind.command)
                                                            : requestClass(own, kind.command));
      QX_RETURN_IF_ERROR(field.set(std::string_view(uid), "Affected SOP Class field"));
    }
  }
  if (needs & kRequestedClass) {
    const String& uid = own.sopClassUid;
    QX_RETURN_IF_ERROR(fillIfEmpty(message, QX_ATT_REQUESTED_SOP_CLASS_UID, Vr::UI,
                                   std::string_view(isUps(uid) ? String(kUpsPush) : uid),
                                   "Requested SOP Class field"));
  }
  if (configBool(SEND_RECOGNITION_CODE)) {
    QX_RETURN_IF_ERROR(setField(message, QX_ATT_COMMAND_RECOGNITION_CODE, Vr::CS,
                                std::string_view(kRecognitionCode), "recognition field"));
  }
  QX_RETURN_IF_ERROR(setNumberField(message, QX_ATT_COMMAND_FIELD, kind.command, "command field"));
  QX_RETURN_IF_ERROR(setNames(message, kind.isNewRequest));
  if ((needs & kMoveDestination) && !hasValueIn(message, QX_ATT_MOVE_DESTINATION)) {
    return missing(QX_ATT_MOVE_DESTINATION);
  }
  if (kind.hasPriority) {
    QX_RETURN_IF_ERROR(
        Field(message, QX_ATT_PRIORITY, Vr::US).fillNumber(uint16_t{0}, "priority field"));
  }
  QX_RETURN_IF_ERROR(deleteRange(message, Tag(kMetaGroup, 0x0000), kLastMetaTag));
  state.hasDataSet = state.dataSetFollows || hasDataSetAttributes(message);
  QX_RETURN_IF_ERROR(setNumberField(message, QX_ATT_COMMAND_DATA_SET_TYPE,
                                    state.hasDataSet ? kDataSetPresent : kDataSetAbsent,
                                    "dataset type field"));
  for (const RequiredField& field : kRequiredFields) {
    if ((needs & field.need) && !hasValueIn(message, field.tag)) return missing(field.tag);
  }
  return QX_OK;
}

}  // namespace

bool isPendingResponse(uint16_t command, uint16_t status) {
  const bool mayPend = command == C_FIND_RSP || command == C_MOVE_RSP || command == C_GET_RSP;
  return mayPend && (status == kPending || status == kPendingWithWarnings);
}

std::optional<uint16_t> responseStatus(MsgObj& message, const char* logName) {
  const Result<uint16_t> given = readField(message, QX_ATT_STATUS);
  if (given) return *given;
  QXlog_Function(logName, QX_LOG_WARNING, "Error Decoding response status field: %s",
                 QX_Error_Message(given.status()));
  return std::nullopt;
}

QXStatus SetMessage(SesObj& session, MsgObj& message, std::optional<uint16_t> status,
                    const char* serviceName, SendState& state) {
  if (message.kind != ObjectKind::Message) return QX_ERR_MESSAGE_ID;
  QX_ASSIGN_OR_RETURN(const CommandKind kind, classify(message.command));
  if (kind.isNewRequest || (kind.isResponse && configBool(SEND_MSG_ID_RESPONSE))) {
    QX_ASSIGN_OR_RETURN(const uint32_t id, assignMessageId(message));
    if (kind.isNewRequest) state.newRequest = SentRcvMsgObj{.messageId = id};
  }
  std::optional<SentRcvMsgObj> bound;
  if (!kind.isNewRequest) {
    QX_RETURN_IF_ERROR(bindAnswered(session, message, kind, status, state, bound));
  }
  if (kind.isNewRequest) QX_RETURN_IF_ERROR(checkWindow(session));

  const ChosenContexts chosen =
      chooseContexts(session, message, kind.isNewRequest, bound, serviceName);
  if (!chosen.own || !chosen.carrier) return noContext(message);
  if (state.newRequest) {
    state.newRequest->service = chosen.own->service;
    state.newRequest->contextId = chosen.carrier->id;
  }
  QX_RETURN_IF_ERROR(completeCommandGroup(message, kind, state, bound, *chosen.own));
  state.contextId = chosen.carrier->id;
  // The syntax of the context that carries the PDVs is the one the peer decodes with.
  state.syntax = chosen.carrier->transferSyntax;
  return setLengthToEnd(message, state.syntax);
}

}  // namespace quexon

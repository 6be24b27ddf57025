// Copying a received A-ASSOCIATE PDU into the association's parameters.

#include <algorithm>
#include <bitset>
#include <limits>

#include "foundation/fault_guard.h"
#include "foundation/log/log.h"
#include "network/upper_layer/associate_pdu.h"

namespace quexon {
namespace {

constexpr char kRetrieve[] = "Retrieve_Associate_Info";

// Copies through iterators, so the two containers may differ in type, as when a list of string
// views fills a list of Strings.
template <class Target, class Source>
void assign(Target& target, const Source& source) {
  target.assign(source.begin(), source.end());
}

// A sub-item that did not come still overwrites its parameter: the maximum length becomes 0, the
// implementation texts become empty and the window takes its default. For an answer, this also
// replaces the titles held from the request with those the peer sent back.
void copyCommonFields(const AssocReqObj& pdu, AssocParmsObj& parameters) {
  parameters.protocolVersion = pdu.protocolVersion;
  parameters.applicationContext = pdu.applicationContext;
  parameters.calledTitle = pdu.calledTitle;
  parameters.callingTitle = pdu.callingTitle;
  parameters.maximumPduLength = pdu.maximumLength.value_or(0);
  parameters.implementation.classUid = pdu.implementationClassUid.value_or("");
  parameters.implementation.version = pdu.implementationVersion.value_or("");
  parameters.window = pdu.window.value_or(OperationsWindow{});
}

/// A request proposes at most 128 presentation contexts, each under an odd ID of its own
/// (PS3.8 9.3.2.2); one that does not is answered as an invalid PDU, so that no ID gets two
/// answers and none goes unanswered.
bool hasValidContextIds(const AssocReqObj& pdu) {
  // Tests the count of items that came, not contexts.size(), which the parser caps: with 130 items
  // the list holds just kMaxContexts entries and would look valid.
  if (pdu.contextItems > kMaxContexts) {
    QXlog_Function(kRetrieve, QX_LOG_ERROR,
                   "A-ASSOCIATE-RQ proposes %zu presentation contexts, more than %zu",
                   pdu.contextItems, kMaxContexts);
    return false;
  }
  // One bit for each value a uint8_t can take, so any received ID is a valid index.
  std::bitset<std::numeric_limits<uint8_t>::max() + 1> seen;
  for (const AssocReqObj::Context& received : pdu.contexts) {
    if (received.id % 2 == 0 || seen.test(received.id)) {
      QXlog_Function(kRetrieve, QX_LOG_ERROR,
                     "A-ASSOCIATE-RQ proposes %s presentation context ID %d",
                     received.id % 2 == 0 ? "the even" : "twice the", int(received.id));
      return false;
    }
    seen.set(received.id);
  }
  return true;
}

// Checks every ID before it adds the first context, so a refused request leaves the context list
// as it was. Contexts are appended; what the list already holds is not cleared.
bool copyRequest(const AssocReqObj& pdu, AssocParmsObj& parameters) {
  parameters.contexts.reserve(pdu.contexts.size());
  for (const AssocReqObj::Context& received : pdu.contexts) {
    if (received.id == 0) {
      QXlog_Function(kRetrieve, QX_LOG_T3, "Unexpected Pres Context ID of 0 received");
      return false;
    }
  }
  if (!hasValidContextIds(pdu)) return false;
  for (const AssocReqObj::Context& received : pdu.contexts) {
    PresContext& context = parameters.contexts.emplace_back();
    context.id = received.id;
    context.abstractSyntax = received.abstractSyntax;
    assign(context.proposedSyntaxes, received.transferSyntaxes);
    // The loop runs on after a match, so the last item for a class wins. Contexts that share the
    // class each get the same service class and related classes.
    for (const AssocReqObj::CommonNegotiation& common : pdu.commonNegotiations) {
      if (common.sopClass != received.abstractSyntax) continue;
      context.serviceClassUid = common.serviceClass;
      assign(context.relatedClasses, common.relatedClasses);
    }
  }
  if (pdu.identity) {
    parameters.identity.type = static_cast<QX_USER_IDENTITY_TYPE>(pdu.identity->type);
    parameters.identity.responseRequested = pdu.identity->responseRequested;
    assign(parameters.identity.primary, pdu.identity->primary);
    assign(parameters.identity.secondary, pdu.identity->secondary);
  }
  return true;
}

void copyAnswer(const AssocReqObj& pdu, AssocParmsObj& parameters) {
  // Wipes what the request proposed, so that only the peer's reply remains. A context that the
  // peer passes over keeps NoAnswer. Clearing the extended information also matters to
  // copyClassNegotiations, which takes its old size as the room for a new item.
  for (PresContext& context : parameters.contexts) {
    context.result = ContextResult::NoAnswer;
    context.roles.scu = QX_ROLE_UNSPECIFIED;
    context.extendedInfo.clear();
  }
  for (const AssocReqObj::Context& received : pdu.contexts) {
    const auto context = std::ranges::find(parameters.contexts, received.id, &PresContext::id);
    // An ID that was not proposed is logged and skipped; the rest of the answer still counts.
    if (context == parameters.contexts.end() || context->isEmptySlot()) {
      QXlog_Function(kRetrieve, QX_LOG_ERROR, "Unexpected Pres Context ID (%c) received",
                     received.id);
      continue;
    }
    context->result = received.result;
    // The abstract syntax stays as the request set it. An answer without a transfer syntax leaves
    // the accepted one empty.
    context->acceptedSyntax =
        received.transferSyntaxes.empty() ? "" : received.transferSyntaxes.front();
  }
  parameters.identity.hasServerResponse = pdu.serverResponse.has_value();
  assign(parameters.identity.serverResponse, pdu.serverResponse.value_or(Bytes()));
}

/// The first context of the SOP class, unless one that came without a class is met first.
PresContext* contextOfClass(AssocParmsObj& parameters, std::string_view sopClass) {
  for (PresContext& context : parameters.contexts) {
    if (context.isEmptySlot()) continue;
    // The search can change the parameters: a context without a class takes on the one sought and
    // then matches at once.
    if (context.abstractSyntax.empty()) context.abstractSyntax = sopClass;
    if (context.abstractSyntax == sopClass) return &context;
  }
  QXlog_Function(kRetrieve, QX_LOG_ERROR, "Too many abstract syntaxes received");
  return nullptr;
}

void copyClassNegotiations(const AssocReqObj& pdu, AssocParmsObj& parameters) {
  for (const auto& [sopClass, roles] : pdu.roleSelections) {
    if (PresContext* context = contextOfClass(parameters, sopClass)) context->roles = roles;
  }
  // Taken by value, because the information may be shortened below while the parsed PDU stays as
  // it is.
  for (auto [sopClass, information] : pdu.extendedNegotiations) {
    PresContext* context = contextOfClass(parameters, sopClass);
    if (!context) continue;
    // A second item of one class has only the room of the first.
    if (const size_t room = context->extendedInfo.size(); room > 0 && information.size() > room) {
      QXlog_Function(kRetrieve, QX_LOG_WARNING, "Truncating %zu bytes SOP EXT INFO data to %zu",
                     information.size(), room);
      information = information.first(room);
    }
    assign(context->extendedInfo, information);
  }
}

}  // namespace

DulStatus Retrieve_Associate_Info(Bytes bytes, AssocParmsObj& parameters) {
  AssocReqObj pdu;
  // Stands as the result if the guarded parse ends before it can assign a status.
  DulStatus status = DulStatus::Unexpected;
  runGuarded([&] { status = QXI_parseAssociate(bytes, pdu); });
  if (status != DulStatus::Ok) {
    QXlog_Function(kRetrieve, QX_LOG_ERROR, "Error on QXI_parseAssociate call");
    return status;
  }
  // The parsed record only points into `bytes`, so those must stay alive until the copying is
  // done. A request refused below for its context IDs has already overwritten these common fields.
  copyCommonFields(pdu, parameters);
  if (pdu.type == PduType::AssociateAc) {
    copyAnswer(pdu, parameters);
  } else if (!copyRequest(pdu, parameters)) {
    return DulStatus::DeformedPdu;
  }
  // Must come after the contexts are in place, since roles and extended information are attached
  // to them by SOP class.
  copyClassNegotiations(pdu, parameters);
  return DulStatus::Ok;
}

}  // namespace quexon

// The requestor's side of a negotiation.

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"
#include "network/association/negotiation.h"
#include "network/association/negotiation_info.h"
#include "network/association/parameter_log.h"

namespace quexon {
namespace {

Vector<String> relatedClassesOf(const Service& service) {
  Vector<String> uids;
  if (service.relatedGeneralList.empty()) return uids;
  if (const ServiceListPtr related = findServiceList(service.relatedGeneralList.c_str())) {
    for (const Service& general : related->services()) uids.emplace_back(general.sop->uid);
  } else {
    // An unknown list costs only the related classes; the service itself is still proposed.
    QXlog(QX_LOG_WARNING, "Unknown related general service list encoded, ignoring: %s",
          service.relatedGeneralList.c_str());
  }
  return uids;
}

/// An empty slot for a service that has no usable transfer syntax.
PresContext propose(const Service& service, const AppObj& application, uint8_t id) {
  PresContext context;
  for (const QX_TRANSFER_SYNTAX syntax : service.syntaxList->syntaxes()) {
    // A syntax without a UID is left out, and the service is still proposed with the others.
    if (const auto uid = syntaxUid(syntax); !uid.empty())
      context.proposedSyntaxes.emplace_back(uid);
  }
  if (context.proposedSyntaxes.empty()) {
    // The context is returned with no id or abstract syntax, and it still takes its place in the
    // list.
    QXlog(QX_LOG_WARNING, "No valid transfer syntaxes for service: %s", service.sop->name);
    return context;
  }
  context.id = id;
  context.abstractSyntax = service.sop->uid;
  context.roles = service.roles;
  // Bytes given in the service list take precedence over those the application registered for the
  // service.
  context.extendedInfo =
      service.extendedInfo.empty() ? FindExtInfo(application, *service.sop) : service.extendedInfo;
  context.serviceClassUid = service.serviceClassUid;
  context.relatedClasses = relatedClassesOf(service);
  return context;
}

// Checks run in a fixed order and the first failure is the one reported. Each has its own setting
// that turns it off, and nullopt means that the header passed.
std::optional<String> checkAnswerHeader(const AssocParmsObj& answer, const RemAppObj& remote) {
  // The version is a set of bits: a peer that announces several versions passes as long as ours is
  // among them.
  if (!configBool(ACCEPT_ANY_PROTOCOL_VERSION) && !(answer.protocolVersion & kProtocolVersion)) {
    return formatText("Unacceptable Protocol Version: %d", answer.protocolVersion);
  }
  if (!configBool(ACCEPT_ANY_APPLICATION_TITLE) &&
      !equalsIgnoringCase(answer.calledTitle, remote.title)) {
    return formatText("Unacceptable Called_application_title. Expected: %s, Actual: %s",
                      remote.title, answer.calledTitle.c_str());
  }
  const std::string contextName = configString(LOCAL_APPL_CONTEXT_NAME);
  if (!configBool(ACCEPT_ANY_CONTEXT_NAME) &&
      !equalsIgnoringCase(answer.applicationContext, contextName)) {
    return formatText("Unacceptable Application_context_name. Expected: %s, Actual: %s",
                      contextName.c_str(), answer.applicationContext.c_str());
  }
  const Implementation own = ownImplementation();
  const Implementation& peer = answer.peerImplementation;
  if (!configBool(ACCEPT_DIFFERENT_IC_UID) && !equalsIgnoringCase(peer.classUid, own.classUid)) {
    return "Unacceptable Implem_class_uid";
  }
  // A peer that sent no version name passes. The class UID above has no such exception.
  if (!configBool(ACCEPT_DIFFERENT_VERSION) && !peer.version.empty() &&
      !equalsIgnoringCase(peer.version, own.version)) {
    return "Unacceptable Version_name";
  }
  return std::nullopt;
}

std::optional<String> checkAnsweredContexts(const SesObj& session) {
  bool anyAccepted = false;
  // Contexts and services are matched by position. This relies on BuildAssociateRQ having added
  // one context per service, empty slots included, and on both lists keeping their order.
  const Service* service = session.serviceList->services().data();
  for (const PresContext& context : session.parameters->contexts) {
    // The step to the next service must come before the continue statements below, or a skipped
    // context would shift the roles of all that follow.
    const Roles asked = (service++)->roles;
    if (context.isEmptySlot()) continue;
    if (!context.isAccepted()) {
      // A refused context is only logged; the association can still stand on the others.
      logRefusedContext(context);
      continue;
    }
    // Here one context fails the whole answer: a single role was asked for and the acceptor
    // granted neither. Other requested roles are not held against it.
    if (context.roles == kNeitherRole && (asked == kScuRole || asked == kScpRole)) {
      return formatText("%s role not supported by acceptor", asked == kScuRole ? "SCU" : "SCP");
    }
    anyAccepted = true;
  }
  if (anyAccepted) return std::nullopt;
  QXlog(QX_LOG_WARNING, "|  No Contexts acceptable");
  return "No Contexts acceptable";
}

}  // namespace

bool BuildAssociateRQ(SesObj& session, const RemAppObj& remote) {
  AssocParmsObj& parameters = *session.parameters;
  parameters.calledTitle = remote.title;
  parameters.callingTitle = session.owner->title;
  parameters.applicationContext = configString(LOCAL_APPL_CONTEXT_NAME);
  parameters.maximumPduLength = session.handle->ownMaximumLength;
  parameters.implementation = ownImplementation();
  parameters.callingHost = TL_Get_Local_Host_Name().substr(0, kMaxHostNameLength);
  parameters.calledHost = remote.host;
  parameters.calledPort = static_cast<int32_t>(remote.port);
  parameters.window = session.serviceList->window();

  // Context ids must be odd in DICOM, hence the steps of two. An empty slot uses up no id: with
  // the second of three services unusable, the ids are 1 and 3.
  uint8_t nextId = 1;
  parameters.contexts.reserve(session.serviceList->services().size());
  for (const Service& service : session.serviceList->services()) {
    // Empty slots are added too, which keeps contexts and services in step for
    // checkAnsweredContexts.
    const PresContext& context =
        parameters.contexts.emplace_back(propose(service, *session.owner, nextId));
    // On failure the contexts added so far, this one included, stay in the parameters, so they
    // must not be sent.
    if (context.proposedSyntaxes.size() > kMaxProposedSyntaxes) {
      QXlog(QX_LOG_ERROR, "Max number of transfer syntaxes for a service exceeded");
      return false;
    }
    if (!context.isEmptySlot()) nextId += 2;
  }
  return true;
}

std::optional<String> CheckAssociateAC(SesObj& session, const RemAppObj& remote) {
  AssocParmsObj& answer = *session.parameters;
  // At this point the implementation field holds what the peer answered. It has to be copied
  // before checkAnswerHeader, which compares peerImplementation with our own values.
  answer.peerImplementation = answer.implementation;
  if (std::optional<String> reason = checkAnswerHeader(answer, remote)) {
    QXlog(QX_LOG_ERROR, "%s", reason->c_str());
    return reason;
  }
  if (std::optional<String> reason = checkAnsweredContexts(session)) return reason;
  // Comes last, so that an answer turned down by the checks above records no contexts.
  if (!SetValidContext(session)) return "A Transfer Syntax was returned that was NOT proposed";
  return std::nullopt;
}

}  // namespace quexon

// The acceptor's side of a negotiation.

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"
#include "network/association/negotiation.h"
#include "network/association/parameter_log.h"

namespace quexon {
namespace {

// Logs the reason as an error at once, so callers need not log it again.
Refusal refusal(String reason, uint8_t code, uint8_t source = Rejection::kByUser) {
  QXlog(QX_LOG_ERROR, "%s", reason.c_str());
  return {{Rejection::kPermanent, source, code}, std::move(reason)};
}

std::optional<Refusal> checkRequestHeader(const SesObj& session, TitleCheck titleCheck) {
  const AssocParmsObj& request = *session.parameters;
  // A version refusal is held back, because a wrong context name takes precedence over it.
  std::optional<Refusal> versionRefusal;
  // A bit test: a request that offers other versions besides ours passes.
  if (!configBool(ACCEPT_ANY_PROTOCOL_VERSION) && !(request.protocolVersion & kProtocolVersion)) {
    versionRefusal =
        refusal(formatText("Unacceptable Protocol Version: %d", request.protocolVersion),
                Rejection::kProtocolVersion, Rejection::kByAcse);
  }
  if (!configBool(ACCEPT_ANY_CONTEXT_NAME) &&
      !equalsIgnoringCase(request.applicationContext, configString(LOCAL_APPL_CONTEXT_NAME))) {
    // If the version was wrong as well, the context name is the reason given, but the source is
    // the ACSE, as for the version.
    return refusal("Unacceptable Application_context_name: " + request.applicationContext,
                   Rejection::kApplicationContext,
                   versionRefusal ? Rejection::kByAcse : Rejection::kByUser);
  }
  if (versionRefusal) return versionRefusal;
  if (titleCheck == TitleCheck::Apply && !configBool(ACCEPT_ANY_APPLICATION_TITLE) &&
      request.calledTitle != session.owner->title && !isOnAcceptList(request.calledTitle)) {
    return refusal("Unacceptable Called_application_title: " + request.calledTitle,
                   Rejection::kCalledTitle);
  }
  if (!configBool(ACCEPT_ANY_HOSTNAME) && request.callingHost == kUnknownHost) {
    return refusal("Unable to lookup remote hostname for IP address: " + request.callingAddress,
                   Rejection::kNoReason);
  }
  return std::nullopt;
}

/// 0 is no limit on either side.
uint16_t agreedLimit(uint16_t asked, uint16_t own) {
  // A list without a window of its own answers a proposed one with a single operation.
  if (own == QX_NO_OPERATIONS_WINDOW) return 1;
  // The smaller limit wins, with 0 as the largest. Asked 8 and own 5 give 5, asked 3 and own 5
  // give 3, asked 0 and own 5 give 5, asked 8 and own 0 give 8.
  return asked == 0 || (own != 0 && asked > own) ? own : asked;
}

// Turns the request into the answer in place, so whatever needs the peer's own values must read
// them first.
void prepareAnswer(SesObj& session) {
  AssocParmsObj& parameters = *session.parameters;
  parameters.maximumPduLength = session.handle->ownMaximumLength;
  // The peer's identity moves aside as ours takes its place in the answer.
  parameters.peerImplementation = std::exchange(parameters.implementation, ownImplementation());
  // A peer that named no version is sent none.
  if (parameters.peerImplementation.version.empty()) parameters.implementation.version.clear();

  const OperationsWindow asked = parameters.window, own = session.serviceList->window();
  // Without a proposed window the answer carries none either.
  if (asked.invoked == QX_NO_OPERATIONS_WINDOW && asked.performed == QX_NO_OPERATIONS_WINDOW)
    return;
  parameters.window = {agreedLimit(asked.invoked, own.invoked),
                       agreedLimit(asked.performed, own.performed)};
}

/// The roles granted to the requestor, and whether the context can be used with them.
struct RoleAnswer {
  Roles granted;
  bool isAcceptable;
};

RoleAnswer NegotiateRoles(Roles proposed, Roles local) {
  // With no proposal the requestor acts as SCU, which fails only where we are SCU alone.
  if (proposed == kNoRoleSelection) return {kNoRoleSelection, local != kScuRole};
  const bool localIsGiven = local == kScuRole || local == kScpRole || local == kBothRoles;
  if (!localIsGiven) {
    // The service sets no usable role of its own: a requestor that wants to be SCU is accepted
    // without a role answer, and one that does not is refused.
    return proposed.scu == 1 ? RoleAnswer{kNoRoleSelection, true} : RoleAnswer{kNeitherRole, false};
  }
  // The requestor may take a role where we take the opposite one.
  const Roles granted{proposed.scu == 1 && local.scp == 1, proposed.scp == 1 && local.scu == 1};
  // Proposed SCU and SCP against a local SCP grants SCU alone. Proposed SCP against a local SCP
  // grants neither, and the context is refused.
  return {granted, granted != kNeitherRole};
}

// Answers the proposed contexts one by one against a service list, which must outlive the
// negotiator.
class ContextNegotiator {
 public:
  explicit ContextNegotiator(const ServiceList& list) : list_(list) {}

  ContextResult answer(PresContext& context, bool classWasProposedBefore) {
    const Vector<const Service*> candidates = FindMatchingServices(context);
    if (candidates.empty()) return ContextResult::AbstractSyntaxRejected;
    // The first candidate with a transfer syntax in common decides. If its roles do not fit, the
    // context is refused without a look at later candidates.
    for (const Service* service : candidates) {
      const std::string syntax = chooseSyntax(*service, context);
      if (syntax.empty()) continue;
      // Tested after the syntax, so a repeated class with no syntax in common is still answered as
      // `TransferSyntaxRejected`.
      if (classWasProposedBefore && !configBool(ACCEPT_MULTIPLE_PRES_CONTEXTS)) {
        return ContextResult::UserRejection;
      }
      const RoleAnswer roles = NegotiateRoles(context.roles, service->roles);
      // Stored before the test, so a refused context carries the role answer too.
      context.roles = roles.granted;
      if (!roles.isAcceptable) return ContextResult::UserRejection;
      context.acceptedSyntax = syntax;
      context.matchedService = service->sop;
      return ContextResult::Accepted;
    }
    return ContextResult::TransferSyntaxRejected;
  }

 private:
  // The pointers lead into the list and are good only as long as it lives.
  Vector<const Service*> servicesOfClass(const ServiceList& list, const String& uid) const {
    Vector<const Service*> services;
    for (const Service& service : list.services()) {
      if (uid == service.sop->uid) services.push_back(&service);
    }
    return services;
  }

  // Goes from the exact class to looser matches, and the first step that finds something ends the
  // search.
  Vector<const Service*> FindMatchingServices(const PresContext& context) {
    if (auto listed = servicesOfClass(list_, context.abstractSyntax); !listed.empty())
      return listed;
    if (isVerification(context.abstractSyntax)) {
      // Kept in a member because the returned pointers lead into this list.
      echoList_ = findServiceList(kEchoServiceList);
      return servicesOfClass(*echoList_, context.abstractSyntax);
    }
    if (configBool(ACCEPT_RELATED_GENERAL_SERVICES)) {
      for (const String& uid : context.relatedClasses) {
        // One service is enough: the first related class on the list supplies its first service.
        if (const auto related = servicesOfClass(list_, uid); !related.empty()) return {related[0]};
      }
    }
    if (configBool(ACCEPT_STORAGE_SERVICE_CONTEXTS) &&
        context.serviceClassUid == kStorageServiceClass) {
      // The class itself is not on the list, so the first service lends its syntaxes and roles.
      return {&list_.services().front()};
    }
    return {};
  }

  /// Our order of preference decides. Empty when there is none in common.
  static std::string chooseSyntax(const Service& service, const PresContext& context) {
    // If we list A before B and the peer proposes B before A, the answer is A.
    for (const QX_TRANSFER_SYNTAX syntax : service.syntaxList->syntaxes()) {
      const std::string uid = syntaxUid(syntax);
      const auto isIt = [&](const String& proposed) { return equalsIgnoringCase(proposed, uid); };
      if (!uid.empty() && std::ranges::any_of(context.proposedSyntaxes, isIt)) return uid;
    }
    return {};
  }

  const ServiceList& list_;
  ServiceListPtr echoList_;
};

bool NegotiateContexts(SesObj& session) {
  ContextNegotiator negotiator(*session.serviceList);
  Vector<PresContext>& contexts = session.parameters->contexts;
  for (PresContext& context : contexts) {
    const auto first =
        std::ranges::find(contexts, context.abstractSyntax, &PresContext::abstractSyntax);
    // A context that is not the first of its class counts as a repeat, even if the first was
    // rejected. For classes A, B, A only the third is one.
    context.result = negotiator.answer(context, &*first != &context);
  }
  // Accepted contexts are not enough: an accepted syntax that cannot be converted also fails the
  // negotiation.
  return std::ranges::any_of(contexts, &PresContext::isAccepted) && SetValidContext(session);
}

}  // namespace

// Empty means that the association can be accepted. The request is logged and its header checked
// before `prepareAnswer` overwrites parts of it. A refused header skips the contexts, but the
// answer's parameters are prepared all the same.
std::optional<Refusal> ValidateAssociation(SesObj& session, TitleCheck titleCheck) {
  LogAssociationParameters(*session.parameters, Phase::Request);
  std::optional<Refusal> refused = checkRequestHeader(session, titleCheck);
  prepareAnswer(session);
  if (!refused && !NegotiateContexts(session))
    refused = {{}, "No acceptable presentation contexts"};
  return refused;
}

}  // namespace quexon

// What the application may ask about a negotiated association.

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "message/object/transfer_syntax.h"
#include "network/association/session.h"
#include "quexon/negotiation.h"

namespace quexon {
namespace {

/// The roles of a context are the requestor's.
QX_ROLE localRole(Roles roles, bool isRequestor) {
  // Holding both roles looks the same from either end, so it needs no conversion.
  if (roles == kBothRoles) return QX_ROLE_BOTH;
  // Anything other than kScpRole counts as the requestor being SCU. The two ends have opposite
  // roles: for kScpRole the requestor gets SCP and the acceptor SCU, and for kScuRole it is the
  // other way round.
  const bool requestorIsScp = roles == kScpRole;
  return requestorIsScp == isRequestor ? QX_ROLE_SCP : QX_ROLE_SCU;
}

// Appends at relatedCount, so the structure must have been cleared beforehand, as
// GetNextAcceptableService does.
void describeRelatedClasses(const PresContext& context, ServiceInfo& info) {
  for (const String& uid : context.relatedClasses) {
    // The array is full: the remaining classes are dropped with a warning, and the query still
    // succeeds.
    if (info.relatedCount == QX_MAX_RELATED_SERVICES) {
      QXlog(QX_LOG_WARNING,
            "ServiceInfo structure not large enough to hold all related sop classes.");
      return;
    }
    RelatedServiceInfo& related = info.related[info.relatedCount++];
    QXI_StrCopy(related.uid, uid);
    // A class without an entry is still listed, with its UID only.
    if (const SopObj* service = QXI_GetSOPEntryByUID(uid)) {
      QXI_StrCopy(related.serviceName, service->name);
    }
  }
}

QXStatus describeNextService(SesObj& session, ServiceInfo& info) {
  const Vector<PresContext>& contexts = session.parameters->contexts;
  // The cursor is a reference into the session, so the position survives from one call to the
  // next. Contexts that were not accepted or have no known service are passed over.
  for (size_t& cursor = session.serviceCursor; cursor < contexts.size(); ++cursor) {
    const PresContext& context = contexts[cursor];
    const SopObj* service = QXI_GetSOPEntryByUID(context.abstractSyntax);
    if (!context.isAccepted() || !service) continue;

    const auto syntax = QXI_ConvertSyntaxToEnum(context.acceptedSyntax);
    if (!syntax) {
      QXlog_Function("GetNextAcceptableService", QX_LOG_ERROR, "INVALID TRANSFER SYNTAX FOUND: %s",
                     context.acceptedSyntax.c_str());
      return QX_ERR_SYSTEM;
    }
    info.contextId = context.id;
    info.transferSyntax = *syntax;
    info.role = localRole(context.roles, session.isRequestor());
    QXI_StrCopy(info.abstractSyntax, context.abstractSyntax);
    QXI_StrCopy(info.serviceClassUid, context.serviceClassUid);
    describeRelatedClasses(context, info);
    // The return below skips the loop's own increment. Without this step the next call would
    // describe the same service again.
    ++cursor;
    return QXI_StrCopy(info.serviceName, service->name) ? QX_OK : QX_ERR_SYSTEM;
  }
  // The cursor stays at the end, so further calls give the same answer until the listing is
  // restarted from the first service.
  return QX_END_OF_LIST;
}

QXStatus GetNextAcceptableService(int32_t id, ServiceInfo* info, bool fromFirst) {
  if (!info) return QX_ERR_NULL_PARAMETER;
  // Looked up separately so that an unknown id gets its own error and leaves the caller's
  // structure untouched. After this the structure is cleared, even if no service is found.
  if (!QXI_sessionPtr(id)) return QX_ERR_ASSOCIATION_ID;
  *info = {};
  return withParameters(id, QX_ERR_INVALID_NOW, [&](SesObj& session) {
    if (fromFirst) session.serviceCursor = 0;
    return describeNextService(session, *info);
  });
}

// Hands the chosen field to the callback as a view of the session's own bytes. Callbacks must take
// what they need before they return and not keep the view.
QXStatus withIdentityField(int32_t id, USER_IDENTITY_FIELD_TYPE field, const char* caller,
                           FunctionRef<QXStatus(Bytes)> use) {
  return withParameters(id, QX_ERR_INVALID_NOW, [&](SesObj& session) {
    const UserIdentity& identity = session.parameters->identity;
    switch (field) {
      case QX_IDENTITY_PRIMARY_FIELD: return use(identity.primary);
      case QX_IDENTITY_SECONDARY_FIELD: return use(identity.secondary);
      case QX_IDENTITY_SERVER_RESPONSE: return use(identity.serverResponse);
    }
    // Reached only when the value matches no enumerator, which a caller can bring about by passing
    // a plain integer.
    QXlog_Function(
        caller, QX_LOG_ERROR,
        "An invalid enumerated value for USER_IDENTITY_FIELD_TYPE was passed to function: %d",
        field);
    return QX_ERR_SYSTEM;
  });
}

/// Without a window, operations are one at a time.
uint16_t effectiveLimit(uint16_t limit) { return limit == QX_NO_OPERATIONS_WINDOW ? 1 : limit; }

// Expects a cleared structure, because the context counts are added to what is already there.
void describeAssociation(const SesObj& session, AssocInfo& info) {
  const AssocParmsObj& parameters = *session.parameters;
  for (const PresContext& context : parameters.contexts) {
    // Each comparison adds 0 or 1. A service that had no usable transfer syntax left an empty slot
    // and does not count as proposed.
    info.proposedContexts += !context.isEmptySlot();
    info.acceptedContexts += context.isAccepted();
  }
  // Called and calling stay fixed for the life of the association, whichever end we are, so local
  // and remote have to be picked by who made the call. As the acceptor, our title is the called
  // one.
  const bool weCalled = session.isRequestor();
  QXI_StrCopy(info.remoteTitle, weCalled ? parameters.calledTitle : parameters.callingTitle);
  QXI_StrCopy(info.localTitle, weCalled ? parameters.callingTitle : parameters.calledTitle);
  QXI_StrCopy(info.remoteHost, weCalled ? parameters.calledHost : parameters.callingHost);
  QXI_StrCopy(info.remoteAddress, session.peerAddress);
  QXI_StrCopy(info.remoteImplementationClassUid, parameters.peerImplementation.classUid);
  QXI_StrCopy(info.remoteImplementationVersion, parameters.peerImplementation.version);
  info.socket = session.socket;
  info.localMaximumPduLength = session.handle->ownMaximumLength;
  info.remoteMaximumPduLength = session.handle->peerMaximumLength;
  info.maxOperationsInvoked = effectiveLimit(session.window.invoked);
  info.maxOperationsPerformed = effectiveLimit(session.window.performed);
  info.identityType = parameters.identity.type;
  info.responseRequested = parameters.identity.responseRequested;
  // For an acceptor the flag would concern a response on its own side, not one received, so it is
  // reported to requestors only.
  info.serverResponseReceived = weCalled && parameters.identity.hasServerResponse;
}

Result<const SopObj&> metaServiceOfOldestRequest(SesObj& session) {
  // Held while the request queue and the contexts are read.
  const Lock lock(session.lock);
  if (session.receivedRequests.empty()) return QX_ERR_PRIVATE_BLOCK_NOT_FOUND;
  // A request carries only its context id, so the service has to be found through the session's
  // contexts. The request is looked at and stays in the queue.
  const auto context = std::ranges::find(
      session.contexts, session.receivedRequests.front().contextId, &ContextObj::id);
  if (context == session.contexts.end()) return QX_ERR_PRIVATE_BLOCK_NOT_FOUND;
  // A plain context has a service too, but its name is not that of a meta service, so it gets an
  // error of its own.
  if (!context->isOfMetaContext) return QX_ERR_NOT_A_META_CONTEXT;
  return *context->service;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_First_Acceptable_Service(int32_t associationId, ServiceInfo* info) {
  return exported([&] { return GetNextAcceptableService(associationId, info, true); });
}

QXStatus QX_CALL QX_Get_Next_Acceptable_Service(int32_t associationId, ServiceInfo* info) {
  return exported([&] { return GetNextAcceptableService(associationId, info, false); });
}

QXStatus QX_CALL QX_Get_User_Identity_Length(int32_t associationId, USER_IDENTITY_FIELD_TYPE field,
                                             uint16_t* length) {
  return exported([&] {
    if (!length) return QX_ERR_NULL_PARAMETER;
    return withIdentityField(associationId, field, "QX_Get_User_Identity_Length", [&](Bytes bytes) {
      *length = static_cast<uint16_t>(bytes.size());
      return QX_OK;
    });
  });
}

QXStatus QX_CALL QX_Get_User_Identity_Info(int32_t associationId, USER_IDENTITY_FIELD_TYPE field,
                                           void* buffer, uint16_t size) {
  return exported([&] {
    if (!buffer) return QX_ERR_NULL_PARAMETER;
    return withIdentityField(associationId, field, "QX_Get_User_Identity_Info", [&](Bytes bytes) {
      // The buffer is left untouched when it is too small; QX_Get_User_Identity_Length tells the
      // size that is needed.
      if (bytes.size() > size) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
      copyBytes(buffer, bytes);
      return QX_OK;
    });
  });
}

QXStatus QX_CALL QX_Get_Association_Info(int32_t associationId, AssocInfo* info) {
  return exported([&] {
    if (!info) return QX_ERR_NULL_PARAMETER;
    *info = {};
    // The structure has been cleared by now, so a caller whose association has no parameters finds
    // it empty and not with old values.
    return withParameters(associationId, QX_ERR_INVALID_NOW, [&](SesObj& session) {
      describeAssociation(session, *info);
      return QX_OK;
    });
  });
}

QXStatus QX_CALL QX_Get_Meta_ServiceName(int32_t associationId, char* buffer, int32_t size) {
  return exported([&] {
    const SessionPtr session = QXI_sessionPtr(associationId);
    if (!session) return QX_ERR_ASSOCIATION_ID;
    if (!buffer) return QX_ERR_NULL_PARAMETER;
    // Must precede the cast below, where a negative size would turn into a huge one and pass the
    // comparison.
    if (size < 1) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    QX_ASSIGN_OR_RETURN(const SopObj& service, metaServiceOfOldestRequest(*session));
    const std::string_view name = service.name;
    // Equality is refused as well, to leave room for the terminator: a name of 10 characters needs
    // a size of at least 11.
    if (name.size() >= static_cast<size_t>(size)) return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    QXI_StrCopy(buffer, name, size);
    return QX_OK;
  });
}

/*
 * Keeps the associations in a registry and lets one thread at a time do network work on each. A
 * network call claims the session by setting `isBusy` under `S.sesObjSemaphore`, works without the
 * semaphore, and then either clears the flag or carries out an abort that another thread asked for
 * meanwhile. Queries hold no claim and take the session's own lock instead. A new session starts
 * out claimed and hidden from queries until `handOver`. `DestroySession` takes back the registry's
 * share, so the object goes once the last call that holds one returns.
 */
#include "network/association/session.h"

#include "foundation/exported.h"
#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/upcalls.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {
namespace {

/// Guarded by S.sesObjSemaphore. TL_Shutdown empties it.
constinit LibraryState<Registry<SesObj, RegistryKind::Association>> sessions;

// A failed `Abort` claim leaves a request with the session, a failed `Work` claim leaves nothing.
enum class Purpose : bool { Work, Abort };

/// QX_ERR_SYSTEM when the association is busy; an abort is then left to the thread that holds it.
Result<SessionPtr> claim(int32_t id, Purpose purpose) {
  const Lock lock(S.sesObjSemaphore);
  SesObj* session = sessions->find(id);
  if (!session) return QX_ERR_ASSOCIATION_ID;
  // Test and set are one step under the semaphore: the first caller finds false and gets the
  // share, a second finds true and falls through to the busy answer.
  if (!std::exchange(session->isBusy, true)) return session->registration;
  if (purpose == Purpose::Abort) session->handle->abortRequested = true;
  return QX_ERR_SYSTEM;
}

/// False when an abort was asked for, and has been carried out.
bool LeaveNetworkCall(SesObj& session) {
  {
    const Lock lock(S.sesObjSemaphore);
    // The request is read under the same lock that `claim` sets it under. An abort thus either
    // comes before this test and is seen, or comes after `isBusy` is cleared and claims the
    // session itself.
    if (!session.handle->abortRequested) {
      session.isBusy = false;
      return true;
    }
  }
  // `isBusy` is still true here, so no other thread can claim the session while it is being torn
  // down.
  AbortSession(session);
  return false;
}

void dropPartialRead(int32_t messageId) {
  if (MsgObj* message = findObject(messageId)) {
    const Lock lock(message->lock);
    if (message->extras) message->extras->partialRead.reset();
  }
}

void addContextRecords(SesObj& session, const PresContext& context, QX_TRANSFER_SYNTAX syntax) {
  const SopObj* service = QXI_GetSOPEntryByUID(context.abstractSyntax);
  const bool isMeta = service && service->isMeta;
  // A class without an entry of its own is recorded under the service that the negotiation
  // matched, but keeps its own UID.
  session.contexts.push_back({context.id, service ? service : context.matchedService,
                              context.abstractSyntax, syntax, isMeta});
  if (!isMeta) return;
  // All records of a META context share its ID and transfer syntax: a service that includes three
  // known classes gives four records. Numbers without an entry are passed over.
  for (const uint32_t number : service->included) {
    if (const SopObj* included = QXI_GetSOPEntryByNumber(static_cast<int32_t>(number))) {
      session.contexts.push_back({context.id, included, included->uid, syntax, true});
    }
  }
}

// The session is destroyed whatever the release brings; the status tells only how it went.
QXStatus AssocClose(SesObj& session) {
  const DulStatus status =
      session.handle->isOpen() ? DUL_release_request(*session.handle) : DulStatus::ReleaseConfirmed;
  // An already closed connection counts as confirmed, and the other two outcomes also give `QX_OK`
  // without a log line.
  const bool released = status == DulStatus::ReleaseConfirmed ||
                        status == DulStatus::ReleaseRequested || status == DulStatus::PdataArrived;
  if (!released) {
    QXlog_Function("AssocClose", QX_LOG_ERROR, "DUL_release_request error %s",
                   DUL_status_text(status));
  }
  DestroySession(session);
  return released ? QX_OK : QX_ERR_ASSOCIATION_ABORTED;
}

/// Marks the sessions of the application, and claims and gives one that no thread is working on.
SessionPtr claimIdleSessionOf(const AppObj& application) {
  const Lock lock(S.sesObjSemaphore);
  SessionPtr idle;
  sessions->forEach([&](SesObj& session) {
    if (session.owner.get() != &application) return;
    // Busy sessions are marked too, so `application()` is null for the thread that is working on
    // them.
    session.applicationIsReleased = true;
    // `!idle` comes first, so that once one session is claimed the flags of the others stay
    // untouched.
    if (!idle && !std::exchange(session.isBusy, true)) idle = session.registration;
  });
  return idle;
}

}  // namespace

SessionPtr QXI_sessionPtr(int32_t id) {
  const Lock lock(S.sesObjSemaphore);
  // The share is copied under the semaphore and keeps the session alive afterwards, even if
  // another thread destroys it.
  const SesObj* session = sessions->find(id);
  return session ? session->registration : nullptr;
}

QXStatus withParameters(int32_t id, QXStatus whenGone, FunctionRef<QXStatus(SesObj&)> query) {
  const SessionPtr session = QXI_sessionPtr(id);
  if (!session) return QX_ERR_ASSOCIATION_ID;
  const Lock lock(session->lock);
  // The flag is tested under the lock that the query then runs under, so an acceptor's parameters
  // cannot be freed in the middle of it.
  return session->parametersAreShown ? query(*session) : whenGone;
}

QXStatus runNetworkCall(int32_t id, const char* caller, FunctionRef<QXStatus(SesObj&)> work) {
  const Result<SessionPtr> session = claim(id, Purpose::Work);
  if (session.status() == QX_ERR_SYSTEM) {
    QXlog_Function(caller, QX_LOG_ERROR,
                   "Function call made when another thread was accessing network");
  }
  if (!session) return session.status();
  // An exception becomes a status here, so the claim is left on that path as well.
  const QXStatus status = withoutExceptions([&] { return work(**session); });
  // `session` still holds a share, so this is valid even when the work has destroyed the session.
  return LeaveNetworkCall(**session) ? status : QX_ERR_ASSOCIATION_ABORTED;
}

void DestroySession(SesObj& session) noexcept {
  Close_Association_Handle(*session.handle);
  // Leaving `kNoId` behind keeps a second call from dropping a later partial read of the same
  // message.
  dropPartialRead(std::exchange(session.messageBeingRead, kNoId));
  session.isPending = false;
  // Declared before the lock and so destroyed after it: if this is the last share, the session is
  // freed with this lock already released.
  SessionPtr registration;
  const Lock lock(S.sesObjSemaphore);
  registration.swap(session.registration);
  // Null on a second call, which therefore does not remove the ID again.
  if (registration) sessions->remove(session.id);
}

void AbortSession(SesObj& session) noexcept {
  const DulStatus status =
      session.handle->isOpen() ? DUL_abort_request(*session.handle) : DulStatus::Ok;
  if (status != DulStatus::Ok) {
    QXlog_Function("AssocAbort", QX_LOG_ERROR, "DUL_abort_request error: %s",
                   DUL_status_text(status));
  }
  // A failed A-ABORT is only logged; the session ends all the same.
  DestroySession(session);
}

void FreeNegotiatedParameters(SesObj& session) noexcept {
  if (!session.parametersAreShown) return;
  // Waits for a running query to finish before the parameters may go.
  const Lock lock(session.lock);
  session.parametersAreShown = false;
  if (!session.isRequestor()) session.parameters.reset();
}

NewSession::NewSession(AppPtr owner, std::unique_ptr<AssocObj> handle,
                       std::unique_ptr<AssocParmsObj> parameters)
    : session_(share(std::make_unique<SesObj>())) {
  session_->owner = std::move(owner);
  session_->handle = std::move(handle);
  session_->parameters = std::move(parameters);
  // Another thread may guess the ID; the queries do not answer it before the hand-over.
  session_->parametersAreShown = false;
  // Held until `registration` is set, so `claim` cannot find the ID with a null share behind it.
  const Lock lock(S.sesObjSemaphore);
  session_->id = sessions->add(*session_);
  // The destructor does not run after this throw, so no abort is sent; the members free what they
  // own.
  if (session_->id == kNoId) throw std::bad_alloc();
  session_->registration = session_;
}

NewSession::~NewSession() {
  // Null after `handOver`, which has moved the share out.
  if (session_) AbortSession(*session_);
}

Result<int32_t> NewSession::handOver() {
  SesObj& session = *session_;
  session.socket = session.handle->transport->socket();
  session.peerAddress = session.handle->transport->peerAddressText();
  {
    const Lock lock(session.lock);
    session.parametersAreShown = true;
  }
  session.isPending = !session.isRequestor();
  // From here the destructor has nothing to abort, and `kept` holds the session while the claim is
  // left and the ID is read.
  const SessionPtr kept = std::move(session_);
  if (!LeaveNetworkCall(session)) return QX_ERR_ABORTED_IN_NEGOTIATION;
  return session.id;
}

bool SetValidContext(SesObj& session) {
  session.window = session.parameters->window;
  for (const PresContext& context : session.parameters->contexts) {
    if (!context.isAccepted()) continue;
    const auto syntax = QXI_ConvertSyntaxToEnum(context.acceptedSyntax);
    if (!syntax) {
      QXlog_Function("SetValidContext", QX_LOG_ERROR, "INVALID TRANSFER SYNTAX FOUND: %s",
                     context.acceptedSyntax.c_str());
      // Records of earlier contexts stay in the session, so the caller must give it up on false.
      return false;
    }
    addContextRecords(session, context, *syntax);
  }
  return true;
}

// Each round aborts one idle session, which leaves the registry, until none is left to claim. With
// two idle sessions and one busy, two are aborted and the busy one is only marked as released.
QXStatus releaseApplication(int32_t applicationId) {
  const AppPtr application = QXI_releaseAppObj(applicationId);
  if (!application) return QX_ERR_APPLICATION_ID;
  while (const SessionPtr session = claimIdleSessionOf(*application)) AbortSession(*session);
  return QX_OK;
}

void TL_Shutdown() noexcept {
  closeAllListeners();
  const Lock lock(S.sesObjSemaphore);
  // Connections are closed here without an A-ABORT.
  sessions->forEach([](SesObj& session) { DestroySession(session); });
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Close_Association(int32_t* associationId) {
  return exported([&] {
    if (!associationId) return QX_ERR_NULL_PARAMETER;
    // The ID is passed by value and cleared inside the work, so a caller whose claim fails keeps
    // it.
    return runNetworkCall(*associationId, "QX_Close_Association", [&](SesObj& session) {
      *associationId = kNoId;
      return AssocClose(session);
    });
  });
}

QXStatus QX_CALL QX_Abort_Association(int32_t* associationId) {
  return exported([&] {
    if (!associationId) return QX_ERR_NULL_PARAMETER;
    // When another thread holds the claim, this only leaves the request: the caller gets `QX_OK`
    // and a cleared ID, and the abort follows when that thread leaves its call.
    const Result<SessionPtr> session = claim(*associationId, Purpose::Abort);
    if (session.status() == QX_ERR_ASSOCIATION_ID) return session.status();
    if (session) AbortSession(**session);
    *associationId = kNoId;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Release_Application(int32_t* applicationId) {
  return exported([&] {
    if (!applicationId) return QX_ERR_NULL_PARAMETER;
    QX_RETURN_IF_ERROR(releaseApplication(*applicationId));
    *applicationId = kNoId;
    return QX_OK;
  });
}

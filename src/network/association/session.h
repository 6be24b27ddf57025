// An association as the application sees it, and the rule of one network call at a time.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/application.h"
#include "foundation/function_ref.h"
#include "foundation/registry.h"
#include "foundation/result.h"
#include "message/object/attachment.h"
#include "network/association/service_lists.h"
#include "network/upper_layer/assoc_obj.h"
#include "network/upper_layer/parameters.h"

namespace quexon {

/// One service that an accepted presentation context carries. The context of a META service has a
/// record for that service and then one for each that it includes.
struct ContextObj {
  uint8_t id = 0;
  const SopObj* service = nullptr;  ///< never null

  /// The service's, unless the library does not know the context's class and an acceptor took it
  /// for `service` through the storage class or a related class.
  String sopClassUid;

  QX_TRANSFER_SYNTAX transferSyntax{};
  bool isOfMetaContext = false;
};

/// A DIMSE request that has had no final response.
struct SentRcvMsgObj {
  uint32_t messageId = 0;
  const SopObj* service = nullptr;
  uint8_t contextId = 0;
  String sopInstanceUid;  ///< of a received request that names one
};

/// What the DIMSE layer keeps from one call to the next, such as its buffers. It defines the type.
struct DimseState;

/// Every call holds a share of it, so it outlasts DestroySession until that call returns. Members
/// without a word on it belong to the thread that holds the claim.
struct SesObj : PooledRecord<Pool::SesObj> {
  /// Null once the application has been released.
  AppObj* application() const { return applicationIsReleased ? nullptr : owner.get(); }

  bool isRequestor() const { return handle->role == AssocObj::Role::Requestor; }

  // These stay as they are once the ID has been handed out.
  int32_t id = kNoId;
  AppPtr owner;
  ServiceListPtr serviceList;
  std::unique_ptr<AssocObj> handle;  ///< never null; see AssocObj::isOpen
  Vector<ContextObj> contexts;
  OperationsWindow window;  ///< QX_NO_OPERATIONS_WINDOW where none was negotiated
  QXSocket socket = QX_INVALID_SOCKET;
  String peerAddress;

  std::atomic<bool> isPending{false};  ///< received, and neither accepted nor rejected
  std::atomic<bool> applicationIsReleased{false};

  /// Guards the members below it against the query calls, which hold no claim.
  SyncObject lock;
  std::unique_ptr<AssocParmsObj> parameters;  ///< null after an acceptor has accepted
  bool parametersAreShown = true;             ///< see FreeNegotiatedParameters
  size_t serviceCursor = 0;                   ///< where QX_Get_Next_Acceptable_Service goes on
  CObList<SentRcvMsgObj> sentRequests;        ///< the oldest first
  CObList<SentRcvMsgObj> receivedRequests;

  /// A message that has been read only up to a tag. DestroySession drops its partial-read record.
  int32_t messageBeingRead = kNoId;
  Attached<DimseState> dimse;

  /// These two are guarded by S.sesObjSemaphore.
  bool isBusy = true;
  std::shared_ptr<SesObj> registration;  ///< keeps it alive while its ID is known
};

using SessionPtr = std::shared_ptr<SesObj>;

/// Looks an association up without a claim; null for an unknown ID.
SessionPtr QXI_sessionPtr(int32_t id);

/// Runs a query under the session's lock and without a claim. QX_ERR_ASSOCIATION_ID for an unknown
/// ID, and `whenGone` after FreeNegotiatedParameters.
QXStatus withParameters(int32_t id, QXStatus whenGone, FunctionRef<QXStatus(SesObj&)> query);

/// Claims the association, runs the work and leaves it, also when the work throws or destroys the
/// session. QX_ERR_ASSOCIATION_ID for an unknown ID; QX_ERR_SYSTEM, logged under the caller's name,
/// while another thread holds the claim. When another thread has asked for an abort meanwhile, the
/// association is aborted and the answer is QX_ERR_ASSOCIATION_ABORTED whatever the work answered.
QXStatus runNetworkCall(int32_t id, const char* caller, FunctionRef<QXStatus(SesObj&)> work);

/// Closes the connection without a word and ends the ID. A second call does nothing.
void DestroySession(SesObj& session) noexcept;

/// Sends an A-ABORT if the connection is open, and destroys the session.
void AbortSession(SesObj& session) noexcept;

/// Ends the time in which the queries answer. A requestor's bytes stay, since
/// QX_Get_Negotiation_Info may have handed them out.
void FreeNegotiatedParameters(SesObj& session) noexcept;

// For the requestor and the acceptor.

/// A session under a new ID and the caller's claim. Unless it is handed over, it is aborted.
class NewSession {
 public:
  /// Lack of IDs throws std::bad_alloc, as lack of memory does.
  NewSession(AppPtr owner, std::unique_ptr<AssocObj> handle,
             std::unique_ptr<AssocParmsObj> parameters);
  NewSession(const NewSession&) = delete;
  NewSession& operator=(const NewSession&) = delete;
  ~NewSession();

  SesObj& operator*() const { return *session_; }
  SesObj* operator->() const { return session_.get(); }

  /// Leaves the claim and answers the ID; QX_ERR_ABORTED_IN_NEGOTIATION after an abort request.
  Result<int32_t> handOver();

 private:
  SessionPtr session_;
};

/// Makes the records of the accepted contexts; false for an unknown transfer syntax (logged).
bool SetValidContext(SesObj& session);

}  // namespace quexon

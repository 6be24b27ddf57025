// Waiting for an association request.

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "network/association/answer.h"
#include "network/association/echo_session.h"
#include "network/association/negotiation.h"
#include "network/association/negotiation_info.h"
#include "network/association/parameter_log.h"
#include "network/upper_layer/upper_layer.h"
#include "platform/clock.h"

namespace quexon {
namespace {

// One wait as an exported function describes it. WaitForAssociation checks it through
// checkArguments, then hands it unchanged to takeRequest for each request that arrives.
struct WaitArguments {
  const char* serviceList;
  int32_t timeout;
  // Either a point to listen on or a socket that is already connected. A bad port or address
  // arrives here as an error status, which checkArguments reports after the out ids have been set.
  Result<ConnectionSource> source;
  std::optional<int32_t> applicationId;  ///< none: the called title chooses
  int32_t* applicationIdOut;
  int32_t* associationIdOut;
  std::optional<SecureTransport> secure;
};

/// Who answers a request.
struct Recipient {
  AppPtr application;
  ServiceListPtr serviceList;
  // Passed on to ValidateAssociation; chooseApplication sets it to Skip only for titles that it
  // matched by their echo ending.
  TitleCheck titleCheck = TitleCheck::Apply;
};

bool isEchoApplication(const AppPtr& application) {
  return application && application->id == echoApplicationId();
}

// Tries the given id first, then an application registered under the called title, then the echo
// ending, and last the first user application. The application in the answer may be null, which
// chooseRecipient turns into an error.
Recipient chooseApplication(std::string_view calledTitle, const WaitArguments& given) {
  if (given.applicationId) return {QXI_appObjPtr(*given.applicationId)};
  if (AppPtr called = QXI_appObjPtrByTitle(calledTitle)) return {called};
  const AppPtr echo = QXI_appObjPtr(echoApplicationId());
  // Only these two spellings count. With no application registered under either title,
  // "STORE_ECHO" goes on to the echo choice, while "STORE_Echo" goes to the first user
  // application.
  if (!echo || !(calledTitle.ends_with("_ECHO") || calledTitle.ends_with("_echo"))) {
    return {QXI_firstUserAppObj()};
  }
  // A caller that waits with the echo service list itself gets the request for its own
  // application; otherwise the echo application takes it. The called title matched no registered
  // application on this path, so the title check is skipped.
  const bool callerServesEcho = given.serviceList == std::string_view(kEchoServiceList);
  return {callerServesEcho ? QXI_firstUserAppObj() : echo, nullptr, TitleCheck::Skip};
}

/// The application that was there when the wait began may have been released since.
Result<Recipient> chooseRecipient(std::string_view calledTitle, const WaitArguments& given,
                                  const ServiceListPtr& callersList) {
  Recipient recipient = chooseApplication(calledTitle, given);
  if (!recipient.application) {
    return given.applicationId ? QX_ERR_APPLICATION_ID : QX_ERR_NO_APPLICATIONS;
  }
  // The echo application is paired with the echo service list whatever list the caller named.
  recipient.serviceList =
      isEchoApplication(recipient.application) ? findServiceList(kEchoServiceList) : callersList;
  if (!recipient.serviceList) return QX_ERR_SERVICE_LIST_NAME;
  return recipient;
}

void rejectAutomatically(SesObj& session, const Refusal& refusal) {
  const AssocParmsObj& parameters = *session.parameters;
  LogAssociationParameters(parameters, Phase::Response);
  RejectAssociation(session, refusal.rejection);
  QXlog(QX_LOG_T4, "Validate Association failed:");
  QXlog(QX_LOG_T4, "|  %s", refusal.reason.c_str());
  QXlog(QX_LOG_WARNING, "Association automatically rejected:");
  QXlog(QX_LOG_WARNING, "|  %s", refusal.reason.c_str());
  if (isLogged(QX_LOG_T3)) return;
  logCallingAddress(QX_LOG_WARNING, parameters);
  QXlog(QX_LOG_WARNING, "|  Calling_application_title: %s", parameters.callingTitle.c_str());
}

// Decides whether the request is answered here, out of the caller's sight. Besides requests for
// the echo application, that is a request whose single context is verification when the service
// list has no echo. Verification proposed together with a second context goes to the caller, as
// does verification alone when the list contains echo.
bool isServedInside(const SesObj& session) {
  return isEchoApplication(session.owner) ||
         (session.contexts.size() == 1 && isVerification(session.contexts[0].sopClassUid) &&
          !session.serviceList->containsEcho());
}

// Runs on the waiting thread and returns only when the echo session is over. takeRequest reports
// QX_ERR_ASSOCIATION_CLOSED afterwards, whether the request was served, rejected or could not be
// accepted.
void serveEcho(SesObj& session) {
  if (!configBool(AUTO_ECHO_SUPPORT)) {
    if (!RejectAssociation(session, {})) {
      QXlog(QX_LOG_ERROR, "(HandleEchoSession)Unable to reject echo association");
    }
    return;
  }
  // Must come before sendAcceptance, which encodes these parameters into the reply and then frees
  // them.
  answerExtendedNegotiation(*session.owner, *session.parameters);
  if (sendAcceptance(session, "(HandleEchoSession)") == QX_OK) HandleEchoSession(session);
}

QXStatus WaitForAssociateRQ(AssocObj& handle, AssocParmsObj& parameters, const WaitArguments& given,
                            Deadline deadline) {
  const DulStatus status = DUL_wait_for_associate_RQ(handle, parameters, *given.source, deadline,
                                                     given.secure.value_or(SecureTransport{}));
  if (status == DulStatus::Ok) return QX_OK;
  // Nobody called before the deadline. That is an ordinary end of the wait, so it is not logged as
  // the other failures are.
  if (status == DulStatus::NoAssociation) return QX_ERR_TIMED_OUT;
  QXlog(QX_LOG_ERROR, "%s", DUL_status_text(status));
  return QX_ERR_ABORTED_IN_NEGOTIATION;
}

/// Deals with one request. QX_ERR_NEGOTIATION_FAILED when it was rejected, and
/// QX_ERR_ASSOCIATION_CLOSED when it was for verification only.
QXStatus takeRequest(const WaitArguments& given, const ServiceListPtr& list, Deadline deadline) {
  auto handle = std::make_unique<AssocObj>(AssocObj::Role::Acceptor);
  auto parameters = std::make_unique<AssocParmsObj>();
  // The called title is known only once the request has been read, so the recipient cannot be
  // chosen earlier.
  QX_RETURN_IF_ERROR(WaitForAssociateRQ(*handle, *parameters, given, deadline));
  QX_ASSIGN_OR_RETURN(const Recipient recipient,
                      chooseRecipient(parameters->calledTitle, given, list));

  // The session takes over the handle and the parameters; both local pointers are empty from here
  // on, so anything needed from them must be read before this line or through the session.
  NewSession session(recipient.application, std::move(handle), std::move(parameters));
  // Needed before isServedInside, which looks for echo in this list.
  session->serviceList = recipient.serviceList;
  if (const std::optional<Refusal> refusal = ValidateAssociation(*session, recipient.titleCheck)) {
    rejectAutomatically(*session, *refusal);
    return QX_ERR_NEGOTIATION_FAILED;
  }
  if (isServedInside(*session)) {
    serveEcho(*session);
    return QX_ERR_ASSOCIATION_CLOSED;
  }
  // Only a request meant for the caller gets this far. The rejected and echo paths return earlier,
  // so both out ids are still kNoId when the loop waits again. The application id is written only
  // after the handover has succeeded.
  QX_ASSIGN_OR_RETURN(*given.associationIdOut, session.handOver());
  *given.applicationIdOut = recipient.application->id;
  return QX_OK;
}

/// Answers the service list.
Result<ServiceListPtr> checkArguments(const WaitArguments& given) {
  // The order of these checks decides which error a call with several mistakes reports: secure
  // functions first, then the port or address, null pointers, applications, and the service list
  // last.
  if (given.secure) QX_RETURN_IF_ERROR(checkSecureFunctions(given.secure->functions));
  if (!given.source) return given.source.status();
  if (!given.serviceList || !given.applicationIdOut || !given.associationIdOut) {
    return QX_ERR_NULL_PARAMETER;
  }
  if (!QXI_firstUserAppObj()) return QX_ERR_NO_APPLICATIONS;
  // Fails at once rather than after a wait. chooseRecipient looks the id up again, because the
  // application can be released in the meantime.
  if (given.applicationId && !QXI_appObjPtr(*given.applicationId)) return QX_ERR_APPLICATION_ID;
  // An empty name gets the same error as an unknown one, but without the log line.
  if (!*given.serviceList) return QX_ERR_SERVICE_LIST_NAME;
  if (ServiceListPtr list = findServiceList(given.serviceList)) return list;
  QXlog(QX_LOG_ERROR, "Service List \"%s\" is not configured", given.serviceList);
  return QX_ERR_SERVICE_LIST_NAME;
}

// Keeps taking requests until one is for the caller, the time runs out or an error occurs.
// Requests that were rejected or served as echo do not end a wait on a listen point.
QXStatus WaitForAssociation(const WaitArguments& given) {
  return exported([&] {
    // Both ids are reset before any check, so a call that fails early does not leave old values
    // behind. The pointers are tested here because checkArguments has not yet refused null.
    if (given.applicationIdOut) *given.applicationIdOut = kNoId;
    if (given.associationIdOut) *given.associationIdOut = kNoId;
    QX_ASSIGN_OR_RETURN(const ServiceListPtr list, checkArguments(given));
    // One deadline covers all rounds, so rejected requests and echo sessions use up the caller's
    // time instead of extending it.
    for (const Deadline deadline(given.timeout);;) {
      const QXStatus status = takeRequest(given, list, deadline);
      const bool wasDealtWith =
          status == QX_ERR_NEGOTIATION_FAILED || status == QX_ERR_ASSOCIATION_CLOSED;
      // A socket brings a single request, so its caller is told that it was rejected or closed; a
      // listen point can go on to the next one.
      if (!wasDealtWith || std::holds_alternative<QXSocket>(*given.source)) return status;
      // A wait is of whole seconds.
      if (given.timeout > 0 && deadline.millisecondsLeft() < platform::kMillisecondsPerSecond) {
        // With a timeout of 30, a request rejected after 29.5 seconds leaves 500 ms and ends the
        // wait here; one rejected after 28 seconds leaves 2000 ms and another round begins. A
        // timeout of zero or less skips this test.
        return QX_ERR_TIMED_OUT;
      }
    }
  });
}

QXStatus waitForOneApplication(const char* serviceList, int32_t timeout, int32_t applicationId,
                               const Result<ListenPoint>& point, int32_t* associationId,
                               std::optional<SecureTransport> secure = std::nullopt) {
  // The caller already knows the application, but checkArguments insists on a place for its id, so
  // the answer goes into this local and is dropped.
  int32_t sameApplicationId = kNoId;
  // A failed point is passed on as a status instead of being returned here, so that associationId
  // is still reset first.
  return WaitForAssociation({serviceList, timeout,
                             point ? Result<ConnectionSource>(*point) : point.status(),
                             applicationId, &sameApplicationId, associationId, secure});
}

}  // namespace
}  // namespace quexon

using namespace quexon;

// With no application id given, each request's called title chooses the application, and
// applicationId tells the caller which one it was.
QXStatus QX_CALL QX_Wait_For_Association(const char* serviceList, int32_t timeout,
                                         int32_t* applicationId, int32_t* associationId) {
  return WaitForAssociation(
      {serviceList, timeout, ListenPoint{}, {}, applicationId, associationId});
}

QXStatus QX_CALL QX_Wait_For_Association_On_Port(const char* serviceList, int32_t timeout,
                                                 int32_t applicationId, int32_t port,
                                                 int32_t* associationId) {
  return waitForOneApplication(serviceList, timeout, applicationId, ListenPoint::onPort(port),
                               associationId);
}

QXStatus QX_CALL QX_Wait_For_Association_On_Address(const char* serviceList, int32_t timeout,
                                                    int32_t applicationId, int32_t port,
                                                    const char* localAddress,
                                                    int32_t* associationId) {
  return waitForOneApplication(serviceList, timeout, applicationId,
                               ListenPoint::onAddress(port, localAddress), associationId);
}

QXStatus QX_CALL QX_Wait_For_Secure_Association(const char* serviceList, int32_t timeout,
                                                int32_t* applicationId, int32_t* associationId,
                                                const SecureSocketFunctions* secure,
                                                void* secureContext) {
  // The transport is present even when secure is null, so checkSecureFunctions always sees the
  // caller's pointer and the call is not taken for a plain one.
  return WaitForAssociation({serviceList,
                             timeout,
                             ListenPoint{},
                             {},
                             applicationId,
                             associationId,
                             SecureTransport{secure, secureContext}});
}

QXStatus QX_CALL QX_Wait_For_Secure_Association_On_Port(const char* serviceList, int32_t timeout,
                                                        int32_t applicationId, int32_t port,
                                                        int32_t* associationId,
                                                        const SecureSocketFunctions* secure,
                                                        void* secureContext) {
  return waitForOneApplication(serviceList, timeout, applicationId, ListenPoint::onPort(port),
                               associationId, SecureTransport{secure, secureContext});
}

QXStatus QX_CALL QX_Wait_For_Secure_Association_On_Address(const char* serviceList, int32_t timeout,
                                                           int32_t applicationId, int32_t port,
                                                           const char* localAddress,
                                                           int32_t* associationId,
                                                           const SecureSocketFunctions* secure,
                                                           void* secureContext) {
  return waitForOneApplication(serviceList, timeout, applicationId,
                               ListenPoint::onAddress(port, localAddress), associationId,
                               SecureTransport{secure, secureContext});
}

QXStatus QX_CALL QX_Process_Association_Request(QXSocket socket, const char* serviceList,
                                                int32_t* applicationId, int32_t* associationId) {
  // The timeout is 0 and the source is a socket, so the loop in WaitForAssociation makes one round
  // and returns its status.
  return WaitForAssociation({serviceList, 0, socket, {}, applicationId, associationId});
}

QXStatus QX_CALL QX_Process_Secure_Association_Request(QXSocket socket, const char* serviceList,
                                                       int32_t* applicationId,
                                                       int32_t* associationId,
                                                       const SecureSocketFunctions* secure,
                                                       void* secureContext) {
  return WaitForAssociation({serviceList,
                             0,
                             socket,
                             {},
                             applicationId,
                             associationId,
                             SecureTransport{secure, secureContext}});
}

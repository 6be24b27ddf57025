/*
 * Answers pending association requests, for the exported accept and reject calls and for the
 * acceptor's own echo and rejection paths. The exported calls go through answerPending, which runs
 * the answer as a network call on a session that is still pending. Accepting settles the user
 * identity, fills in the extended negotiation, logs the parameters and then sends the reply; that
 * order matters because sending encodes the parameters and afterwards frees them. Rejecting
 * destroys the session whether or not the message could be sent.
 */
#include "network/association/answer.h"

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "network/association/negotiation_info.h"
#include "network/association/parameter_log.h"
#include "network/upper_layer/associate_pdu.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {
namespace {

struct RejectRow {
  Rejection rejection;
  const char* text;
};

constexpr uint8_t kPermanent = Rejection::kPermanent, kTransient = Rejection::kTransient;
constexpr uint8_t kUser = Rejection::kByUser, kProvider = Rejection::kByPresentation;

/// By QX_REJECT_REASON.
constexpr RejectRow kRejections[] = {
    {{kPermanent, kUser, 1}, "no reason given"},
    {{kTransient, kUser, 1}, "no reason given"},
    {{kPermanent, kUser, 3}, "Calling AE title not recognized"},
    {{kTransient, kProvider, 1}, "temporary congestion"},
    {{kTransient, kProvider, 2}, "local limit exceeded"},
    {{kPermanent, kUser, 7}, "Called AE title not recognized"},
    {{kPermanent, kUser, 2}, "Application context name not supported"},
    {{kPermanent, kUser, 8}, "Calling AE qualifier not recognized"},
    {{kPermanent, kUser, 9}, "Calling AP invocation identifier not recognized"},
    {{kPermanent, kUser, 10}, "Calling AE invocation identifier not recognized"},
    {{kPermanent, kUser, 11}, "Called AE qualifier not recognized"},
    {{kPermanent, kUser, 12}, "Called AP invocation identifier not recognized"},
    {{kPermanent, kUser, 13}, "Called AE invocation identifier not recognized"},
    {{kPermanent, kProvider, 3}, "Called Presentation address unknown"},
    {{kPermanent, kProvider, 4}, "Presentation protocol version not supported"},
    {{kPermanent, kProvider, 5}, "No Presentation Service Access Point (SAP) available"},
};

/// An association that is not pending says so even while another thread works on it.
QXStatus answerPending(int32_t id, const char* caller, FunctionRef<QXStatus(SesObj&)> answer) {
  // Tested before runNetworkCall, and again inside it because another thread may answer the
  // request between the two. An unknown id is left to runNetworkCall.
  const SessionPtr seen = QXI_sessionPtr(id);
  if (seen && !seen->isPending) return QX_ERR_NO_ASSOCIATION_REQUEST;
  return runNetworkCall(id, caller, [&](SesObj& session) {
    return session.isPending ? answer(session) : QX_ERR_NO_ASSOCIATION_REQUEST;
  });
}

// Stores the server response for the reply, or refuses without changing the identity. A null
// response of length 0 is accepted and confirms the identity with no data.
QXStatus confirmIdentity(UserIdentity& identity, const void* response, uint16_t length,
                         const char* caller) {
  const auto refuse = [&](const char* why) {
    QXlog_Function(caller, QX_LOG_ERROR, "Attempting to accept association with %s.", why);
    return QX_ERR_INVALID_NOW;
  };
  if (identity.type == QX_IDENTITY_NONE) {
    return refuse(
        "user identity information when the association request did not contain user "
        "identity information");
  }
  if (!identity.responseRequested) {
    return refuse(
        "user identity information when the association request explicitly did not ask for "
        "a server response");
  }
  const bool hasResponse =
      identity.type == QX_IDENTITY_KERBEROS_TICKET || identity.type == QX_IDENTITY_SAML_ASSERTION;
  // Only Kerberos tickets and SAML assertions may carry response data. For the other types the
  // caller confirms by passing null and 0.
  if (!hasResponse && (response || length > 0)) {
    return refuse(
        "a user identity Server Response when the user identity type in the request forbids "
        "response information");
  }
  if (!response && length > 0) return QX_ERR_NULL_PARAMETER;
  const Bytes bytes = asBytes(response, length);
  identity.serverResponse.assign(bytes.begin(), bytes.end());
  identity.hasServerResponse = true;
  return QX_OK;
}

QXStatus leaveIdentityUnconfirmed(UserIdentity& identity) {
  // Leaving out the response does not stop the acceptance; a peer that asked for one is only
  // mentioned in a warning.
  identity.hasServerResponse = false;
  if (identity.responseRequested) {
    QXlog(QX_LOG_WARNING,
          "User Identity response requested in Association Request PDU, but not supplied for the "
          "Association Accept PDU.");
  }
  return QX_OK;
}

QXStatus AcceptAssociation(int32_t id, const char* caller,
                           FunctionRef<QXStatus(UserIdentity&)> answerIdentity) {
  return answerPending(id, caller, [&](SesObj& session) {
    {
      const Lock lock(session.lock);
      // When the identity is refused, nothing has been sent and the request is still pending, so
      // the caller can accept it again with other arguments or reject it.
      QX_RETURN_IF_ERROR(answerIdentity(session.parameters->identity));
      answerExtendedNegotiation(*session.owner, *session.parameters);
      LogAssociationParameters(*session.parameters, Phase::Response);
    }
    // Outside the block above because sendAcceptance takes the session lock itself.
    return sendAcceptance(session);
  });
}

}  // namespace

QXStatus sendAcceptance(SesObj& session, const char* logPrefix) {
  // The lock covers the encoding only and not the sending, so a slow peer does not keep other
  // threads from the session's data. The buffer holds its own bytes, independent of the
  // parameters.
  const std::optional<ByteBuffer> answer = [&] {
    const Lock lock(session.lock);
    return Encode_Associate_PDU(PduType::AssociateAc, *session.parameters);
  }();
  // The session is left pending here, whereas a failure to send aborts it.
  if (!answer) {
    QXlog(QX_LOG_ERROR, "User information is too long for an A-ASSOCIATE-AC");
    return QX_ERR_SYSTEM;
  }
  if (const DulStatus status = DUL_associate_accept(*session.handle, answer->bytes());
      status != DulStatus::Ok) {
    QXlog(QX_LOG_ERROR, "%sDUL_associate_accept error: %s", logPrefix, DUL_status_text(status));
    AbortSession(session);
    return QX_ERR_ASSOCIATION_ABORTED;
  }
  // Cleared only after the reply has gone out. From here on answerPending turns away a second
  // accept or reject, and the negotiated parameters are no longer available.
  session.isPending = false;
  FreeNegotiatedParameters(session);
  return QX_OK;
}

bool RejectAssociation(SesObj& session, Rejection rejection) {
  const DulStatus status = DUL_associate_reject(*session.handle, rejection);
  if (status != DulStatus::Ok) {
    QXlog(QX_LOG_ERROR, "DUL_associate_reject error %s", DUL_status_text(status));
  }
  // Happens even when the sending failed, so the caller must not use the session afterwards,
  // whatever the result.
  DestroySession(session);
  return status == DulStatus::Ok;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Accept_Association(int32_t associationId) {
  return exported([&] {
    return AcceptAssociation(associationId, "QX_Accept_Association", [](UserIdentity& identity) {
      return leaveIdentityUnconfirmed(identity);
    });
  });
}

QXStatus QX_CALL QX_Accept_Association_With_Identity(int32_t associationId, const void* response,
                                                     uint16_t length) {
  return exported([&] {
    constexpr const char* kName = "QX_Accept_Association_With_Identity";
    return AcceptAssociation(associationId, kName, [&](UserIdentity& identity) {
      return confirmIdentity(identity, response, length, kName);
    });
  });
}

QXStatus QX_CALL QX_Reject_Association(int32_t associationId, QX_REJECT_REASON reason) {
  return exported([&] {
    return answerPending(associationId, "QX_Reject_Association", [&](SesObj& session) {
      // The cast makes a negative reason a huge number, so one comparison catches values on both
      // sides of the table. Such a reason is sent as a permanent rejection with no reason given.
      const bool isKnown = static_cast<uint32_t>(reason) < std::size(kRejections);
      const RejectRow& row = kRejections[isKnown ? reason : QX_REJECT_PERMANENT_NO_REASON];
      {
        // Logged first because RejectAssociation destroys the session. The lock is part of that
        // session, so the block must end before then.
        const Lock lock(session.lock);
        LogAssociationParameters(*session.parameters, Phase::Response);
      }
      QXlog(QX_LOG_INFO, "User rejecting association: %s rejection, %s",
            row.rejection.result == kPermanent ? "Permanent" : "Transient", row.text);
      RejectAssociation(session, row.rejection);
      return QX_OK;
    });
  });
}

// Opening an association.

#include <cstring>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "network/association/negotiation.h"
#include "network/association/parameter_log.h"
#include "network/association/remote_applications.h"
#include "network/upper_layer/associate_pdu.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {
namespace {

struct IdentityField {
  bool isGiven() const { return bytes && length > 0; }
  bool isAbsent() const { return !bytes && length == 0; }
  Vector<uint8_t> copy() const {
    const Bytes view = asBytes(bytes, length);
    return {view.begin(), view.end()};
  }

  const void* bytes;
  uint16_t length;
};

struct IdentityArguments {
  QX_USER_IDENTITY_TYPE type = QX_IDENTITY_NONE;
  uint8_t responseRequested;
  IdentityField primary;
  IdentityField secondary;
};

struct OpenArguments {
  RemoteQuery remote;
  QXSocket socket = 0;  ///< 0: none
  SecureTransport secure;
  IdentityArguments identity;
};

QXStatus checkQuery(const RemoteQuery& query) {
  const auto fits = [](const char* text, size_t most) {
    return *text && std::strlen(text) <= most;
  };
  if (query.port && (*query.port < 0 || *query.port > kHighestPort)) return QX_ERR_PORT_NUMBER;
  if (query.serviceList && !*query.serviceList) return QX_ERR_SERVICE_LIST_NAME;
  if (query.host && !fits(query.host, kMaxHostNameLength)) return QX_ERR_HOST_NAME;
  return fits(query.title, kTitleFieldSize) ? QX_OK : QX_ERR_APPLICATION_TITLE;
}

QXStatus takeServiceList(SesObj& session, const char* name) {
  session.serviceList = findServiceList(name);
  if (!session.serviceList) {
    QXlog(QX_LOG_ERROR, "Service List \"%s\" is not configured", name);
    return QX_ERR_CONFIG_MISSING;
  }
  if (session.serviceList->services().size() <= kMaxContexts) return QX_OK;
  QXlog(QX_LOG_ERROR, "Too many Services offered (Max supported in DICOM is %zu)", kMaxContexts);
  return QX_ERR_CONFIG_PARAMETER;
}

bool doFieldsSuitType(const IdentityArguments& given) {
  const auto onlyPrimary = [&](const char* name) {
    if (given.primary.isGiven() && given.secondary.isAbsent()) return true;
    QXlog(QX_LOG_ERROR, "Primary field should only be supplied when %s User Identity specified.",
          name);
    return false;
  };
  switch (given.type) {
    case QX_IDENTITY_USERNAME: return onlyPrimary("USERNAME");
    case QX_IDENTITY_KERBEROS_TICKET: return onlyPrimary("Kerberos Service Ticket");
    case QX_IDENTITY_SAML_ASSERTION: return onlyPrimary("SAML Assertion");
    case QX_IDENTITY_USERNAME_AND_PASSCODE:
      if (given.primary.isGiven() && given.secondary.isGiven()) return true;
      QXlog(
          QX_LOG_ERROR,
          "Primary and Secondary fields must be supplied when Username and Passcode User Identity "
          "specified.");
      return false;
    default:
      QXlog(QX_LOG_ERROR, "Unknown User Identity type %d specified.", given.type);
      return false;
  }
}

bool takeIdentity(UserIdentity& identity, const IdentityArguments& given) {
  if (given.type == QX_IDENTITY_NONE) return true;
  if (!doFieldsSuitType(given)) return false;
  identity = {given.type, given.responseRequested, given.primary.copy(), given.secondary.copy()};
  return true;
}

QXStatus AssocRequest(SesObj& session, const OpenArguments& given) {
  AssocParmsObj& parameters = *session.parameters;
  const std::optional<ByteBuffer> request = Encode_Associate_PDU(PduType::AssociateRq, parameters);
  if (!request) {
    QXlog(QX_LOG_ERROR, "User information is too long for an A-ASSOCIATE-RQ");
    return QX_ERR_CONFIG_MISSING;
  }
  const auto socket = given.socket != 0 ? std::optional(given.socket) : std::nullopt;
  switch (const DulStatus status = DUL_associate_request(*session.handle, parameters,
                                                         request->bytes(), socket, given.secure)) {
    case DulStatus::Ok: return QX_OK;
    case DulStatus::ConnectFailed: return QX_ERR_CONNECT_FAILED;
    case DulStatus::UnknownHost: return QX_ERR_HOST_UNRESOLVED;
    case DulStatus::PeerRejected:
      LogAssociateReject(parameters.rejection);
      return QX_ERR_NEGOTIATION_FAILED;
    default:
      QXlog_Function("AssocRequest", QX_LOG_ERROR, "DUL_associate_request error %s",
                     DUL_status_text(status));
      return QX_ERR_ABORTED_IN_NEGOTIATION;
  }
}

Result<int32_t> negotiate(AppPtr application, const RemAppObj& remote, const OpenArguments& given) {
  NewSession session(std::move(application), std::make_unique<AssocObj>(AssocObj::Role::Requestor),
                     std::make_unique<AssocParmsObj>());
  QX_RETURN_IF_ERROR(takeServiceList(*session, remote.serviceList));
  if (!takeIdentity(session->parameters->identity, given.identity) ||
      !BuildAssociateRQ(*session, remote)) {
    return QX_ERR_CONFIG_MISSING;
  }
  LogAssociationParameters(*session->parameters, Phase::Request);
  QX_RETURN_IF_ERROR(AssocRequest(*session, given));
  LogAssociationParameters(*session->parameters, Phase::Response);
  if (const std::optional<String> reason = CheckAssociateAC(*session, remote)) {
    QXlog_Function("QXI_Open_Association", QX_LOG_WARNING, "Unacceptable association response: %s",
                   reason->c_str());
    return QX_ERR_NEGOTIATION_FAILED;
  }
  return session.handOver();
}

enum class Security : bool { IfGiven, Required };

QXStatus QXI_Open_Association(int32_t applicationId, int32_t* associationId,
                              const OpenArguments& given, Security security = Security::IfGiven) {
  return exported([&] {
    if (associationId) *associationId = kNoId;
    if (given.secure.functions || security == Security::Required) {
      QX_RETURN_IF_ERROR(checkSecureFunctions(given.secure.functions));
    }
    if (!associationId || !given.remote.title) return QX_ERR_NULL_PARAMETER;
    AppPtr application = QXI_appObjPtr(applicationId);
    if (!application) return QX_ERR_APPLICATION_ID;
    QX_RETURN_IF_ERROR(checkQuery(given.remote));
    const Result<RemAppObj> remote = findRemoteApplication(given.remote);
    if (!remote) return QX_ERR_CONFIG_MISSING;
    QX_ASSIGN_OR_RETURN(*associationId, negotiate(std::move(application), *remote, given));
    return QX_OK;
  });
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Open_Association(int32_t applicationId, int32_t* associationId,
                                     const char* remoteTitle, const int32_t* port, const char* host,
                                     const char* serviceList) {
  return QXI_Open_Association(applicationId, associationId,
                              {{remoteTitle, port, host, serviceList}});
}

QXStatus QX_CALL QX_Open_Association_With_Socket(int32_t applicationId, int32_t* associationId,
                                                 const char* remoteTitle, const int32_t* port,
                                                 const char* host, const char* serviceList,
                                                 QXSocket socket) {
  return QXI_Open_Association(applicationId, associationId,
                              {{remoteTitle, port, host, serviceList}, socket});
}

QXStatus QX_CALL QX_Open_Secure_Association(int32_t applicationId, int32_t* associationId,
                                            const char* remoteTitle, const int32_t* port,
                                            const char* host, const char* serviceList,
                                            const SecureSocketFunctions* secure,
                                            void* secureContext) {
  return QX_Open_Secure_Association_With_Socket(applicationId, associationId, remoteTitle, port,
                                                host, serviceList, 0, secure, secureContext);
}

QXStatus QX_CALL QX_Open_Secure_Association_With_Socket(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, QXSocket socket, const SecureSocketFunctions* secure,
    void* secureContext) {
  return QXI_Open_Association(
      applicationId, associationId,
      {{remoteTitle, port, host, serviceList}, socket, {secure, secureContext}},
      Security::Required);
}

QXStatus QX_CALL QX_Open_Association_With_Identity(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, const SecureSocketFunctions* secure,
    void* secureContext, QX_USER_IDENTITY_TYPE type, uint8_t responseRequested, const void* primary,
    uint16_t primaryLength, const void* secondary, uint16_t secondaryLength) {
  return QX_Open_Association_With_Identity_With_Socket(
      applicationId, associationId, remoteTitle, port, host, serviceList, 0, secure, secureContext,
      type, responseRequested, primary, primaryLength, secondary, secondaryLength);
}

QXStatus QX_CALL QX_Open_Association_With_Identity_With_Socket(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, QXSocket socket, const SecureSocketFunctions* secure,
    void* secureContext, QX_USER_IDENTITY_TYPE type, uint8_t responseRequested, const void* primary,
    uint16_t primaryLength, const void* secondary, uint16_t secondaryLength) {
  return QXI_Open_Association(
      applicationId, associationId,
      {{remoteTitle, port, host, serviceList},
       socket,
       {secure, secureContext},
       {type, responseRequested, {primary, primaryLength}, {secondary, secondaryLength}}});
}

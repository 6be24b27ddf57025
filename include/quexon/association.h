/* Opening, accepting and ending associations.
 *
 * An association serves one network call at a time: a second thread's call answers QX_ERR_SYSTEM.
 * Only QX_Abort_Association may come from any thread at any time. An ID that names no association
 * gives QX_ERR_ASSOCIATION_ID. Time-outs are in seconds: 0 polls and a negative one is endless. */
#ifndef QUEXON_ASSOCIATION_H
#define QUEXON_ASSOCIATION_H

#include "quexon/application.h"
#include "quexon/transport.h"

/* clang-format off */
/* PS3.7 D.3.3.7. */
QX_ENUM(QX_USER_IDENTITY_TYPE) {
  QX_IDENTITY_NONE, QX_IDENTITY_USERNAME, QX_IDENTITY_USERNAME_AND_PASSCODE,
  QX_IDENTITY_KERBEROS_TICKET, QX_IDENTITY_SAML_ASSERTION
};

/* The reasons marked (x) have no place in an A-ASSOCIATE-RJ: the connection is just closed. */
QX_ENUM(QX_REJECT_REASON) {
  QX_REJECT_PERMANENT_NO_REASON,
  QX_REJECT_TRANSIENT_NO_REASON,
  QX_REJECT_CALLING_TITLE,
  QX_REJECT_TEMPORARY_CONGESTION,
  QX_REJECT_LOCAL_LIMIT_EXCEEDED,
  QX_REJECT_CALLED_TITLE,
  QX_REJECT_APPLICATION_CONTEXT,
  QX_REJECT_CALLING_AE_QUALIFIER,     /* (x) */
  QX_REJECT_CALLING_AP_INVOCATION,    /* (x) */
  QX_REJECT_CALLING_AE_INVOCATION,    /* (x) */
  QX_REJECT_CALLED_AE_QUALIFIER,      /* (x) */
  QX_REJECT_CALLED_AP_INVOCATION,     /* (x) */
  QX_REJECT_CALLED_AE_INVOCATION,     /* (x) */
  QX_REJECT_PRESENTATION_ADDRESS,
  QX_REJECT_PRESENTATION_VERSION,     /* (x) */
  QX_REJECT_NO_SERVICE_ACCESS_POINT   /* (x) */
};
/* clang-format on */

/* Where a remote application is, and what is proposed to it. */
typedef struct RemAppObj {
  char title[QX_AE_TITLE_SIZE];
  char host[40];
  uint32_t port;
  char serviceList[130];
  uint32_t fromProfile; /* 1 when nothing of it was given by a caller. */
} RemAppObj;

QX_BEGIN_DECLARATIONS

/* Opens an association and gives its ID (-1 on failure). Port, host (39 characters at most) and
 * service list may each be NULL, and then come from the title's section of the applications
 * profile. It blocks until the peer has answered the request, or for CONNECT_TIMEOUT and
 * ASSOC_REPLY_TIMEOUT at most. */
/* clang-format off */
/*   QX_ERR_CONFIG_MISSING           the title or the service list is unknown, or cannot be proposed
 *   QX_ERR_HOST_UNRESOLVED, QX_ERR_CONNECT_FAILED
 *   QX_ERR_NEGOTIATION_FAILED       the peer rejected it, or accepted nothing usable
 *   QX_ERR_ABORTED_IN_NEGOTIATION   the peer aborted, went away or did not answer in time */
/* clang-format on */
QX_API QXStatus QX_CALL QX_Open_Association(int32_t applicationId, int32_t* associationId,
                                            const char* remoteTitle, const int32_t* port,
                                            const char* host, const char* serviceList);

/* The same over a socket that the caller has connected (0: none). The library closes it, unless the
 * call fails on its arguments, the configuration or the host name. */
QX_API QXStatus QX_CALL QX_Open_Association_With_Socket(int32_t applicationId,
                                                        int32_t* associationId,
                                                        const char* remoteTitle,
                                                        const int32_t* port, const char* host,
                                                        const char* serviceList, QXSocket socket);

/* The same through a secure transport. QX_VALUE_IS_NULL when one of its operations is missing. */
QX_API QXStatus QX_CALL QX_Open_Secure_Association(int32_t applicationId, int32_t* associationId,
                                                   const char* remoteTitle, const int32_t* port,
                                                   const char* host, const char* serviceList,
                                                   const SecureSocketFunctions* secure,
                                                   void* secureContext);
QX_API QXStatus QX_CALL QX_Open_Secure_Association_With_Socket(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, QXSocket socket, const SecureSocketFunctions* secure,
    void* secureContext);

/* The same with a user identity; here `secure` may be NULL. Only a passcode goes into the secondary
 * field; fields that do not suit the type give QX_ERR_CONFIG_MISSING. The call succeeds without the
 * response that was asked for: see AssocInfo.serverResponseReceived. */
QX_API QXStatus QX_CALL QX_Open_Association_With_Identity(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, const SecureSocketFunctions* secure,
    void* secureContext, QX_USER_IDENTITY_TYPE type, uint8_t responseRequested, const void* primary,
    uint16_t primaryLength, const void* secondary, uint16_t secondaryLength);
QX_API QXStatus QX_CALL QX_Open_Association_With_Identity_With_Socket(
    int32_t applicationId, int32_t* associationId, const char* remoteTitle, const int32_t* port,
    const char* host, const char* serviceList, QXSocket socket, const SecureSocketFunctions* secure,
    void* secureContext, QX_USER_IDENTITY_TYPE type, uint8_t responseRequested, const void* primary,
    uint16_t primaryLength, const void* secondary, uint16_t secondaryLength);

/* Finds a remote application as the open calls do. The record stays the library's until reset or
 * release. QX_ERR_APPLICATION_TITLE; QX_ERR_CONFIG_PARAMETER when the profile does not have it. */
QX_API QXStatus QX_CALL QXI_GetRemAppObjInfo(const char* title, const int32_t* port,
                                             const char* host, const char* serviceList,
                                             const RemAppObj** record);

/* Waits on TCPIP_LISTEN_PORT for a request that the service list can serve, and gives the
 * application that was called and the pending association. Inspect it (quexon/negotiation.h), then
 * accept or reject it; the calling title and the user identity are the caller's to check.
 * Unacceptable requests are rejected meanwhile, and those for C-ECHO alone are served, unless the
 * list names that service.
 *
 * The call blocks on the connection and then on its request: a client that connects and says
 * nothing holds it, and every client behind it, for up to ARTIM_TIMEOUT. A server for several
 * clients waits with QX_Wait_For_Connection_On_Port (quexon/transport.h), which blocks only until
 * a connection comes, and hands each socket to QX_Process_Association_Request on a thread of its
 * own, as examples/receive.c does. */
/* clang-format off */
/*   QX_ERR_TIMED_OUT                nothing came
 *   QX_ERR_ABORTED_IN_NEGOTIATION   a connection brought no valid request (wait again), or the port
 *                                   cannot be opened (see the log)
 *   QX_ERR_NO_APPLICATIONS, QX_ERR_SERVICE_LIST_NAME */
/* clang-format on */
QX_API QXStatus QX_CALL QX_Wait_For_Association(const char* serviceList, int32_t timeout,
                                                int32_t* applicationId, int32_t* associationId);

/* The same for one application on a port of its own, and on one local address if that is not NULL.
 * Without an address, port -1 is TCPIP_LISTEN_PORT. QX_ERR_PORT_NUMBER. */
QX_API QXStatus QX_CALL QX_Wait_For_Association_On_Port(const char* serviceList, int32_t timeout,
                                                        int32_t applicationId, int32_t port,
                                                        int32_t* associationId);
QX_API QXStatus QX_CALL QX_Wait_For_Association_On_Address(const char* serviceList, int32_t timeout,
                                                           int32_t applicationId, int32_t port,
                                                           const char* localAddress,
                                                           int32_t* associationId);

/* The same through a secure transport. QX_VALUE_IS_NULL when one of its operations is missing. */
QX_API QXStatus QX_CALL QX_Wait_For_Secure_Association(const char* serviceList, int32_t timeout,
                                                       int32_t* applicationId,
                                                       int32_t* associationId,
                                                       const SecureSocketFunctions* secure,
                                                       void* secureContext);
QX_API QXStatus QX_CALL QX_Wait_For_Secure_Association_On_Port(
    const char* serviceList, int32_t timeout, int32_t applicationId, int32_t port,
    int32_t* associationId, const SecureSocketFunctions* secure, void* secureContext);
QX_API QXStatus QX_CALL QX_Wait_For_Secure_Association_On_Address(
    const char* serviceList, int32_t timeout, int32_t applicationId, int32_t port,
    const char* localAddress, int32_t* associationId, const SecureSocketFunctions* secure,
    void* secureContext);

/* As QX_Wait_For_Association on a connection that the caller has accepted: it blocks only on that
 * connection, until its request has come or ARTIM_TIMEOUT has passed. The caller closes the
 * socket once the association has ended. QX_ERR_NEGOTIATION_FAILED when the request was rejected;
 * QX_ERR_ASSOCIATION_CLOSED when it was for C-ECHO and has been dealt with. */
QX_API QXStatus QX_CALL QX_Process_Association_Request(QXSocket socket, const char* serviceList,
                                                       int32_t* applicationId,
                                                       int32_t* associationId);
QX_API QXStatus QX_CALL QX_Process_Secure_Association_Request(
    QXSocket socket, const char* serviceList, int32_t* applicationId, int32_t* associationId,
    const SecureSocketFunctions* secure, void* secureContext);

/* Accepts a pending association (else QX_ERR_NO_ASSOCIATION_REQUEST). After
 * QX_ERR_ASSOCIATION_ABORTED it is gone; after any other failure it is still pending. */
QX_API QXStatus QX_CALL QX_Accept_Association(int32_t associationId);

/* The same, confirming the user identity. Only Kerberos and SAML have a response;
 * QX_ERR_INVALID_NOW for one of another type, and when no confirmation was asked for. */
QX_API QXStatus QX_CALL QX_Accept_Association_With_Identity(int32_t associationId,
                                                            const void* response, uint16_t length);

/* Rejects and ends a pending association. */
QX_API QXStatus QX_CALL QX_Reject_Association(int32_t associationId, QX_REJECT_REASON reason);

/* Releases an association and sets the ID to -1; it is gone after QX_ERR_ASSOCIATION_ABORTED too.
 */
QX_API QXStatus QX_CALL QX_Close_Association(int32_t* associationId);

/* Aborts an association, waits up to half a second for the peer to close, and sets the ID to -1.
 * When another thread is in a call on it, this returns at once and that call answers
 * QX_ERR_ASSOCIATION_ABORTED within a second. */
QX_API QXStatus QX_CALL QX_Abort_Association(int32_t* associationId);

QX_END_DECLARATIONS

#endif

/* What was negotiated on an association, and extended negotiation.
 *
 * An acceptor asks between the wait and the accept, a requestor before it sends its first message;
 * later the calls answer QX_ERR_INVALID_NOW. */
#ifndef QUEXON_NEGOTIATION_H
#define QUEXON_NEGOTIATION_H

#include "quexon/association.h"
#include "quexon/transfer_syntax.h"

/* clang-format off */
/* The role of the local application. */
QX_ENUM(QX_ROLE) { QX_ROLE_SCU, QX_ROLE_SCP, QX_ROLE_BOTH };

QX_ENUM(USER_IDENTITY_FIELD_TYPE) {
  QX_IDENTITY_PRIMARY_FIELD, QX_IDENTITY_SECONDARY_FIELD, QX_IDENTITY_SERVER_RESPONSE
};
/* clang-format on */

#define QX_MAX_RELATED_SERVICES 10

typedef struct RelatedServiceInfo {
  char serviceName[50]; /* Empty for a class that the library does not know. */
  char uid[66];
} RelatedServiceInfo;

/* One accepted presentation context. */
typedef struct ServiceInfo {
  char serviceName[50];
  QX_TRANSFER_SYNTAX transferSyntax;
  QX_ROLE role;
  uint32_t contextId;
  char abstractSyntax[66];
  char serviceClassUid[66];
  uint32_t relatedCount;
  RelatedServiceInfo related[QX_MAX_RELATED_SERVICES];
} ServiceInfo;

typedef struct AssocInfo {
  uint32_t proposedContexts;
  uint32_t acceptedContexts;
  char remoteTitle[20];
  char remoteHost[66];
  QXSocket socket; /* For select only: the library never reads beyond the PDU that it needs. */
  char remoteAddress[66];
  char localTitle[20];
  char remoteImplementationClassUid[66];
  char remoteImplementationVersion[20];
  uint32_t localMaximumPduLength;
  uint32_t remoteMaximumPduLength; /* 0: no limit. */
  uint16_t maxOperationsInvoked;
  uint16_t maxOperationsPerformed;
  QX_USER_IDENTITY_TYPE identityType;
  uint8_t responseRequested;
  uint8_t serverResponseReceived;
} AssocInfo;

QX_BEGIN_DECLARATIONS

QX_API QXStatus QX_CALL QX_Get_Association_Info(int32_t associationId, AssocInfo* info);

/* Walk the accepted presentation contexts; QX_END_OF_LIST after the last. */
QX_API QXStatus QX_CALL QX_Get_First_Acceptable_Service(int32_t associationId, ServiceInfo* info);
QX_API QXStatus QX_CALL QX_Get_Next_Acceptable_Service(int32_t associationId, ServiceInfo* info);

/* One field of the user identity, which is copied without a NUL. */
QX_API QXStatus QX_CALL QX_Get_User_Identity_Length(int32_t associationId,
                                                    USER_IDENTITY_FIELD_TYPE field,
                                                    uint16_t* length);
QX_API QXStatus QX_CALL QX_Get_User_Identity_Info(int32_t associationId,
                                                  USER_IDENTITY_FIELD_TYPE field, void* buffer,
                                                  uint16_t size);

/* Registers the extended negotiation bytes (copied; 65535 at most) that an application offers for a
 * service, or answers to an offer. QX_ERR_SERVICE_NOT_CONFIGURED. */
QX_API QXStatus QX_CALL QX_Set_Negotiation_Info(int32_t applicationId, const char* serviceName,
                                                const void* bytes, uint32_t length);

/* QX_ERR_NO_NEGOTIATION_INFO when none are registered. */
QX_API QXStatus QX_CALL QX_Clear_Negotiation_Info(int32_t applicationId, const char* serviceName);

/* Sets the answer for one pending association. QX_ERR_SERVICE_NOT_CONFIGURED unless the service was
 * accepted and the requestor made an offer for it. */
QX_API QXStatus QX_CALL QX_Set_Negotiation_Info_For_Association(int32_t associationId,
                                                                const char* serviceName,
                                                                const void* bytes, uint32_t length);

/* The peer's bytes for a service, or QX_ERR_NO_EXTENDED_NEGOTIATION. They stay the library's: an
 * acceptor's until it sets an answer or accepts, a requestor's until the association ends. */
QX_API QXStatus QX_CALL QX_Get_Negotiation_Info(int32_t associationId, const char* serviceName,
                                                const void** bytes, uint32_t* length);

/* The META service on whose context the oldest unanswered request came; this may be asked at any
 * time. QX_ERR_NOT_A_META_CONTEXT; QX_ERR_PRIVATE_BLOCK_NOT_FOUND when there is no such request. */
QX_API QXStatus QX_CALL QX_Get_Meta_ServiceName(int32_t associationId, char* buffer, int32_t size);

QX_END_DECLARATIONS

#endif

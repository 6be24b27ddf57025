/* What an association proposes or accepts. A service list names services, each with a syntax list
 * and roles. Lists come from the applications profile or from the calls below, and last until they
 * are freed or the library is reset; whatever uses a list keeps it alive. Names count case. */
#ifndef QUEXON_SERVICE_LISTS_H
#define QUEXON_SERVICE_LISTS_H

#include "quexon/status.h"
#include "quexon/transfer_syntax.h"

/* A role is 1 (taken), 0 (not taken) or this, for no role selection. */
#define QX_ROLE_UNSPECIFIED 255

/* No asynchronous operations window is proposed. */
#define QX_NO_OPERATIONS_WINDOW 0xFFFF

typedef struct SyntaxListObj {
  char name[34];
  uint32_t count;
  const QX_TRANSFER_SYNTAX* syntaxes; /* The preferred one first. */
} SyntaxListObj;

typedef struct ServiceEntry {
  const void* service; /* The library's record of the service. */
  const SyntaxListObj* syntaxList;
  uint8_t scuRole;
  uint8_t scpRole;
  const uint8_t* extendedInfo;
  uint32_t extendedInfoLength;
  char relatedGeneralList[130];
  char serviceClassUid[68];
} ServiceEntry;

typedef struct ServListObj {
  char name[130];
  uint32_t count;
  uint32_t containsEcho; /* The application then answers C-ECHO itself. */
  const ServiceEntry* entries;
  uint16_t maxOperationsInvoked;
  uint16_t maxOperationsPerformed;
} ServListObj;

QX_BEGIN_DECLARATIONS

/* Makes a syntax list from syntaxes in order of preference, ended by 0. QX_ERR_DUPLICATE_NAME,
 * QX_ERR_DUPLICATE_SYNTAX, QX_ERR_EMPTY_LIST; QX_ERR_SYSTEM for a syntax without a configured UID.
 */
QX_API QXStatus QX_CALL QX_NewSyntaxList(const char* name, const QX_TRANSFER_SYNTAX* syntaxes);

/* QX_ERR_SYNTAX_NAME for an unknown list; QX_ERR_SYNTAX_IN_USE for the built-in "SRW_SYNTAX_LIST"
 * and for one that a named service uses. */
QX_API QXStatus QX_CALL QX_FreeSyntaxList(const char* name);

/* Define a service under `name`, to be put into service lists. Without a syntax list it has the
 * uncompressed syntaxes. The extended negotiation bytes, 65535 at most, are copied.
 * QX_ERR_DUPLICATE_NAME; QX_ERR_SOP_CLASS_UID for an unknown service or UID; QX_ERR_SYSTEM for an
 * unknown syntax list. */
QX_API QXStatus QX_CALL QX_NewServiceFromName(const char* name, const char* serviceName,
                                              const char* syntaxList, int32_t scuRole,
                                              int32_t scpRole);
QX_API QXStatus QX_CALL QX_NewServiceFromUID(const char* name, const char* sopClassUid,
                                             const char* syntaxList, int32_t scuRole,
                                             int32_t scpRole);
QX_API QXStatus QX_CALL QX_NewServiceWithExtInfoFromName(const char* name, const char* serviceName,
                                                         const char* syntaxList, int32_t scuRole,
                                                         int32_t scpRole, const void* extendedInfo,
                                                         int32_t length);
QX_API QXStatus QX_CALL QX_NewServiceWithExtInfoFromUID(const char* name, const char* sopClassUid,
                                                        const char* syntaxList, int32_t scuRole,
                                                        int32_t scpRole, const void* extendedInfo,
                                                        int32_t length);

/* Lists made of the service keep it. QX_ERR_SERVICE_NAME for an unknown name. */
QX_API QXStatus QX_CALL QX_FreeService(const char* name);

/* Make a service list, for either side, from the names of services, ended by NULL. The second form
 * offers an asynchronous operations window unless both limits are 1; 0 is no limit.
 * QX_ERR_DUPLICATE_NAME, also for a service given twice; QX_ERR_MISSING_NAME for an unknown one. */
QX_API QXStatus QX_CALL QX_NewProposedServiceList(const char* name, const char* const* services);
QX_API QXStatus QX_CALL QX_NewProposedServiceListAsync(const char* name,
                                                       const char* const* services,
                                                       uint16_t maxOperationsInvoked,
                                                       uint16_t maxOperationsPerformed);

/* QX_ERR_SERVICE_LIST_NAME for a list that is not loaded, and for "RLN_ECHO_SERVICE_LIST". */
QX_API QXStatus QX_CALL QX_FreeServiceList(const char* name);

/* The list of that name, loaded from the profile if need be, or NULL. It stays the library's, and
 * is good until it is freed. */
QX_API const SyntaxListObj* QX_CALL QXI_GetSyntaxList(const char* name);
QX_API const ServListObj* QX_CALL QXI_GetServiceNumbers(const char* name);

QX_END_DECLARATIONS

#endif

/* Local application entities. Associations and value callbacks belong to one. */
#ifndef QUEXON_APPLICATION_H
#define QUEXON_APPLICATION_H

#include "quexon/status.h"

/* Room for the longest AE title and its NUL. */
#define QX_AE_TITLE_SIZE 17

QX_BEGIN_DECLARATIONS

/* Registers an AE title, less its leading and trailing blanks, and gives its ID (-1 on failure).
 * QX_ERR_TITLE_LENGTH unless it has 1 to 16 characters; QX_ERR_ALREADY_REGISTERED for a title in
 * use. The library keeps the title HALVO_ECHO for itself. */
QX_API QXStatus QX_CALL QX_Register_Application(int32_t* applicationId, const char* aeTitle);

/* Aborts the application's associations, drops its callbacks and negotiation entries, frees its
 * title and sets the ID to -1. QX_ERR_APPLICATION_ID when the ID names no application. */
QX_API QXStatus QX_CALL QX_Release_Application(int32_t* applicationId);

QX_END_DECLARATIONS

#endif

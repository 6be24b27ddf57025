/* Checking an object against the definition of its service and command, or of its item type. */
#ifndef QUEXON_VALIDATION_H
#define QUEXON_VALIDATION_H

#include "quexon/status.h"

QX_BEGIN_DECLARATIONS

/* Which findings are kept; each level includes those before it. */
/* clang-format off */
QX_ENUM(QX_VALIDATION_LEVEL) {
  QX_VALIDATE_ERRORS = 1,
  QX_VALIDATE_WARNINGS = 2,    /* values that are no defined term; attributes of no module */
  QX_VALIDATE_INFORMATION = 3  /* conditions that could not be checked */
};
/* clang-format on */

/* One finding. It belongs to the validated object, until that is validated again or freed. */
typedef struct ValErrObj {
  uint32_t tag;
  int32_t msgID;        /* The object or the item in which it was found. */
  uint32_t valueNumber; /* From 1; 0 when it concerns the whole attribute. */
  QXStatus status;      /* What is wrong; QX_Error_Message gives the text. */
} ValErrObj;

/* Validate a message, item, file or DICOMDIR with all its items. The answer is QX_VALIDATES (not
 * QX_OK) when nothing was found, and QX_ERR_VALIDATION_FAILED with the first finding in *finding.
 * Items without a type are given that of their sequence. Findings are also logged at level T5.
 *
 * An object without a service and command answers QX_ERR_MESSAGE_INFO_FILE ("Problem with message
 * information file"), which says nothing of the installation: a file just read, or an empty
 * message, has none. Name them first, for a file from its SOP Class UID:
 *     QX_Get_Quexon_Service(sopClassUid, service, sizeof service);    (quexon/services.h)
 *     QX_Set_Service_Command(fileID, service, C_STORE_RQ);            (quexon/messages.h) */
QX_API QXStatus QX_CALL QX_Validate_Message(int32_t msgID, ValErrObj** finding,
                                            QX_VALIDATION_LEVEL level);
QX_API QXStatus QX_CALL QX_Validate_File(int32_t fileID, ValErrObj** finding,
                                         QX_VALIDATION_LEVEL level);

/* The same for one attribute, which is added without a value if the object lacks it. */
QX_API QXStatus QX_CALL QX_Validate_Attribute(int32_t msgID, uint32_t tag, ValErrObj** finding,
                                              QX_VALIDATION_LEVEL level);

/* Gives the next finding of the last validation, until QX_END_OF_LIST. */
QX_API QXStatus QX_CALL QX_Get_Next_Validate_Error(int32_t msgID, ValErrObj** finding);

QX_END_DECLARATIONS

#endif

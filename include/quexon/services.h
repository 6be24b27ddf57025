/* Services, which are the SOP classes that the services profile names, and DIMSE commands. */
#ifndef QUEXON_SERVICES_H
#define QUEXON_SERVICES_H

#include "quexon/status.h"

/* clang-format off */

/* The values of Command Field (0000,0100), PS3.7 E.1. Calls take them as uint16_t. */
QX_ENUM(QX_COMMAND) {
  C_STORE_RQ         = 0x0001,
  C_STORE_RSP        = 0x8001,
  C_GET_RQ           = 0x0010,
  C_GET_RSP          = 0x8010,
  C_CANCEL_RQ        = 0x0FFF,
  C_FIND_RQ          = 0x0020,
  C_FIND_RSP         = 0x8020,
  C_MOVE_RQ          = 0x0021,
  C_MOVE_RSP         = 0x8021,
  C_ECHO_RQ          = 0x0030,
  C_ECHO_RSP         = 0x8030,
  N_EVENT_REPORT_RQ  = 0x0100,
  N_EVENT_REPORT_RSP = 0x8100,
  N_GET_RQ           = 0x0110,
  N_GET_RSP          = 0x8110,
  N_SET_RQ           = 0x0120,
  N_SET_RSP          = 0x8120,
  N_ACTION_RQ        = 0x0130,
  N_ACTION_RSP       = 0x8130,
  N_CREATE_RQ        = 0x0140,
  N_CREATE_RSP       = 0x8140,
  N_DELETE_RQ        = 0x0150,
  N_DELETE_RSP       = 0x8150
};

/* A META service stands for the BASE services that it includes. */
QX_ENUM(QX_SERVICE_TYPE) {
  QX_SERVICE_META = 20,
  QX_SERVICE_BASE = 30
};

/* clang-format on */

/* Room for the longest service name of a profile and its NUL. */
#define QX_SERVICE_NAME_SIZE 64

QX_BEGIN_DECLARATIONS

/* Copies the name of the service that has this SOP class UID. QX_ERR_SOP_CLASS_UID, with the buffer
 * emptied, when there is none; QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER when the name had to be cut. */
QX_API QXStatus QX_CALL QX_Get_Quexon_Service(const char* sopClassUid, char* serviceName,
                                              int32_t size);

/* As QX_Get_Quexon_Service, for the standard services only: any other UID, and every UID while the
 * library is not initialized, gives QX_ERR_SERVICE_NOT_CONFIGURED. A name that does not fit is not
 * copied. */
QX_API QXStatus QX_CALL QX_Get_Quexon_Service_From_UID(const char* sopClassUid, char* serviceName,
                                                       int32_t size);

/* Copies the SOP class UID of a service. QX_ERR_SERVICE_NOT_CONFIGURED for an unknown name;
 * QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER, with nothing copied, when the UID and its NUL do not fit. */
QX_API QXStatus QX_CALL QX_Get_UID_From_Quexon_Service(const char* serviceName, char* uid,
                                                       int32_t size);

QX_END_DECLARATIONS

#endif

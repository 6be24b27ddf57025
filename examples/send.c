/* Sends a DICOM file to a storage server. stdio_files.h has the read function that every
 * application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: send HOST PORT CALLED_TITLE FILE [SERVICE_LIST]\n"
    "Sends FILE with C-STORE to the storage server at HOST and PORT:\n"
    "    send 127.0.0.1 11112 ARCHIVE image.dcm\n"
    "The file goes as it is, on a context of its own transfer syntax. The service list of the\n"
    "applications profile that proposes the contexts is STORAGE_SERVICES for an uncompressed\n"
    "file and COMPRESSED_STORAGE_SERVICES for a compressed one, unless another is given. The\n"
    "environment variable HALVO_INI names the start-up file; the log that it sets up tells more\n"
    "of a failure.\n";

enum { kTimeout = 30 }; /* seconds */

/* Reads the file and makes it the C-STORE request of its SOP class, naming the instance that it
 * stores (PS3.7 9.3.1.1). */
static QXStatus readRequest(int32_t application, const char* fileName, int32_t* request,
                            int* error) {
  QXStatus status = QX_Create_Empty_File(request, fileName);
  if (status != QX_OK) return status;
  status = readFile(application, *request, error);
  char sopClass[65];
  char instance[65];
  char service[QX_SERVICE_NAME_SIZE];
  if (status == QX_OK)
    status = QX_Get_Value_To_String(*request, QX_ATT_SOP_CLASS_UID, sizeof sopClass, sopClass);
  if (status == QX_OK)
    status = QX_Get_Value_To_String(*request, QX_ATT_SOP_INSTANCE_UID, sizeof instance, instance);
  if (status == QX_OK) status = QX_Get_Quexon_Service(sopClass, service, sizeof service);
  QX_TRANSFER_SYNTAX syntax;
  if (status == QX_OK) status = QX_Get_Message_Transfer_Syntax(*request, &syntax);
  if (status == QX_OK) status = QX_File_To_Message(*request);
  if (status != QX_OK) {
    QX_Free_File(request);
    return status;
  }
  /* The message keeps the file's syntax, so that it goes on a context of that syntax. */
  status = QX_Set_Message_Transfer_Syntax(*request, syntax);
  if (status == QX_OK) status = QX_Set_Service_Command(*request, service, C_STORE_RQ);
  if (status == QX_OK)
    status = QX_Set_Value_From_String(*request, QX_ATT_AFFECTED_SOP_INSTANCE_UID, instance);
  if (status != QX_OK) QX_Free_Message(request);
  return status;
}

/* The shipped list that proposes a context of the message's transfer syntax. */
static const char* defaultServiceList(int32_t request) {
  QX_TRANSFER_SYNTAX syntax;
  const int isNative = QX_Get_Message_Transfer_Syntax(request, &syntax) == QX_OK &&
                       syntax <= DEFLATED_EXPLICIT_LITTLE_ENDIAN;
  return isNative ? "STORAGE_SERVICES" : "COMPRESSED_STORAGE_SERVICES";
}

/* Sends the request and reads the status that the server answers. */
static QXStatus store(int32_t association, int32_t request, uint32_t* answer) {
  QXStatus status = QX_Send_Request_Message(association, request);
  if (status != QX_OK) return status;
  int32_t response;
  char* service;
  uint16_t command;
  status = QX_Read_Message(association, kTimeout, &response, &service, &command);
  if (status != QX_OK) return status;
  status = command == C_STORE_RSP ? QX_Get_Value_To_UInt(response, QX_ATT_STATUS, answer)
                                  : QX_ERR_PEER_MESSAGE;
  QX_Free_Message(&response);
  return status;
}

/* Gives the server's answer, a DIMSE status (PS3.7 C.4.2.1.5), in *answer. */
static QXStatus send(char** argv, const char* serviceList, uint32_t* answer, int* error) {
  const char* fileName = argv[4];
  int32_t port = atoi(argv[2]);
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "SEND");
  if (status != QX_OK) return status;

  int32_t request;
  status = readRequest(application, fileName, &request, error);
  if (status != QX_OK) return status;
  if (!serviceList) serviceList = defaultServiceList(request);

  int32_t association;
  status = QX_Open_Association(application, &association, argv[3], &port, argv[1], serviceList);
  if (status == QX_OK) {
    status = store(association, request, answer);
    /* After a failure the association may be gone already; this then only clears the ID. */
    if (status == QX_OK)
      status = QX_Close_Association(&association);
    else
      QX_Abort_Association(&association);
  }
  if (status == QX_ERR_SERVICE_UNACCEPTABLE)
    fprintf(stderr, "%s: the server accepted no context for its class in its transfer syntax\n",
            fileName);
  QX_Free_Message(&request);
  return status;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 4, 5, kUsage);
  if (end >= 0) return end;
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  uint32_t answer = 0;
  int error = 0;
  const QXStatus status = send(argv, argc == 6 ? argv[5] : NULL, &answer, &error);
  QX_Library_Release();
  if (status != QX_OK) {
    reportFailure(argv[4], status, error);
    return EXIT_FAILURE;
  }
  printf("%s: the server answers status 0x%04X\n", argv[4], (unsigned)answer);
  /* 0 is success and 0xBxxx a warning; the object was stored in both cases. */
  return answer == 0 || (answer & 0xF000) == 0xB000 ? EXIT_SUCCESS : EXIT_FAILURE;
}

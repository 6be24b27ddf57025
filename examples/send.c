/* Sends a DICOM file to a storage server: send HOST PORT CALLED_TITLE FILE [SERVICE_LIST]
 *
 *     send 127.0.0.1 11112 ARCHIVE image.dcm
 *
 * The environment variable HALVO_INI names the start-up file. The service list of its applications
 * profile is STORAGE_SERVICES unless another is given: the file goes as it is, so a compressed one
 * needs a list that proposes its syntax, such as COMPRESSED_STORAGE_SERVICES. stdio_files.h has
 * the read function that every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#include "stdio_files.h"

enum { kTimeout = 30 }; /* seconds */

/* Reads the file and makes it the C-STORE request of its SOP class, naming the instance that it
 * stores (PS3.7 9.3.1.1). */
static QXStatus readRequest(int32_t application, const char* fileName, int32_t* request) {
  QXStatus status = QX_Create_Empty_File(request, fileName);
  if (status != QX_OK) return status;
  status = readFile(application, *request);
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
static QXStatus send(const char* host, int32_t port, const char* calledTitle, const char* fileName,
                     const char* serviceList, uint32_t* answer) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "SEND");
  if (status != QX_OK) return status;

  int32_t request;
  status = readRequest(application, fileName, &request);
  if (status != QX_OK) return status;

  int32_t association;
  status = QX_Open_Association(application, &association, calledTitle, &port, host, serviceList);
  if (status == QX_OK) {
    status = store(association, request, answer);
    /* After a failure the association may be gone already; this then only clears the ID. */
    if (status == QX_OK)
      status = QX_Close_Association(&association);
    else
      QX_Abort_Association(&association);
  }
  QX_Free_Message(&request);
  return status;
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "Usage: send HOST PORT CALLED_TITLE FILE [SERVICE_LIST]\n");
    return EXIT_FAILURE;
  }
  uint32_t answer = 0;
  QXStatus status = QX_Library_Initialization(NULL, NULL, NULL);
  if (status == QX_OK) {
    status = send(argv[1], atoi(argv[2]), argv[3], argv[4],
                  argc == 6 ? argv[5] : "STORAGE_SERVICES", &answer);
    QX_Library_Release();
  }
  if (status == QX_OK) {
    printf("%s: the server answers status 0x%04X\n", argv[4], (unsigned)answer);
    /* 0 is success and 0xBxxx a warning; the object was stored in both cases. */
    return answer == 0 || (answer & 0xF000) == 0xB000 ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  fprintf(stderr, "%s: %s (%d)\n", argv[4], QX_Error_Message(status), (int)status);
  return EXIT_FAILURE;
}

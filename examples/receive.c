/* A storage server: receive TITLE PORT FOLDER
 *
 *     receive ARCHIVE 11112 received
 *
 * Accepts associations to TITLE on PORT, one after another, and writes each object that it is sent
 * as a Part 10 file into FOLDER, named after its SOP Instance UID. It runs until it is stopped. The
 * environment variable HALVO_INI names the start-up file; the applications profile that it names
 * accepts the services of STORAGE_SERVICES, and C-ECHO is answered by the library. stdio_files.h
 * has the write function that every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stdio_files.h"

enum { kMaxUidLength = 64, kIdle = 60 /* seconds without a message */ };

/* The status of a C-STORE response (PS3.4 Annex B.2.3): stored, or out of resources. */
enum { kStored = 0x0000, kNotStored = 0xA700 };

/* A name that comes from a peer may hold "../" or worse. A UID (PS3.5 9.1) holds only digits in
 * components separated by dots, without leading zeros, and is safe as a file name. */
static int isUid(const char* text) {
  size_t length = strlen(text);
  if (length == 0 || length > kMaxUidLength) return 0;
  for (size_t i = 0; i < length; ++i) {
    const int startsComponent = i == 0 || text[i - 1] == '.';
    if (text[i] == '.') {
      if (startsComponent || i + 1 == length) return 0;
    } else if (text[i] < '0' || text[i] > '9') {
      return 0;
    } else if (startsComponent && text[i] == '0' && i + 1 < length && text[i + 1] != '.') {
      return 0;
    }
  }
  return 1;
}

static int exists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file) fclose(file);
  return file != NULL;
}

/* FOLDER/UID.dcm, or, for an object without a usable UID, the first free FOLDER/unnamed-N.dcm. */
static void nameFile(const char* folder, int32_t message, char* path, size_t size) {
  char uid[kMaxUidLength + 1];
  if (QX_Get_Value_To_String(message, QX_ATT_SOP_INSTANCE_UID, sizeof uid, uid) == QX_OK &&
      isUid(uid)) {
    snprintf(path, size, "%s/%s.dcm", folder, uid);
    return;
  }
  static unsigned number = 0;
  do snprintf(path, size, "%s/unnamed-%u.dcm", folder, ++number);
  while (exists(path));
}

/* Writes the object in the transfer syntax that it came in. The message becomes a file object. */
static QXStatus writeObject(const char* folder, int32_t message) {
  char path[4096];
  nameFile(folder, message, path, sizeof path);
  QX_TRANSFER_SYNTAX syntax;
  QXStatus status = QX_Get_Message_Transfer_Syntax(message, &syntax);
  if (status == QX_OK) status = QX_Message_To_File(message, path);
  if (status == QX_OK) status = QX_Set_Message_Transfer_Syntax(message, syntax);
  if (status == QX_OK) status = writeFile(message);
  if (status == QX_OK)
    printf("%s\n", path);
  else
    fprintf(stderr, "%s: %s (%d)\n", path, QX_Error_Message(status), (int)status);
  return status;
}

/* Stores the request and answers it. */
static QXStatus store(int32_t association, const char* folder, int32_t request,
                      const char* service) {
  int32_t response;
  QXStatus status = QX_Open_Message(&response, service, C_STORE_RSP);
  if (status != QX_OK) return status;
  const uint16_t answer = writeObject(folder, request) == QX_OK ? kStored : kNotStored;
  status = QX_Send_Response_Message(association, answer, response);
  QX_Free_Message(&response);
  return status;
}

/* Serves one association until the peer releases it, or it fails. */
static void serve(int32_t association, const char* folder) {
  QXStatus status = QX_Accept_Association(association);
  while (status == QX_OK) {
    int32_t request;
    char* service;
    uint16_t command;
    status = QX_Read_Message(association, kIdle, &request, &service, &command);
    if (status != QX_OK) break;
    /* Only C-STORE is accepted, and C-ECHO is answered inside the read. */
    if (command == C_STORE_RQ) status = store(association, folder, request, service);
    QX_Free_Message(&request);
  }
  if (status != QX_ERR_ASSOCIATION_CLOSED) {
    fprintf(stderr, "association: %s (%d)\n", QX_Error_Message(status), (int)status);
    QX_Abort_Association(&association);
  }
}

static QXStatus receive(const char* title, int32_t port, const char* folder) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, title);
  for (;;) {
    if (status != QX_OK) return status;
    int32_t association;
    status =
        QX_Wait_For_Association_On_Port("STORAGE_SERVICES", -1, application, port, &association);
    if (status == QX_OK) serve(association, folder);
    /* A connection without a valid request, unless the port could not be opened at all. */
    QXSocket listener;
    if (status == QX_ERR_ABORTED_IN_NEGOTIATION)
      status = QX_Get_Listen_Socket_For_Port(port, &listener);
    /* A request for C-ECHO alone, which the library has served. */
    if (status == QX_ERR_ASSOCIATION_CLOSED) status = QX_OK;
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "Usage: receive TITLE PORT FOLDER\n");
    return EXIT_FAILURE;
  }
  QXStatus status = QX_Library_Initialization(NULL, NULL, NULL);
  if (status == QX_OK) {
    status = receive(argv[1], atoi(argv[2]), argv[3]);
    QX_Library_Release();
  }
  fprintf(stderr, "%s: %s (%d)\n", argv[1], QX_Error_Message(status), (int)status);
  return EXIT_FAILURE;
}

/* A storage server. Each object that it is sent is written, as it arrives, into a Part 10 file in
 * the folder, named after its SOP Instance UID; memory stays small whatever the size of the
 * objects. Each connection is served on a thread of its own, so a client that connects and says
 * nothing holds up no other. stdio_files.h has the read function that every application needs. */
#include <pthread.h>
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <winsock2.h>
#define closeSocket closesocket
#else
#include <unistd.h>
#define closeSocket close
#endif

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: receive TITLE PORT FOLDER [SERVICE_LIST]\n"
    "Accepts associations to TITLE on PORT and writes each object that it is sent into FOLDER,\n"
    "named after its SOP Instance UID, and prints its path:\n"
    "    receive ARCHIVE 11112 received\n"
    "It runs until it is stopped. It accepts the services of the service list of the\n"
    "applications profile, STORAGE_SERVICES unless another is given (COMPRESSED_STORAGE_SERVICES\n"
    "takes images also as they were compressed), and C-ECHO is answered by the library. The\n"
    "environment variable HALVO_INI names the start-up file; the log that it sets up tells more\n"
    "of a failure.\n";

enum { kMaxUidLength = 64, kIdle = 60 /* seconds without a message */ };

/* The status of a C-STORE response (PS3.4 Annex B.2.3): stored, or out of resources. */
enum { kStored = 0x0000, kNotStored = 0xA700 };

/* Naming and renaming files is done by one thread at a time. */
static pthread_mutex_t naming = PTHREAD_MUTEX_INITIALIZER;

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

/* The SOP Instance UID of a file that has been written, from the beginning of its data set. */
static QXStatus readUid(int32_t application, const char* path, char uid[kMaxUidLength + 1]) {
  int32_t file;
  QXStatus status = QX_Create_Empty_File(&file, path);
  if (status != QX_OK) return status;
  FileReader reader;
  openReader(&reader);
  uint32_t offset;
  status = QX_Open_File_Upto_Tag(application, file, &reader, QX_ATT_SOP_INSTANCE_UID, &offset,
                                 readBlock);
  closeReader(&reader);
  if (status == QX_OK)
    status = QX_Get_Value_To_String(file, QX_ATT_SOP_INSTANCE_UID, kMaxUidLength + 1, uid);
  QX_Free_File(&file);
  return status;
}

/* Gives the file its name: FOLDER/UID.dcm, or, for an object without a usable UID, the first free
 * FOLDER/unnamed-N.dcm. An instance that comes again replaces the earlier file. */
static int nameFile(int32_t application, const char* folder, const char* written, char* path,
                    size_t size) {
  char uid[kMaxUidLength + 1];
  pthread_mutex_lock(&naming);
  if (readUid(application, written, uid) == QX_OK && isUid(uid)) {
    snprintf(path, size, "%s/%s.dcm", folder, uid);
    remove(path);
  } else {
    static unsigned number = 0;
    do snprintf(path, size, "%s/unnamed-%u.dcm", folder, ++number);
    while (exists(path));
  }
  const int isNamed = rename(written, path) == 0;
  pthread_mutex_unlock(&naming);
  return isNamed;
}

typedef struct {
  const char* path;
  FILE* stream;
  int error;
} Output;

/* The file comes in two runs of blocks, the meta information and then the data set. It is opened
 * at the first block, so that nothing is left of a message that never comes. */
static QXStatus QX_CALL writeStreamBlock(int32_t message, void* userInfo, uint32_t size,
                                         const void* data, int isFirst, int isLast) {
  Output* output = (Output*)userInfo;
  (void)message;
  (void)isFirst;
  (void)isLast;
  if (!output->stream && output->error == 0) output->stream = fopen(output->path, "wb");
  if (output->stream && fwrite(data, 1, size, output->stream) == size) return QX_OK;
  output->error = errno;
  return QX_ERR_CALLBACK_FAILED;
}

typedef struct {
  int32_t application;
  int32_t association;
  const char* folder;
} Session;

/* Reads the next message into a file while it arrives, and answers it. A C-ECHO is answered
 * inside the read. */
static QXStatus storeNext(const Session* session) {
  char written[4096];
  snprintf(written, sizeof written, "%s/.receiving-%d", session->folder, (int)session->association);
  Output output = {written, NULL, 0};
  char* service;
  uint16_t command;
  QXStatus status = QX_Read_To_Stream(session->association, kIdle, &service, &command, written,
                                      &output, writeStreamBlock);
  const int isClosed = output.stream && fclose(output.stream) == 0;
  if (output.stream && !isClosed && output.error == 0) output.error = errno;
  if (status != QX_OK) {
    remove(written);
    /* A block that could not be written has ended the association. */
    if (status == QX_ERR_CALLBACK_FAILED && output.error != 0)
      fprintf(stderr, "%s: %s\n", written, strerror(output.error));
    return status;
  }
  /* The service list holds storage services alone, so this was a C-STORE request. */
  char path[4096];
  uint16_t answer = kNotStored;
  if (isClosed && nameFile(session->application, session->folder, written, path, sizeof path)) {
    printf("%s\n", path);
    answer = kStored;
  } else {
    remove(written);
    fprintf(stderr, "%s: %s\n", written,
            output.error ? strerror(output.error) : "the file could not be named");
  }
  int32_t response;
  status = QX_Open_Message(&response, service, C_STORE_RSP);
  if (status != QX_OK) return status;
  status = QX_Send_Response_Message(session->association, answer, response);
  QX_Free_Message(&response);
  return status;
}

/* Serves one association until the peer releases it, or it fails. */
static void serve(Session* session) {
  QXStatus status = QX_Accept_Association(session->association);
  while (status == QX_OK) status = storeNext(session);
  if (status != QX_ERR_ASSOCIATION_CLOSED) {
    fprintf(stderr, "association: %s (%d)\n", QX_Error_Message(status), (int)status);
    QX_Abort_Association(&session->association);
  }
}

typedef struct {
  QXSocket socket;
  const char* folder;
  const char* serviceList;
} Connection;

/* The thread of one connection: it reads the association request, which may take up to
 * ARTIM_TIMEOUT, and serves the association. */
static void* serveConnection(void* argument) {
  Connection* connection = (Connection*)argument;
  Session session = {-1, -1, connection->folder};
  const QXStatus status = QX_Process_Association_Request(
      connection->socket, connection->serviceList, &session.application, &session.association);
  /* QX_ERR_ASSOCIATION_CLOSED: a request for C-ECHO alone, which the library has served. A
   * rejected or broken request is in the log. */
  if (status == QX_OK) serve(&session);
  closeSocket(connection->socket);
  free(connection);
  QX_Thread_Release();
  return NULL;
}

/* Whether files can be written into the folder; says why not. */
static int isWritable(const char* folder) {
  char probe[4096];
  snprintf(probe, sizeof probe, "%s/.receiving-probe", folder);
  FILE* file = fopen(probe, "wb");
  if (!file) {
    fprintf(stderr, "%s: %s\n", folder, strerror(errno));
    return 0;
  }
  fclose(file);
  remove(probe);
  return 1;
}

/* Without privileges, ports below 1024 are closed to a program on most systems but Windows. */
static const char* whyNotListening(int32_t port) {
#if !defined(_WIN32)
  if (port < 1024 && geteuid() != 0) return "it needs privileges (see the log)";
#endif
  (void)port;
  return "it is in use (see the log)";
}

/* Hands each connection to a thread of its own. Fails only when the port cannot be listened on. */
static QXStatus receive(const char* title, int32_t port, const char* folder,
                        const char* serviceList) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, title);
  while (status == QX_OK) {
    QXSocket socket;
    status = QX_Wait_For_Connection_On_Port(-1, port, &socket);
    if (status != QX_OK) break;
    Connection* connection = (Connection*)malloc(sizeof *connection);
    pthread_t thread;
    if (connection) {
      connection->socket = socket;
      connection->folder = folder;
      connection->serviceList = serviceList;
    }
    if (!connection || pthread_create(&thread, NULL, serveConnection, connection) != 0) {
      fprintf(stderr, "No thread for a connection; it is closed\n");
      closeSocket(socket);
      free(connection);
      continue;
    }
    pthread_detach(thread);
  }
  if (status == QX_ERR_SYSTEM)
    fprintf(stderr, "Port %d cannot be listened on: %s\n", (int)port, whyNotListening(port));
  return status;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 3, 4, kUsage);
  if (end >= 0) return end;
  const int port = atoi(argv[2]);
  if (port <= 0 || port > 65535) {
    fprintf(stderr, "%s is no port number\n", argv[2]);
    return EXIT_FAILURE;
  }
  /* One line for each file, also when the output goes to a file or a pipe. */
  setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
  if (!isWritable(argv[3]) || startLibrary() != QX_OK) return EXIT_FAILURE;
  const char* serviceList = argc == 5 ? argv[4] : "STORAGE_SERVICES";
  if (!QXI_GetServiceNumbers(serviceList)) {
    fprintf(stderr, "%s is no service list of the applications profile\n", serviceList);
    QX_Library_Release();
    return EXIT_FAILURE;
  }
  const QXStatus status = receive(argv[1], port, argv[3], serviceList);
  QX_Library_Release();
  if (status != QX_ERR_SYSTEM)
    fprintf(stderr, "%s: %s (%d)\n", argv[1], QX_Error_Message(status), (int)status);
  return EXIT_FAILURE;
}

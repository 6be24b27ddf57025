/* A storage server. Each object that it is sent is written, as it arrives, into a Part 10 file in
 * the folder, and answered with success only once the file has been read back whole and carries
 * the SOP Class and Instance UIDs of the request; it is then named after its SOP Instance UID.
 * No value costs memory for its size: bulk data is passed over in the check, and any other large
 * value goes to a temporary file in a hidden folder of its own while it runs; what many small
 * values cost goes back to the system once their association has ended. Each connection is served
 * on a thread of its own, so a client that connects and says nothing holds up no other, and a
 * bound on the connections served at once keeps the process within its descriptors.
 * stdio_files.h has the read function that every application needs. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <dirent.h>
#include <pthread.h>
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <direct.h>
#include <winsock2.h>
#define closeSocket closesocket
#define makeFolder(path) _mkdir(path)
#define removeFolder(path) _rmdir(path)
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#define closeSocket close
#define makeFolder(path) mkdir(path, 0700)
#define removeFolder(path) rmdir(path)
#endif

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: receive TITLE PORT FOLDER [SERVICE_LIST [CONNECTIONS]]\n"
    "Accepts associations to TITLE on PORT and writes each object that it is sent into FOLDER,\n"
    "named after its SOP Instance UID, and prints its path:\n"
    "    receive ARCHIVE 11112 received\n"
    "It runs until it is stopped. It accepts the services of a service list of the applications\n"
    "profile, and C-ECHO is answered by the library. The shipped lists:\n"
    "    ARCHIVE_STORAGE_SERVICES     the default: every storage class that the library knows,\n"
    "                                 138, in the uncompressed syntaxes\n"
    "    COMPRESSED_STORAGE_SERVICES  the same classes, images also as they were compressed\n"
    "    STORAGE_SERVICES             36 common classes, in the uncompressed syntaxes\n"
    "It serves at most CONNECTIONS clients at once (64, and fewer\n"
    "when the process may not open enough files); others wait until one ends. An object that is\n"
    "not whole or not of the class that the client named is refused, and one that cannot be\n"
    "written is answered as out of resources. Files whose names begin with .receiving- are its\n"
    "own, and removed at its start: among them the folder .receiving-values, in which a check\n"
    "keeps values of 1 MiB or more while it runs. The environment variable HALVO_INI names the\n"
    "start-up file.\n"
    "A log file that it names from the working folder is not written: the log's errors and\n"
    "warnings are shown on standard error instead, as they come.\n";

enum {
  kMaxUidLength = 64,
  kIdle = 60,          /* seconds without a message */
  kConnections = 64,   /* served at once, unless the command line says otherwise */
  kOwnFiles = 16,      /* descriptors that the process keeps for itself */
  kFilesPerClient = 2, /* its connection and the file that it is written into */
  kFirstPause = 100,   /* milliseconds after a failed wait for a connection, doubled up to */
  kLongestPause = 1000,
  kLargeValue = 1 << 20 /* bytes of a value that a check keeps in a temporary file */
};

/* The statuses of a C-STORE response (PS3.4 Annex B.2.3). */
enum {
  kStored = 0x0000,
  kOutOfResources = 0xA700,
  kNotOfTheClass = 0xA900, /* Data Set does not match SOP Class */
  kNotUnderstood = 0xC000  /* Cannot understand */
};

/* What names its own files in the folder. */
static const char kPartial[] = ".receiving-";

/* Naming and renaming files and folders is done by one thread at a time. */
static pthread_mutex_t naming = PTHREAD_MUTEX_INITIALIZER;

/* The folder of the temporary files of the checks that run, FOLDER/.receiving-values: the library
 * names those files itself, so they are kept apart from the stored ones. It is there only while
 * a check runs, so that a folder at rest holds the stored files alone; what a receive that was
 * stopped leaves in it, the next one removes at its start. */
static struct {
  char path[4096];
  int checks; /* that run now */
} values = {"", 0};

/* Makes the folder of temporary files for a check, unless another check has it already; answers
 * errno when it cannot. */
static int beginCheck(void) {
  int error = 0;
  pthread_mutex_lock(&naming);
  if (values.checks == 0 && makeFolder(values.path) != 0 && errno != EEXIST) error = errno;
  if (error == 0) ++values.checks;
  pthread_mutex_unlock(&naming);
  return error;
}

/* Removes the folder of temporary files after the last check that runs. */
static void endCheck(void) {
  pthread_mutex_lock(&naming);
  if (--values.checks == 0) removeFolder(values.path);
  pthread_mutex_unlock(&naming);
}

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

/* Gives the file its name: FOLDER/UID.dcm, or, for an object whose UID is no safe file name, the
 * first free FOLDER/unnamed-N.dcm. An instance that comes again replaces the earlier file. */
static int nameFile(const char* folder, const char* uid, const char* written, char* path,
                    size_t size) {
  pthread_mutex_lock(&naming);
  if (isUid(uid)) {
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

/* The value callback of bulk data while a written file is checked: the value is passed over. */
static QXStatus QX_CALL passOver(int32_t message, uint32_t tag, void* userInfo,
                                 QX_CALLBACK_REQUEST request, uint32_t* length, void** data,
                                 int isFirst, int* isLast) {
  (void)message;
  (void)tag;
  (void)userInfo;
  (void)request;
  (void)length;
  (void)data;
  (void)isFirst;
  (void)isLast;
  return QX_OK;
}

/* The attributes that hold bulk data, which a check passes over so that it holds no more of a
 * file than its other attributes. */
static QXStatus passOverBulkData(int32_t application) {
  static const uint32_t kBulk[] = {QX_ATT_PIXEL_DATA,
                                   QX_ATT_FLOAT_PIXEL_DATA,
                                   QX_ATT_DOUBLE_FLOAT_PIXEL_DATA,
                                   QX_ATT_ENCAPSULATED_DOCUMENT,
                                   QX_ATT_WAVEFORM_DATA,
                                   QX_ATT_SPECTROSCOPY_DATA,
                                   QX_ATT_OVERLAY_DATA};
  QXStatus status = QX_OK;
  for (size_t i = 0; i < sizeof kBulk / sizeof kBulk[0] && status == QX_OK; ++i)
    status = QX_Register_Callback_Function(application, kBulk[i], NULL, passOver);
  return status;
}

/* What a check of a written file finds: the status to answer, with a comment for a failure, and
 * the SOP Instance UID. */
typedef struct {
  uint16_t status;
  char comment[65]; /* an LO value */
  char uid[kMaxUidLength + 1];
} Verdict;

/* The text of a UID of any length, which the caller frees, or NULL. The standard allows 64
 * characters, but some writers give more, and the file is compared and kept all the same. */
static char* uidOf(int32_t file, uint32_t tag) {
  uint32_t length = 0;
  if (QX_Get_Value_Length(file, tag, 1, &length) != QX_OK) return NULL;
  char* text = (char*)malloc((size_t)length + 1);
  if (text && QX_Get_Value_To_String(file, tag, (size_t)length + 1, text) != QX_OK) {
    free(text);
    text = NULL;
  }
  return text;
}

/* Whether the data set's UID at `tag` is the one that the request named, which the meta
 * information holds at `requestedTag`. The UID goes into `value`, or nothing when it is too long
 * to name a file. */
static int isRequested(int32_t file, uint32_t requestedTag, uint32_t tag,
                       char value[kMaxUidLength + 1]) {
  char* requested = uidOf(file, requestedTag);
  char* found = uidOf(file, tag);
  const int isSame = requested && found && strcmp(found, requested) == 0;
  value[0] = '\0';
  if (found && strlen(found) <= kMaxUidLength) strcpy(value, found);
  free(requested);
  free(found);
  return isSame;
}

/* Reads the written file whole: its meta information holds the SOP Class and Instance UIDs of the
 * request, and its data set must parse to its end and carry the same. */
static Verdict check(int32_t application, const char* path) {
  Verdict verdict = {kNotUnderstood, "", ""};
  int32_t file;
  if (QX_Create_Empty_File(&file, path) != QX_OK) {
    verdict.status = kOutOfResources;
    return verdict;
  }
  const int error = beginCheck();
  if (error != 0) {
    verdict.status = kOutOfResources;
    snprintf(verdict.comment, sizeof verdict.comment, "%.64s", strerror(error));
    QX_Free_File(&file);
    return verdict;
  }
  FileReader reader;
  openReader(&reader);
  const QXStatus status = QX_Open_File_Bypass_OBOW(application, file, &reader, readBlock);
  closeReader(&reader);
  char found[kMaxUidLength + 1];
  if (status != QX_OK) {
    snprintf(verdict.comment, sizeof verdict.comment, "Data set cannot be read: %s (%d)",
             QX_Error_Message(status), (int)status);
  } else if (!isRequested(file, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID, QX_ATT_SOP_CLASS_UID, found)) {
    verdict.status = kNotOfTheClass;
    snprintf(verdict.comment, sizeof verdict.comment,
             "Data set has not the SOP Class UID of the request");
  } else if (!isRequested(file, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID, QX_ATT_SOP_INSTANCE_UID,
                          found)) {
    verdict.status = kNotOfTheClass;
    snprintf(verdict.comment, sizeof verdict.comment,
             "Data set has not the SOP Instance UID of the request");
  } else {
    verdict.status = kStored;
    snprintf(verdict.uid, sizeof verdict.uid, "%s", found);
  }
  /* Its temporary files go with it. */
  QX_Free_File(&file);
  endCheck();
  return verdict;
}

typedef struct {
  const char* path;
  FILE* stream;
  int error;   /* errno of the first block that could not be written */
  int isWhole; /* whether the last block has come */
} Output;

/* The file comes in two runs of blocks, the meta information and then the data set. It is opened
 * at the first block, so that nothing is left of a message that never comes. A block that cannot
 * be written leaves the file behind and has the rest of the message read and dropped, so that the
 * client hears that the object was not stored and why. */
static QXStatus QX_CALL writeStreamBlock(int32_t message, void* userInfo, uint32_t size,
                                         const void* data, int isFirst, int isLast) {
  Output* output = (Output*)userInfo;
  (void)message;
  (void)isFirst;
  output->isWhole = isLast;
  if (output->error != 0) return QX_OK;
  if (!output->stream) output->stream = fopen(output->path, "wb");
  if (output->stream && fwrite(data, 1, size, output->stream) == size) return QX_OK;
  output->error = errno;
  return QX_OK;
}

typedef struct {
  int32_t application;
  int32_t association;
  const char* folder;
} Session;

/* Sends the response to the request just read. */
static QXStatus answer(const Session* session, const char* service, const Verdict* verdict) {
  int32_t response;
  QXStatus status = QX_Open_Message(&response, service, C_STORE_RSP);
  if (status != QX_OK) return status;
  if (verdict->comment[0] != '\0')
    QX_Set_Value_From_String(response, QX_ATT_ERROR_COMMENT, verdict->comment);
  status = QX_Send_Response_Message(session->association, verdict->status, response);
  QX_Free_Message(&response);
  return status;
}

/* Checks the file that has been written and gives it its name; says why it is not kept. */
static Verdict keep(const Session* session, const char* written) {
  Verdict verdict = check(session->application, written);
  char path[4096];
  if (verdict.status == kStored &&
      !nameFile(session->folder, verdict.uid, written, path, sizeof path)) {
    verdict.status = kOutOfResources;
    snprintf(verdict.comment, sizeof verdict.comment, "The file cannot be named: %.36s",
             strerror(errno));
  }
  if (verdict.status == kStored) {
    printf("%s\n", path);
    return verdict;
  }
  remove(written);
  fprintf(stderr, "%s: not stored (0x%04X): %s\n", written, (unsigned)verdict.status,
          verdict.comment);
  return verdict;
}

/* Reads the next message into a file while it arrives, and answers it. A C-ECHO is answered
 * inside the read. */
static QXStatus storeNext(const Session* session) {
  char written[4096];
  snprintf(written, sizeof written, "%s/%s%d", session->folder, kPartial,
           (int)session->association);
  Output output = {written, NULL, 0, 0};
  char* service;
  uint16_t command;
  QXStatus status = QX_Read_To_Stream(session->association, kIdle, &service, &command, written,
                                      &output, writeStreamBlock);
  if (output.stream && fclose(output.stream) != 0 && output.error == 0) output.error = errno;
  if (status != QX_OK || !output.isWhole) {
    remove(written);
    return status != QX_OK ? status : QX_ERR_PEER_MESSAGE;
  }
  /* The service list holds storage services alone, so this was a C-STORE request. */
  Verdict verdict = {kOutOfResources, "", ""};
  if (output.error != 0) {
    remove(written);
    snprintf(verdict.comment, sizeof verdict.comment, "%.64s", strerror(output.error));
    fprintf(stderr, "%s: %s\n", written, strerror(output.error));
  } else {
    verdict = keep(session, written);
  }
  return answer(session, service, &verdict);
}

/* Serves one association until the peer releases it, or it fails. A response that the client
 * does not take in time is named as such. */
static void serve(Session* session) {
  listenToLog();
  QXStatus status = QX_Accept_Association(session->association);
  while (status == QX_OK) status = storeNext(session);
  if (status != QX_ERR_ASSOCIATION_CLOSED) {
    tellWriteTimeout("association", "the client", "the response");
    fprintf(stderr, "association: %s (%d)\n", QX_Error_Message(status), (int)status);
    QX_Abort_Association(&session->association);
  }
}

/* The connections being served, at most `most` at once; the library is released only once every
 * thread that serves one has ended. */
static struct {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  int active;
  int most;
} clients = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, kConnections};

static void takeClientSlot(void) {
  pthread_mutex_lock(&clients.lock);
  while (clients.active >= clients.most) pthread_cond_wait(&clients.changed, &clients.lock);
  ++clients.active;
  pthread_mutex_unlock(&clients.lock);
}

static void giveClientSlot(void) {
  pthread_mutex_lock(&clients.lock);
  --clients.active;
  pthread_cond_broadcast(&clients.changed);
  pthread_mutex_unlock(&clients.lock);
}

static void awaitEveryClient(void) {
  pthread_mutex_lock(&clients.lock);
  while (clients.active > 0) pthread_cond_wait(&clients.changed, &clients.lock);
  pthread_mutex_unlock(&clients.lock);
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
  /* The records of a check of many values go back to the system, not only to the pools. */
  QX_Cleanup_Memory(0);
  giveClientSlot();
  return NULL;
}

/* The check of a written file reads its data set whole. Bulk data goes to the callbacks of
 * passOverBulkData; any other value of kLargeValue bytes or more, such as a private OB, a
 * deflated one too, goes to a temporary file in the folder of values while the check runs, so
 * that no value costs memory for its size. */
static QXStatus keepLargeValuesInFiles(const char* folder) {
  snprintf(values.path, sizeof values.path, "%s/%svalues", folder, kPartial);
  QXStatus status = QX_Set_String_Config_Value(LARGE_DATA_STORE, "FILE");
  if (status == QX_OK) status = QX_Set_Int_Config_Value(LARGE_DATA_SIZE, kLargeValue);
  if (status == QX_OK) status = QX_Set_String_Config_Value(TEMP_FILE_DIRECTORY, values.path);
  if (status != QX_OK)
    fprintf(stderr, "Large values cannot be kept in files: %s (%d)\n", QX_Error_Message(status),
            (int)status);
  return status;
}

/* Whether files can be written into the folder; says why not. */
static int isWritable(const char* folder) {
  char probe[4096];
  snprintf(probe, sizeof probe, "%s/%sprobe", folder, kPartial);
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

static void pauseFor(int milliseconds) {
#if defined(_WIN32)
  Sleep((DWORD)milliseconds);
#else
  const struct timespec pause = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
  nanosleep(&pause, NULL);
#endif
}

/* Removes the entries of a folder whose names begin with `prefix`, and a folder among them with
 * what it holds. A link is removed, not followed. */
static void removeEntries(const char* folder, const char* prefix) {
  DIR* directory = opendir(folder);
  if (!directory) return;
  for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
        strncmp(name, prefix, strlen(prefix)) != 0)
      continue;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    if (remove(path) != 0) {
      removeEntries(path, "");
      removeFolder(path);
    }
  }
  closedir(directory);
}

/* Removes what a receive that was stopped in the middle of an object or its check has left in
 * the folder: its partial files and its folder of values. */
static void removeLeftovers(const char* folder) { removeEntries(folder, kPartial); }

/* The most connections served at once: as asked, but no more than the files that the process may
 * open allow. */
static int mostClients(int asked) {
#if !defined(_WIN32)
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const long room = ((long)files.rlim_cur - kOwnFiles) / kFilesPerClient;
    if (room < asked) return room < 1 ? 1 : (int)room;
  }
#endif
  return asked;
}

/* Hands each connection to a thread of its own. A wait that fails is tried again after a pause
 * that grows with each failure in a row; only a port that cannot be listened on ends it. */
static QXStatus receive(const char* title, int32_t port, const char* folder,
                        const char* serviceList) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, title);
  if (status == QX_ERR_ALREADY_REGISTERED && strcmp(title, "HALVO_ECHO") == 0) {
    fprintf(stderr,
            "HALVO_ECHO is the library's own title, with which it answers C-ECHO: give receive "
            "another\n");
    return QX_ERR_SYSTEM;
  }
  if (status == QX_OK) status = passOverBulkData(application);
  int pause = 0;
  while (status == QX_OK) {
    takeClientSlot();
    QXSocket socket;
    status = QX_Wait_For_Connection_On_Port(-1, port, &socket);
    if (status != QX_OK) {
      giveClientSlot();
      if (status == QX_ERR_SYSTEM) break;
      if (pause == 0)
        fprintf(stderr, "Waiting for a connection: %s (%d); trying again\n",
                QX_Error_Message(status), (int)status);
      pause = pause == 0 ? kFirstPause : pause * 2 > kLongestPause ? kLongestPause : pause * 2;
      pauseFor(pause);
      status = QX_OK;
      continue;
    }
    pause = 0;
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
      giveClientSlot();
      continue;
    }
    pthread_detach(thread);
  }
  if (status == QX_ERR_SYSTEM)
    fprintf(stderr, "Port %d cannot be listened on: %s\n", (int)port, whyNotListening(port));
  awaitEveryClient();
  return status;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 3, 5, kUsage);
  if (end >= 0) return end;
  const int port = atoi(argv[2]);
  if (port <= 0 || port > 65535) {
    fprintf(stderr, "%s is no port number\n", argv[2]);
    return EXIT_FAILURE;
  }
  const int asked = argc == 6 ? atoi(argv[5]) : kConnections;
  if (asked < 1) {
    fprintf(stderr, "%s is no number of connections\n", argv[5]);
    return EXIT_FAILURE;
  }
  clients.most = mostClients(asked);
  /* One line for each file, also when the output goes to a file or a pipe. */
  setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
  /* A server's log comes while it runs: without a file of its own, it is shown on standard error.
   */
  toolShowsLog = 1;
  if (!isWritable(argv[3]) || startLibrary() != QX_OK) return EXIT_FAILURE;
  if (keepLargeValuesInFiles(argv[3]) != QX_OK) {
    QX_Library_Release();
    return EXIT_FAILURE;
  }
  removeLeftovers(argv[3]);
  const char* serviceList = argc >= 5 ? argv[4] : "ARCHIVE_STORAGE_SERVICES";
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

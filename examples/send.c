/* Sends a DICOM file to a storage server. It proposes what the file needs: its class, on a context
 * of the file's own transfer syntax and, for an uncompressed file, of the other uncompressed ones.
 * Where the server takes the file's own syntax, the file goes as it is, streamed from the disk, so
 * memory stays small whatever its size; an uncompressed file that the server takes only in another
 * uncompressed syntax is read and encoded in that one, its pixel data read from the file as it
 * goes and any other large value kept in a temporary file meanwhile. stdio_files.h has the read
 * function that every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: send HOST PORT CALLED_TITLE FILE [SERVICE_LIST]\n"
    "Sends FILE with C-STORE to the storage server at HOST and PORT:\n"
    "    send 127.0.0.1 11112 ARCHIVE image.dcm\n"
    "It proposes the file's class in the file's transfer syntax and, on a second context, in\n"
    "Explicit and Implicit VR Little Endian. An uncompressed file goes in the first syntax that\n"
    "the server takes; a compressed file goes only as it is, and the second context tells what\n"
    "the server would take instead. A service list of the applications profile, if given,\n"
    "proposes the file's class in the syntaxes and roles that it holds for the class, besides the\n"
    "file's own syntax on a context of its own, and, if it does not hold the class, as it is.\n"
    "send sends one FILE; send each file on its own. The environment variable HALVO_INI names the\n"
    "start-up file. A log file that it names from the working folder is not written: what the log\n"
    "tells of a failure is said on standard error.\n";

enum {
  kTimeout = 30, /* seconds */
  kUidSize = 65, /* a UID and its NUL */
  /* The UIDs of a file: the standard allows 64 characters, but some writers give more. */
  kFileUidSize = 1024,
  kNameSize = 80, /* a transfer syntax's or a reason's words */
  kMostAccepted = 8,
  kLargeValue = 1 << 20 /* bytes of a value that is kept in a temporary file */
};

/* The names of what send makes of the file's class for its proposal. */
static const char kOwnSyntax[] = "SEND_OWN_SYNTAX";
static const char kNativeSyntaxes[] = "SEND_NATIVE_SYNTAXES";
static const char kOwnService[] = "SEND_OWN";
static const char kNativeService[] = "SEND_NATIVE";
static const char kProposal[] = "SEND_PROPOSAL";

/* ---- What went wrong ---- */

/* The words of PS3.8 Table 9-21 for the reason of an A-ASSOCIATE-RJ. */
static const char* rejectReason(unsigned source, unsigned reason) {
  static const struct {
    unsigned source, reason;
    const char* text;
  } kReasons[] = {
      {1, 1, "No Reason Given"},
      {1, 2, "Application Context Name Not Supported"},
      {1, 3, "Calling AE Title Not Recognized"},
      {1, 7, "Called AE Title Not Recognized"},
      {2, 1, "No Reason Given"},
      {2, 2, "Protocol Version Not Supported"},
      {3, 1, "Temporary Congestion"},
      {3, 2, "Local Limit Exceeded"},
  };
  for (size_t i = 0; i < sizeof kReasons / sizeof kReasons[0]; ++i)
    if (kReasons[i].source == source && kReasons[i].reason == reason) return kReasons[i].text;
  return "a reason that the standard does not name";
}

/* What send proposed for the file, in words: its class and the syntaxes of each context, or the
 * service list. A server that takes none of it may reject the whole association. */
static char proposal[512];
static int proposesList = 0;

/* Says why the association could not be opened, from the status and the log. */
static void reportNoAssociation(char** argv, QXStatus status) {
  const char* host = argv[1];
  const char* port = argv[2];
  const char* title = argv[3];
  const char* line;
  unsigned result, source = 0, reason = 0;
  if (status == QX_ERR_NEGOTIATION_FAILED && (line = loggedLineWith("Codes: Result")) &&
      sscanf(strstr(line, "Codes: Result"), "Codes: Result 0x%x Source 0x%x Reason 0x%x", &result,
             &source, &reason) == 3) {
    fprintf(stderr, "The server at %s port %s rejected the association to %s (%s): %s\n", host,
            port, title, result == 1 ? "permanent" : "transient", rejectReason(source, reason));
  } else if (status == QX_ERR_HOST_UNRESOLVED) {
    fprintf(stderr, "The host %s is not known\n", host);
  } else if (status == QX_ERR_CONNECT_FAILED && loggedLineWith("Connection refused")) {
    fprintf(stderr, "Nothing listens at %s port %s: the connection is refused\n", host, port);
  } else if (status == QX_ERR_CONNECT_FAILED && loggedLineWith("TCP connection timeout")) {
    fprintf(stderr, "%s port %s does not answer: the connection timed out\n", host, port);
  } else if (status == QX_ERR_CONNECT_FAILED) {
    fprintf(stderr, "Cannot connect to %s port %s\n", host, port);
  } else if (status == QX_ERR_ABORTED_IN_NEGOTIATION && loggedLineWith("Transport read timeout")) {
    int32_t seconds = 0;
    QX_Get_Int_Config_Value(ASSOC_REPLY_TIMEOUT, &seconds);
    fprintf(stderr,
            "The server at %s port %s did not answer the association request within %d s "
            "(ASSOC_REPLY_TIMEOUT): timed out\n",
            host, port, (int)seconds);
  } else if (status == QX_ERR_ABORTED_IN_NEGOTIATION) {
    fprintf(stderr, "The server at %s port %s ended the connection before it answered\n", host,
            port);
  } else {
    fprintf(stderr, "No association with %s at %s port %s\n", title, host, port);
  }
  fprintf(stderr, "%s (%d)\n", QX_Error_Message(status), (int)status);
  if (status == QX_ERR_NEGOTIATION_FAILED && proposal[0] != '\0')
    fprintf(stderr, "  send proposed %s%s\n", proposal,
            reason == 1 ? ": a server that takes none of it may reject the association so" : "");
}

/* ---- The file ---- */

typedef struct {
  char sopClass[kFileUidSize];
  char instance[kFileUidSize];
  char service[QX_SERVICE_NAME_SIZE];
  QX_TRANSFER_SYNTAX syntax;
} FileFacts;

/* Reads the beginning of the file, up to its SOP Instance UID. */
static QXStatus readFacts(int32_t application, const char* fileName, FileFacts* facts, int* error) {
  int32_t file;
  QXStatus status = QX_Create_Empty_File(&file, fileName);
  if (status != QX_OK) return status;
  FileReader reader;
  openReader(&reader);
  uint32_t offset;
  status = QX_Open_File_Upto_Tag(application, file, &reader, QX_ATT_SOP_INSTANCE_UID, &offset,
                                 readBlock);
  closeReader(&reader);
  *error = reader.error;
  if (status == QX_OK)
    status = QX_Get_Value_To_String(file, QX_ATT_SOP_CLASS_UID, kFileUidSize, facts->sopClass);
  if (status == QX_OK)
    status = QX_Get_Value_To_String(file, QX_ATT_SOP_INSTANCE_UID, kFileUidSize, facts->instance);
  if (status == QX_OK)
    status = QX_Get_Quexon_Service(facts->sopClass, facts->service, sizeof facts->service);
  if (status == QX_OK) status = QX_Get_Message_Transfer_Syntax(file, &facts->syntax);
  QX_Free_File(&file);
  return status;
}

static int isNative(QX_TRANSFER_SYNTAX syntax) {
  return syntax >= IMPLICIT_LITTLE_ENDIAN && syntax <= DEFLATED_EXPLICIT_LITTLE_ENDIAN;
}

/* The UID of a syntax, for a message. */
static const char* syntaxName(QX_TRANSFER_SYNTAX syntax, char name[kUidSize]) {
  if (QX_Get_Transfer_Syntax_From_Enum(syntax, name, kUidSize) != QX_OK)
    snprintf(name, kUidSize, "syntax %d", (int)syntax);
  return name;
}

/* Makes the proposal for the file: its class in its own syntax on a context of its own, and in
 * the little-endian syntaxes that are not its own on another. The first carries the file as it
 * is; the second takes an uncompressed file encoded anew, and tells of a compressed one what the
 * server would take instead. */
static QXStatus makeProposal(const FileFacts* facts) {
  const QX_TRANSFER_SYNTAX own[] = {facts->syntax, (QX_TRANSFER_SYNTAX)0};
  QX_TRANSFER_SYNTAX native[3];
  int count = 0;
  if (facts->syntax != EXPLICIT_LITTLE_ENDIAN) native[count++] = EXPLICIT_LITTLE_ENDIAN;
  if (facts->syntax != IMPLICIT_LITTLE_ENDIAN) native[count++] = IMPLICIT_LITTLE_ENDIAN;
  native[count] = (QX_TRANSFER_SYNTAX)0;
  char name[kUidSize];
  int written = snprintf(proposal, sizeof proposal, "%s (%s) in %s", facts->service,
                         facts->sopClass, syntaxName(facts->syntax, name));
  for (int i = 0; i < count && written > 0 && (size_t)written < sizeof proposal; ++i)
    written += snprintf(proposal + written, sizeof proposal - (size_t)written, ", %s",
                        syntaxName(native[i], name));
  QXStatus status = QX_NewSyntaxList(kOwnSyntax, own);
  if (status == QX_OK)
    status = QX_NewServiceFromName(kOwnService, facts->service, kOwnSyntax, QX_ROLE_UNSPECIFIED,
                                   QX_ROLE_UNSPECIFIED);
  if (status == QX_OK) status = QX_NewSyntaxList(kNativeSyntaxes, native);
  if (status == QX_OK)
    status = QX_NewServiceFromName(kNativeService, facts->service, kNativeSyntaxes,
                                   QX_ROLE_UNSPECIFIED, QX_ROLE_UNSPECIFIED);
  const char* services[] = {kOwnService, kNativeService, NULL};
  if (status == QX_OK) status = QX_NewProposedServiceList(kProposal, services);
  return status;
}

/* With a service list given, the file's class is proposed as the list holds it: each entry of the
 * class, with its syntaxes and roles, and before them the file's own syntax on a context of its
 * own. A server picks one syntax for a context that offers several, and its pick need not be the
 * file's; a compressed file can go only as it is. A list that does not hold the class is proposed
 * as it is. */
static const char kListService[] = "SEND_LIST_%d";
enum { kMostListed = 16 };

static QXStatus proposeFromList(const FileFacts* facts, const char** serviceList) {
  const ServListObj* list = QXI_GetServiceNumbers(*serviceList);
  QXStatus status = makeProposal(facts);
  if (status != QX_OK) return status;
  /* The library's record of the file's class, as the proposal of makeProposal holds it. */
  const void* own = QXI_GetServiceNumbers(kProposal)->entries[0].service;
  char names[kMostListed + 1][QX_SERVICE_NAME_SIZE];
  const char* services[kMostListed + 2] = {kOwnService};
  int count = 0;
  for (uint32_t i = 0; list && i < list->count && count < kMostListed; ++i) {
    const ServiceEntry* entry = &list->entries[i];
    if (entry->service != own) continue;
    snprintf(names[count], sizeof names[count], kListService, count + 1);
    status = QX_NewServiceWithExtInfoFromName(names[count], facts->service, entry->syntaxList->name,
                                              entry->scuRole, entry->scpRole, entry->extendedInfo,
                                              (int32_t)entry->extendedInfoLength);
    if (status != QX_OK) return status;
    services[1 + count] = names[count];
    ++count;
  }
  if (count == 0) { /* the list as it is */
    proposesList = 1;
    snprintf(proposal, sizeof proposal, "the service list %s", *serviceList);
    return QX_OK;
  }
  services[1 + count] = NULL;
  char name[kUidSize];
  /* A text cut short is still the proposal's beginning. */
  if (snprintf(proposal, sizeof proposal, "%s (%s) in %s, and as the service list %s holds it",
               facts->service, facts->sopClass, syntaxName(facts->syntax, name), *serviceList) < 0)
    proposal[0] = '\0';
  QX_FreeServiceList(kProposal);
  status = QX_NewProposedServiceList(kProposal, services);
  if (status == QX_OK) *serviceList = kProposal;
  return status;
}

/* ---- Sending ---- */

/* The syntaxes in which the server accepted the file's class. */
typedef struct {
  QX_TRANSFER_SYNTAX syntaxes[kMostAccepted];
  int count;
} Accepted;

static Accepted acceptedFor(int32_t association, const char* sopClass) {
  Accepted accepted = {{(QX_TRANSFER_SYNTAX)0}, 0};
  ServiceInfo info;
  for (QXStatus status = QX_Get_First_Acceptable_Service(association, &info);
       status == QX_OK && accepted.count < kMostAccepted;
       status = QX_Get_Next_Acceptable_Service(association, &info)) {
    if (strcmp(info.abstractSyntax, sopClass) == 0)
      accepted.syntaxes[accepted.count++] = info.transferSyntax;
  }
  return accepted;
}

static int holds(const Accepted* accepted, QX_TRANSFER_SYNTAX syntax) {
  for (int i = 0; i < accepted->count; ++i)
    if (accepted->syntaxes[i] == syntax) return 1;
  return 0;
}

/* The uncompressed syntax to encode the file in: the first that the server took. */
static int nativeOf(const Accepted* accepted, QX_TRANSFER_SYNTAX* syntax) {
  for (int i = 0; i < accepted->count; ++i) {
    if (isNative(accepted->syntaxes[i])) {
      *syntax = accepted->syntaxes[i];
      return 1;
    }
  }
  return 0;
}

/* Gives the file's bytes to the library as it asks for them, from the beginning or from an
 * offset. */
typedef struct {
  const char* fileName;
  FILE* stream;
  int error;
  char block[64 * 1024];
} FileSupply;

static QXStatus QX_CALL giveFile(int32_t message, uint32_t tag, void* userInfo,
                                 QX_CALLBACK_REQUEST request, uint32_t* length, void** data,
                                 int isFirst, int* isLast) {
  FileSupply* supply = (FileSupply*)userInfo;
  (void)message;
  (void)tag;
  if (!supply->stream) supply->stream = fopen(supply->fileName, "rb");
  if (!supply->stream) {
    supply->error = errno;
    return QX_ERR_CALLBACK_FAILED;
  }
  if ((request == GIVE_DATA_AT_OFFSET && seekFile(supply->stream, *length) != 0) ||
      (request == GIVE_DATA && isFirst && seekFile(supply->stream, 0) != 0)) {
    supply->error = errno;
    return QX_ERR_CALLBACK_FAILED;
  }
  const size_t count = fread(supply->block, 1, sizeof supply->block, supply->stream);
  if (ferror(supply->stream)) {
    supply->error = errno;
    return QX_ERR_CALLBACK_FAILED;
  }
  *length = (uint32_t)count;
  *data = supply->block;
  *isLast = feof(supply->stream) != 0;
  return QX_OK;
}

/* Sends the file as it is, streamed from the disk. */
static QXStatus sendAsItIs(int32_t association, const char* fileName, int* error) {
  static FileSupply supply;
  supply.fileName = fileName;
  supply.stream = NULL;
  supply.error = 0;
  const QXStatus status = QX_Send_Request(association, fileName, &supply, giveFile);
  if (supply.stream) fclose(supply.stream);
  *error = supply.error;
  return status;
}

/* The pixel data of a file that is encoded anew stays in the file: the reading tells where each
 * value lies (the top one's and those of icons in items), and the sending reads it from there. */
enum { kMostKeptValues = 16 };

typedef struct {
  int32_t object; /* the message or item that holds the value */
  uint32_t offset;
  uint32_t length;
} KeptValue;

typedef struct {
  const char* fileName;
  FILE* stream;
  int error;
  KeptValue values[kMostKeptValues];
  int count;
  uint32_t left; /* of the value being given */
  char block[64 * 1024];
} KeptValues;

static KeptValue* keptValueOf(KeptValues* kept, int32_t object) {
  for (int i = 0; i < kept->count; ++i)
    if (kept->values[i].object == object) return &kept->values[i];
  return NULL;
}

static QXStatus QX_CALL keepInFile(int32_t object, uint32_t tag, void* userInfo,
                                   QX_CALLBACK_REQUEST request, uint32_t* length, void** data,
                                   int isFirst, int* isLast) {
  KeptValues* kept = (KeptValues*)userInfo;
  KeptValue* value = keptValueOf(kept, object);
  (void)tag;
  if (request == TAKE_BYPASSED_LENGTH) {
    if (!value && kept->count == kMostKeptValues) return QX_ERR_CALLBACK_FAILED;
    if (!value) value = &kept->values[kept->count++];
    value->object = object;
    value->offset = *(const uint32_t*)*data;
    value->length = *length;
    return QX_OK;
  }
  if (!value)
    return request == GIVE_LENGTH || request == GIVE_DATA ? QX_ERR_CALLBACK_FAILED : QX_OK;
  if (request == GIVE_LENGTH) {
    *length = value->length;
    return QX_OK;
  }
  if (request != GIVE_DATA) return QX_OK;
  if (isFirst) {
    if (!kept->stream) kept->stream = fopen(kept->fileName, "rb");
    if (!kept->stream || seekFile(kept->stream, value->offset) != 0) {
      kept->error = errno;
      return QX_ERR_CALLBACK_FAILED;
    }
    kept->left = value->length;
  }
  const size_t wanted = kept->left < sizeof kept->block ? kept->left : sizeof kept->block;
  if (fread(kept->block, 1, wanted, kept->stream) != wanted) {
    kept->error = ferror(kept->stream) ? errno : 0;
    return QX_ERR_CALLBACK_FAILED;
  }
  kept->left -= (uint32_t)wanted;
  *length = (uint32_t)wanted;
  *data = kept->block;
  *isLast = kept->left == 0;
  return QX_OK;
}

/* Any value of kLargeValue bytes or more but the pixel data, such as a private OB, goes to a
 * temporary file while the file is encoded anew, so that no value costs memory for its size. They
 * lie in the system's folder for temporary files. */
static QXStatus keepLargeValuesInFiles(void) {
  const char* folder = getenv("TMPDIR");
#if defined(_WIN32)
  if (!folder) folder = getenv("TEMP");
#endif
  if (!folder || !*folder) folder = "/tmp";
  QXStatus status = QX_Set_String_Config_Value(LARGE_DATA_STORE, "FILE");
  if (status == QX_OK) status = QX_Set_Int_Config_Value(LARGE_DATA_SIZE, kLargeValue);
  if (status == QX_OK) status = QX_Set_String_Config_Value(TEMP_FILE_DIRECTORY, folder);
  return status;
}

/* Reads the file and sends it as a C-STORE request of its class, encoded in the syntax given. The
 * pixel data of a little-endian file stays in the file; that of a big-endian or deflated one, which
 * must be turned or inflated, is read with the rest. */
static QXStatus sendEncoded(int32_t application, int32_t association, const char* fileName,
                            const FileFacts* facts, QX_TRANSFER_SYNTAX syntax, int* error) {
  static KeptValues kept;
  kept.fileName = fileName;
  kept.stream = NULL;
  kept.error = 0;
  kept.count = 0;
  const int keepsPixels =
      facts->syntax == IMPLICIT_LITTLE_ENDIAN || facts->syntax == EXPLICIT_LITTLE_ENDIAN;
  int32_t request;
  QXStatus status = keepLargeValuesInFiles();
  if (status == QX_OK) status = QX_Create_Empty_File(&request, fileName);
  if (status != QX_OK) return status;
  if (keepsPixels) {
    status = QX_Register_Callback_Function(application, QX_ATT_PIXEL_DATA, &kept, keepInFile);
    FileReader reader;
    openReader(&reader);
    if (status == QX_OK)
      status = QX_Open_File_Bypass_OBOW(application, request, &reader, readBlock);
    closeReader(&reader);
    *error = reader.error;
  } else {
    status = readFile(application, request, error);
  }
  if (status == QX_OK) status = QX_File_To_Message(request);
  if (status != QX_OK) {
    QX_Free_File(&request);
    return status;
  }
  status = QX_Set_Message_Transfer_Syntax(request, syntax);
  if (status == QX_OK) status = QX_Set_Service_Command(request, facts->service, C_STORE_RQ);
  if (status == QX_OK)
    status = QX_Set_Value_From_String(request, QX_ATT_AFFECTED_SOP_INSTANCE_UID, facts->instance);
  if (status == QX_OK) status = QX_Send_Request_Message(association, request);
  if (kept.stream) fclose(kept.stream);
  if (kept.error) *error = kept.error;
  QX_Free_Message(&request);
  return status;
}

/* Reads the status that the server answers. */
static QXStatus readAnswer(int32_t association, uint32_t* answer) {
  int32_t response;
  char* service;
  uint16_t command;
  QXStatus status = QX_Read_Message(association, kTimeout, &response, &service, &command);
  if (status != QX_OK) return status;
  status = command == C_STORE_RSP ? QX_Get_Value_To_UInt(response, QX_ATT_STATUS, answer)
                                  : QX_ERR_PEER_MESSAGE;
  QX_Free_Message(&response);
  return status;
}

/* Says that the server takes the class in no syntax that the file can go in, or that the service
 * list did not propose it. */
static void reportNoContext(const char* fileName, const FileFacts* facts,
                            const Accepted* accepted) {
  char name[kUidSize];
  if (accepted->count == 0 && proposesList) {
    fprintf(stderr, "%s: %s (%s) has no context: the service list does not hold the class\n",
            fileName, facts->service, facts->sopClass);
  } else {
    fprintf(stderr, "%s: the server takes %s (%s) in no syntax that the file can go in\n", fileName,
            facts->service, facts->sopClass);
  }
  if (proposal[0] != '\0') fprintf(stderr, "  send proposed %s\n", proposal);
  fprintf(stderr, "  the file is in %s%s\n", syntaxName(facts->syntax, name),
          isNative(facts->syntax) ? "" : ", compressed: it goes only as it is");
  if (accepted->count == 0) fprintf(stderr, "  the server accepted no syntax for the class\n");
  for (int i = 0; i < accepted->count; ++i)
    fprintf(stderr, "  the server accepted %s\n", syntaxName(accepted->syntaxes[i], name));
}

/* Sends the file on the association and reads the answer. */
static QXStatus store(int32_t application, int32_t association, const char* fileName,
                      const FileFacts* facts, uint32_t* answer, int* error) {
  const Accepted accepted = acceptedFor(association, facts->sopClass);
  QX_TRANSFER_SYNTAX syntax;
  QXStatus status;
  if (holds(&accepted, facts->syntax)) {
    status = sendAsItIs(association, fileName, error);
  } else if (isNative(facts->syntax) && nativeOf(&accepted, &syntax)) {
    status = sendEncoded(application, association, fileName, facts, syntax, error);
  } else {
    reportNoContext(fileName, facts, &accepted);
    return QX_ERR_SERVICE_UNACCEPTABLE;
  }
  return status == QX_OK ? readAnswer(association, answer) : status;
}

/* Says why the file could not be stored, and names a write that timed out as such. */
static void reportSendFailure(char** argv, QXStatus status, int error) {
  char server[kToolLineSize];
  snprintf(server, sizeof server, "the server at %.200s port %s", argv[1], argv[2]);
  tellWriteTimeout(argv[4], server, "it");
  reportFailure(argv[4], status, error);
}

/* Gives the server's answer, a DIMSE status (PS3.7 C.4.2.1.5), in *answer. */
static QXStatus send(char** argv, int32_t port, const char* serviceList, uint32_t* answer,
                     int* error) {
  const char* fileName = argv[4];
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "SEND");
  if (status != QX_OK) return status;

  FileFacts facts;
  status = readFacts(application, fileName, &facts, error);
  if (status != QX_OK) {
    tellReadFailure(fileName, status, *error);
    return status;
  }
  status = serviceList ? proposeFromList(&facts, &serviceList) : makeProposal(&facts);
  if (status != QX_OK) {
    fprintf(stderr, "%s: %s cannot be proposed: %s (%d)\n", fileName, facts.service,
            QX_Error_Message(status), (int)status);
    return status;
  }
  if (!serviceList) serviceList = kProposal;

  int32_t association;
  status = QX_Open_Association(application, &association, argv[3], &port, argv[1], serviceList);
  if (status != QX_OK) {
    reportNoAssociation(argv, status);
    return status;
  }
  status = store(application, association, fileName, &facts, answer, error);
  /* After a failure the association may be gone already; this then only clears the ID. */
  if (status == QX_OK)
    status = QX_Close_Association(&association);
  else
    QX_Abort_Association(&association);
  if (status != QX_OK && status != QX_ERR_SERVICE_UNACCEPTABLE)
    reportSendFailure(argv, status, *error);
  return status;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 4, 5, kUsage);
  if (end >= 0) return end;
  char* rest;
  const long port = strtol(argv[2], &rest, 10);
  if (*rest != '\0' || port < 1 || port > 65535) {
    fprintf(stderr, "%s is no port number: give one from 1 to 65535\n", argv[2]);
    return EXIT_FAILURE;
  }
  const size_t titleLength = strlen(argv[3]);
  if (titleLength < 1 || titleLength > 16) {
    fprintf(stderr, "%s is no called title: a title has 1 to 16 characters\n", argv[3]);
    return EXIT_FAILURE;
  }
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  /* The library gives the peer's answer and the system's reason for a failed connection in its
   * log, from which send says in words what went wrong. */
  listenToLog();
  const char* serviceList = argc == 6 ? argv[5] : NULL;
  if (serviceList && !QXI_GetServiceNumbers(serviceList) && readable(serviceList) == 0) {
    fprintf(stderr,
            "%s is a file, and no service list of the applications profile: send sends one FILE; "
            "send each file on its own\n",
            serviceList);
    QX_Library_Release();
    return EXIT_FAILURE;
  }
  if (serviceList && !QXI_GetServiceNumbers(serviceList)) {
    fprintf(stderr, "%s is no service list of the applications profile\n", serviceList);
    QX_Library_Release();
    return EXIT_FAILURE;
  }
  uint32_t answer = 0;
  int error = 0;
  const QXStatus status = send(argv, (int32_t)port, serviceList, &answer, &error);
  QX_Library_Release();
  if (status != QX_OK) return EXIT_FAILURE;
  printf("%s: the server answers status 0x%04X\n", argv[4], (unsigned)answer);
  /* 0 is success and 0xBxxx a warning; the object was stored in both cases. */
  return answer == 0 || (answer & 0xF000) == 0xB000 ? EXIT_SUCCESS : EXIT_FAILURE;
}

/* What the examples share as command-line tools: the usage text, the start of the library on the
 * start-up file of their own installation, and messages that say what went wrong with what. */
#ifndef TOOL_H
#define TOOL_H

#include <errno.h>
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
/* Without the old sockets, whose send() would clash with a tool's own. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

/* The tool's name, the word after "Usage: " in its usage text. */
static inline void toolName(const char* usage, char name[32]) {
  const char* start = strncmp(usage, "Usage: ", 7) == 0 ? usage + 7 : usage;
  size_t length = strcspn(start, " \n");
  if (length > 31) length = 31;
  memcpy(name, start, length);
  name[length] = '\0';
}

/* Whether an argument is an option: a "-" and a letter, or "--". A negative number, such as a
 * frame number, and "-" alone are not. */
static inline int isOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0' && (argument[1] < '0' || argument[1] > '9');
}

/* -h and --help print the usage text and end the program with 0; an option that the tool does not
 * know is named, and a count of arguments outside least to most prints the usage, on standard
 * error, and both end it with 2. Answers -1 when the program goes on. */
static inline int checkArguments(int argc, char** argv, int least, int most, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (isOption(argv[i])) {
      char name[32];
      toolName(usage, name);
      fprintf(stderr, "%s is no option of %s: see %s --help\n", argv[i], name, name);
      return 2;
    }
  }
  if (argc - 1 >= least && argc - 1 <= most) return -1;
  fputs(usage, stderr);
  return 2;
}

enum { kToolPathSize = 4096, kToolReasonSize = 512, kToolKeptLines = 16, kToolLineSize = 256 };

/* The library logs on the thread of the call, and each thread that listens keeps what it logs on
 * its own: a server serves each client on a thread. */
#if defined(_MSC_VER)
#define TOOL_THREAD_LOCAL __declspec(thread)
#else
#define TOOL_THREAD_LOCAL __thread
#endif

/* What the library logged on this thread since listenToLog(): the first error, with the function
 * that logged it, which is the reason behind a status such as QX_ERR_CALLBACK_FAILED; and the last
 * errors and warnings, in which the library gives such things as the peer's answer and the
 * system's reason for a failed connection. A thread that has not called listenToLog() keeps
 * nothing. */
static TOOL_THREAD_LOCAL int toolIsListening = 0;
static TOOL_THREAD_LOCAL char toolReason[kToolReasonSize];
static TOOL_THREAD_LOCAL char toolReasonFunction[kToolLineSize]; /* that logged toolReason */
static TOOL_THREAD_LOCAL char toolReasonText[kToolReasonSize];   /* without the function */
static TOOL_THREAD_LOCAL char toolLines[kToolKeptLines][kToolLineSize];
static TOOL_THREAD_LOCAL unsigned toolLineCount;

/* Set by a tool whose log, when it has no file, goes to standard error: a server, whose errors and
 * warnings come one after another while it runs, as no message of its own would tell them. */
static int toolShowsLog = 0;
/* Whether the log has no file: what it tells comes only with the tool's messages, or shown. */
static int toolHasNoLogFile = 0;

static inline void QX_CALL keepReason(const LogRecord* record) {
  enum { kError = 1, kWarning = 2 };
  if (record->kind != kError && record->kind != kWarning) return;
  if (toolShowsLog && toolHasNoLogFile) {
    fprintf(stderr, "%s %s: %s%s%s\n", record->time, record->type, record->function,
            record->function[0] != '\0' ? ": " : "", record->message);
  }
  if (!toolIsListening) return;
  snprintf(toolLines[toolLineCount++ % kToolKeptLines], kToolLineSize, "%s", record->message);
  if (toolReason[0] != '\0' || record->kind != kError) return;
  snprintf(toolReasonFunction, sizeof toolReasonFunction, "%s", record->function);
  snprintf(toolReasonText, sizeof toolReasonText, "%s", record->message);
  if (record->function[0] != '\0')
    snprintf(toolReason, sizeof toolReason, "%s: %s", record->function, record->message);
  else
    snprintf(toolReason, sizeof toolReason, "%s", record->message);
}

/* Forgets what was kept so far, and keeps what comes. */
static inline void listenToLog(void) {
  toolIsListening = 1;
  toolReason[0] = '\0';
  toolLineCount = 0;
}

/* The last error or warning kept since listenToLog() that holds the text, or NULL. */
static inline const char* loggedLineWith(const char* text) {
  for (unsigned i = 0; i < toolLineCount && i < kToolKeptLines; ++i) {
    const char* line = toolLines[(toolLineCount - 1 - i) % kToolKeptLines];
    if (strstr(line, text)) return line;
  }
  return NULL;
}

/* Says that a write of this thread timed out, when the log says so since listenToLog(): the
 * library then only aborts the association, and the peer took nothing for WRITE_TIMEOUT, or too
 * little for the time that a write of its size is given. `who` is the peer, and `thing` what it
 * did not take: "large.dcm: the server at 127.0.0.1 port 11112 did not take it in time
 * (WRITE_TIMEOUT, 15 s): timed out". */
static inline void tellWriteTimeout(const char* what, const char* who, const char* thing) {
  int32_t seconds = 0;
  if (!loggedLineWith("Timeout in TL_Write()") ||
      QX_Get_Int_Config_Value(WRITE_TIMEOUT, &seconds) != QX_OK)
    return;
  fprintf(stderr, "%s: %s did not take %s in time (WRITE_TIMEOUT, %d s): timed out\n", what, who,
          thing, (int)seconds);
}

/* Says on standard error what went wrong with what, then the status and, on a line of its own,
 * what the log gave as the reason: "in.dcm: cannot be written in 1.2.840.10008.1.2.4.50: Callback
 * cannot comply (4006)". */
static inline void tellFailure(const char* what, const char* wrong, QXStatus status) {
  fprintf(stderr, "%s: %s: %s (%d)\n", what, wrong, QX_Error_Message(status), (int)status);
  if (toolReason[0] != '\0') fprintf(stderr, "  the log says: %s\n", toolReason);
  toolReason[0] = '\0';
}

/* The bytes at the start of a file, up to `most`. */
static inline size_t leadingBytes(const char* name, size_t most) {
  unsigned char block[256];
  FILE* file = fopen(name, "rb");
  if (!file) return 0;
  if (most > sizeof block) most = sizeof block;
  const size_t count = fread(block, 1, most, file);
  fclose(file);
  return count;
}

/* Says that a transfer syntax is none that the library codes: a UID of the standard's transfer
 * syntaxes, which begin with 1.2.840.10008.1.2, is one that the library does not support, and any
 * other no transfer syntax at all. `what` is the file that is in it, or NULL for a syntax asked
 * for. */
static inline void tellUnknownSyntax(const char* what, const char* uid, QXStatus status) {
  static const char kRoot[] = "1.2.840.10008.1.2";
  const int isOfTheStandard = strncmp(uid, kRoot, sizeof kRoot - 1) == 0 &&
                              (uid[sizeof kRoot - 1] == '\0' || uid[sizeof kRoot - 1] == '.');
  if (what)
    fprintf(stderr, "%s: is in the transfer syntax %s", what, uid);
  else
    fprintf(stderr, "%s", uid);
  if (isOfTheStandard)
    fprintf(stderr, "%s, which the library does not support", what ? "" : " is a transfer syntax");
  else
    fprintf(stderr, "%s",
            what ? ", which is no transfer syntax that the library knows"
                 : " is no transfer syntax that the library knows");
  if (status != QX_OK) fprintf(stderr, " (%d)", (int)status);
  fputc('\n', stderr);
  toolReason[0] = '\0';
}

/* Says why a DICOM file could not be read (readFile of stdio_files.h): the system's reason, or what
 * is wrong with its bytes. */
static inline void tellReadFailure(const char* name, QXStatus status, int error) {
  enum { kPreambleAndPrefix = 132 }; /* PS3.10 7.1 */
  if (status == QX_ERR_CALLBACK_FAILED && error != 0) {
    fprintf(stderr, "%s: %s\n", name, strerror(error));
    return;
  }
  static const char kSyntaxFound[] = "UID found in file: ";
  const char* syntax;
  char wrong[160];
  const size_t size = leadingBytes(name, kPreambleAndPrefix + 1);
  if (status == QX_END_OF_DATA && size == 0) {
    snprintf(wrong, sizeof wrong, "is empty, and so no DICOM file");
  } else if (status == QX_END_OF_DATA && size < kPreambleAndPrefix) {
    snprintf(wrong, sizeof wrong,
             "is no DICOM file: its %u bytes end before the preamble of 128 bytes and \"DICM\"",
             (unsigned)size);
  } else if (status == QX_ERR_NOT_A_DICOM_FILE) {
    snprintf(wrong, sizeof wrong, "is no DICOM file: \"DICM\" does not follow its preamble");
  } else if (status == QX_ERR_TRANSFER_SYNTAX && (syntax = loggedLineWith(kSyntaxFound))) {
    tellUnknownSyntax(name, strstr(syntax, kSyntaxFound) + strlen(kSyntaxFound), status);
    return;
  } else if (status == QX_ERR_UNEXPECTED_END) {
    snprintf(wrong, sizeof wrong, "ends inside an element: the file is cut short");
  } else {
    snprintf(wrong, sizeof wrong, "cannot be read as a DICOM file");
  }
  tellFailure(name, wrong, status);
}

/* Whether the start-up file can be read, else errno: a folder opens on some systems but cannot be
 * read. */
static inline int readable(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return errno;
  const int isRead = fgetc(file) != EOF || !ferror(file);
  const int error = isRead ? 0 : errno;
  fclose(file);
  return error;
}

/* The start-up file of the installation that the running program belongs to,
 * share/quexon/halvo.ini beside its bin/ folder, wherever the folder has been moved; an empty
 * text when the program cannot find where it lies or there is no such file. */
static inline void ownStartupFile(char path[kToolPathSize]) {
  static const char kBesideBin[] = "/../share/quexon/halvo.ini";
  size_t length;
#if defined(_WIN32)
  length = GetModuleFileNameA(NULL, path, kToolPathSize);
  if (length == 0 || length >= kToolPathSize) length = 0;
  for (size_t i = 0; i < length; ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
#else
  const ssize_t read = readlink("/proc/self/exe", path, kToolPathSize - 1);
  length = read > 0 ? (size_t)read : 0;
#endif
  while (length > 0 && path[length - 1] != '/') --length;
  if (length == 0 || length - 1 + sizeof kBesideBin > kToolPathSize) {
    path[0] = '\0';
    return;
  }
  memcpy(path + length - 1, kBesideBin, sizeof kBesideBin);
  if (readable(path) != 0) path[0] = '\0';
}

/* Whether a path names its place from the root, rather than from the working folder. */
static inline int isAbsolutePath(const char* path) {
  if (path[0] == '/' || path[0] == '\\') return 1;
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':';
}

/* A tool writes nothing into the folder that it runs in but what it is asked to: that folder may
 * be the user's folder of images, which a log would join, and a second tool started there would
 * move a running one's log aside. So a log file that the start-up file names from the working
 * folder, as the shipped halvo.ini does, is not written: the log goes to the null device, and what
 * it tells comes with the tool's messages, on standard error. A log that the start-up file names
 * from the root, or from %QX3INIDIR%, is written where it says. */
static inline void keepLogOutOfFolder(void) {
#if defined(_WIN32)
  static const char kNullDevice[] = "NUL";
#else
  static const char kNullDevice[] = "/dev/null";
#endif
  char path[kToolPathSize];
  if (QX_Get_String_Config_Value(LOG_FILE, sizeof path, path) == QX_OK && path[0] != '\0' &&
      isAbsolutePath(path))
    return;
  if (QX_Set_String_Config_Value(LOG_FILE, kNullDevice) == QX_OK) toolHasNoLogFile = 1;
}

/* The path of a log file from the working folder, made whole. */
static inline void fromWorkingFolder(const char* path, char where[kToolPathSize]) {
  char folder[kToolPathSize];
  if (isAbsolutePath(path)) {
    snprintf(where, kToolPathSize, "%s", path);
    return;
  }
#if defined(_WIN32)
  const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) folder[0] = '\0';
#else
  if (!getcwd(folder, sizeof folder)) folder[0] = '\0';
#endif
  if (folder[0] == '\0')
    snprintf(where, kToolPathSize, "%s", path);
  else
    snprintf(where, kToolPathSize, "%.2000s/%.2000s", folder, path);
}

/* Whether the first `count` characters of two texts are the same letters, in any case. */
static inline int sameLetters(const char* text, const char* other, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char a = text[i] >= 'a' && text[i] <= 'z' ? (char)(text[i] - 'a' + 'A') : text[i];
    const char b = other[i] >= 'a' && other[i] <= 'z' ? (char)(other[i] - 'a' + 'A') : other[i];
    if (a != b || a == '\0') return 0;
  }
  return 1;
}

/* Where the library's log of a failed start lies, for the message: the library, not started, can
 * no longer be asked, so the start-up file's last LOG_FILE of section [Quexon3] is read here, with
 * %QX3INIDIR% at its start made the folder of that file; halvo.log without one. Empty when the path
 * begins with another variable. */
static inline void failedStartLog(const char* startup, char where[kToolPathSize]) {
  char log[kToolPathSize] = "halvo.log";
  char line[kToolPathSize];
  int isInSection = 0;
  FILE* file = fopen(startup, "r");
  while (file && fgets(line, sizeof line, file)) {
    line[strcspn(line, "#\r\n")] = '\0';
    char* text = line + strspn(line, " \t");
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
      text[--length] = '\0';
    if (text[0] == '[') {
      /* The name runs to the last character, which is dropped whatever it is. */
      isInSection = length == 9 && sameLetters(text + 1, "QUEXON3", 7);
      continue;
    }
    const size_t key = strcspn(text, " =,\t");
    if (!isInSection || key != 8 || !sameLetters(text, "LOG_FILE", 8)) continue;
    snprintf(log, sizeof log, "%s", text + key + strspn(text + key, " =,\t"));
  }
  if (file) fclose(file);
  static const char kOwnFolder[] = "%QX3INIDIR%";
  where[0] = '\0';
  if (strncmp(log, kOwnFolder, sizeof kOwnFolder - 1) == 0) {
    char folder[kToolPathSize];
    fromWorkingFolder(startup, folder);
    size_t length = strlen(folder);
    while (length > 0 && folder[length - 1] != '/' && folder[length - 1] != '\\') --length;
    const char* rest = log + sizeof kOwnFolder - 1;
    if (*rest == '/' || *rest == '\\') ++rest;
    snprintf(where, kToolPathSize, "%.*s%.2000s", (int)length, folder, rest);
  } else if (log[0] != '\0' && log[0] != '%' && log[0] != '$') {
    fromWorkingFolder(log, where);
  }
}

/* Initializes the library on the start-up file that HALVO_INI names or, without it, on that of the
 * tool's own installation, before the library's own search; or says why it cannot. */
static inline QXStatus startLibrary(void) {
  static char own[kToolPathSize];
  const char* named = getenv("HALVO_INI");
  if (named && named[0] != '\0') {
    const int error = readable(named);
    if (error != 0) {
      fprintf(stderr, "The start-up file that HALVO_INI names, %s, cannot be read: %s\n", named,
              strerror(error));
      return QX_ERR_INI_NOT_FOUND;
    }
  } else {
    ownStartupFile(own);
    if (own[0] != '\0') QX_Set_HalvoINI(own);
  }
  const QXStatus status = QX_Library_Initialization(NULL, NULL, NULL);
  if (status == QX_ERR_INI_NOT_FOUND) {
    fprintf(stderr,
            "No start-up file: set HALVO_INI to the path of halvo.ini, or run the tool from the "
            "bin/ folder of an installation (%d)\n",
            (int)status);
  } else if (status != QX_OK) {
    char log[kToolPathSize] = "";
    if (named && named[0] != '\0')
      failedStartLog(named, log);
    else if (own[0] != '\0')
      failedStartLog(own, log);
    fprintf(stderr, "The library cannot start on %s: %s (%d); its log%s%s%s says why\n",
            named && named[0] != '\0' ? named
            : own[0] != '\0'          ? own
                                      : "halvo.ini",
            QX_Error_Message(status), (int)status, log[0] != '\0' ? ", " : "", log,
            log[0] != '\0' ? "," : "");
  }
  if (status != QX_OK) {
    /* A fault of the services or the dictionary leaves the library initialized. */
    QX_Library_Release();
    return status;
  }
  keepLogOutOfFolder();
  QX_Register_Enhanced_MemoryLog_Function(keepReason);
  return status;
}

#endif

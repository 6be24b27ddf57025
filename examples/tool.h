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

/* --help prints the usage text and ends the program with 0; a count of arguments outside least to
 * most prints it on standard error and ends it with 2. Answers -1 when the program goes on. */
static inline int checkArguments(int argc, char** argv, int least, int most, const char* usage) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(usage, stdout);
    return 0;
  }
  if (argc - 1 >= least && argc - 1 <= most) return -1;
  fputs(usage, stderr);
  return 2;
}

enum { kToolPathSize = 4096, kToolReasonSize = 512, kToolKeptLines = 16, kToolLineSize = 256 };

/* What the library logged since listenToLog(): the first error, with the function that logged it,
 * which is the reason behind a status such as QX_ERR_CALLBACK_FAILED; and the last errors and
 * warnings, in which the library gives such things as the peer's answer and the system's reason
 * for a failed connection. Only a tool that calls the library on one thread listens; the others
 * leave it off, and the function then does nothing. */
static int toolIsListening = 0;
static char toolReason[kToolReasonSize];
static char toolLines[kToolKeptLines][kToolLineSize];
static unsigned toolLineCount;

static inline void QX_CALL keepReason(const LogRecord* record) {
  enum { kError = 1, kWarning = 2 };
  if (!toolIsListening || (record->kind != kError && record->kind != kWarning)) return;
  snprintf(toolLines[toolLineCount++ % kToolKeptLines], kToolLineSize, "%s", record->message);
  if (toolReason[0] != '\0' || record->kind != kError) return;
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

/* Says why a DICOM file could not be read (readFile of stdio_files.h): the system's reason, or what
 * is wrong with its bytes. */
static inline void tellReadFailure(const char* name, QXStatus status, int error) {
  enum { kPreambleAndPrefix = 132 }; /* PS3.10 7.1 */
  if (status == QX_ERR_CALLBACK_FAILED && error != 0) {
    fprintf(stderr, "%s: %s\n", name, strerror(error));
    return;
  }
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
    fprintf(stderr, "The library cannot start on %s: %s (%d); its log says why\n",
            named && named[0] != '\0' ? named
            : own[0] != '\0'          ? own
                                      : "halvo.ini",
            QX_Error_Message(status), (int)status);
  }
  if (status != QX_OK) {
    /* A fault of the services or the dictionary leaves the library initialized. */
    QX_Library_Release();
    return status;
  }
  QX_Register_Enhanced_MemoryLog_Function(keepReason);
  return status;
}

#endif

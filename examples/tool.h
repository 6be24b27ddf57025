/* What the examples share as command-line tools: the usage text, and the start of the library with
 * a word on what went wrong. */
#ifndef TOOL_H
#define TOOL_H

#include <quexon.h>
#include <stdio.h>
#include <string.h>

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

/* Initializes the library on the start-up file that HALVO_INI names, or says why it cannot. */
static inline QXStatus startLibrary(void) {
  const QXStatus status = QX_Library_Initialization(NULL, NULL, NULL);
  if (status == QX_ERR_INI_NOT_FOUND)
    fprintf(stderr, "No start-up file: set HALVO_INI to the path of halvo.ini (%d)\n", (int)status);
  else if (status != QX_OK)
    fprintf(stderr, "The library cannot start: %s (%d); see its log\n", QX_Error_Message(status),
            (int)status);
  return status;
}

#endif

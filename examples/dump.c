/* Lists the attributes of a DICOM file; frame.c shows its pixels. stdio_files.h has the read
 * function that every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: dump FILE\n"
    "Lists the attributes of a DICOM file on standard output; to see its pixels, the tool frame\n"
    "writes a frame as a picture. The tool starts on the halvo.ini of its installation, or on\n"
    "the one that the environment variable HALVO_INI names. A log file that the start-up file\n"
    "names from the working folder is not written: what the log tells of a failure is said on\n"
    "standard error.\n";

static QXStatus dump(const char* fileName, int* error) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "DUMP");
  if (status != QX_OK) return status;

  int32_t file;
  status = QX_Create_Empty_File(&file, fileName);
  if (status != QX_OK) return status;

  listenToLog();
  status = readFile(application, file, error);
  /* Of a damaged file, this shows what came before the fault. */
  if (status == QX_OK || status == QX_ERR_UNEXPECTED_END) QX_List_File(file, NULL);
  QX_Free_File(&file);
  return status;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 1, 1, kUsage);
  if (end >= 0) return end;
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  int error = 0;
  const QXStatus status = dump(argv[1], &error);
  QX_Library_Release();
  if (status == QX_OK) return EXIT_SUCCESS;
  tellReadFailure(argv[1], status, error);
  return EXIT_FAILURE;
}

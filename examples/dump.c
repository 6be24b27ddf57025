/* Lists the attributes of a DICOM file: dump FILE
 * The environment variable HALVO_INI names the start-up file. stdio_files.h has the read function
 * that every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#include "stdio_files.h"

static QXStatus dump(const char* fileName) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "DUMP");
  if (status != QX_OK) return status;

  int32_t file;
  status = QX_Create_Empty_File(&file, fileName);
  if (status != QX_OK) return status;

  status = readFile(application, file);
  /* Of a damaged file, this shows what came before the fault. */
  if (status != QX_ERR_CALLBACK_FAILED) QX_List_File(file, NULL);
  QX_Free_File(&file);
  return status;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "Usage: dump FILE\n");
    return EXIT_FAILURE;
  }
  QXStatus status = QX_Library_Initialization(NULL, NULL, NULL);
  if (status == QX_OK) {
    status = dump(argv[1]);
    QX_Library_Release();
  }
  if (status == QX_OK) return EXIT_SUCCESS;
  fprintf(stderr, "%s: %s (%d)\n", argv[1], QX_Error_Message(status), (int)status);
  return EXIT_FAILURE;
}

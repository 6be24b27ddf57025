/* Changes the transfer syntax of a DICOM file:
 *
 *     convert IN.dcm OUT.dcm 1.2.840.10008.1.2.4.70
 *
 * The environment variable HALVO_INI names the start-up file; the reason for a failure is in the
 * log that it sets up. After a lossy compression, give the result a new SOP Instance UID. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>

#define CHECK(call) check(call, #call)

static void check(QXStatus status, const char* call) {
  if (status == QX_OK) return;
  fprintf(stderr, "%s: %s (%d)\n", call, QX_Error_Message(status), (int)status);
  exit(EXIT_FAILURE);
}

static FILE* openOrExit(const char* name, const char* mode) {
  FILE* file = fopen(name, mode);
  if (file) return file;
  perror(name);
  exit(EXIT_FAILURE);
}

static QXStatus QX_CALL readBlock(const char* name, void* file, int32_t* size, void** data,
                                  int isFirst, int* isLast) {
  static char block[64 * 1024];
  (void)name;
  (void)isFirst;
  *size = (int32_t)fread(block, 1, sizeof block, file);
  *data = block;
  *isLast = feof(file) != 0;
  return ferror(file) ? QX_ERR_CALLBACK_FAILED : QX_OK;
}

static QXStatus QX_CALL writeBlock(const char* name, void* file, int32_t size, const void* data,
                                   int isFirst, int isLast) {
  (void)name;
  (void)isFirst;
  (void)isLast;
  const int isWritten = size == 0 || fwrite(data, (size_t)size, 1, file) == 1;
  return isWritten ? QX_OK : QX_ERR_CALLBACK_FAILED;
}

static int isNative(QX_TRANSFER_SYNTAX syntax) { return syntax <= DEFLATED_EXPLICIT_LITTLE_ENDIAN; }

static int32_t readDicomFile(int32_t application, const char* name) {
  int32_t id;
  FILE* file = openOrExit(name, "rb");
  CHECK(QX_Create_Empty_File(&id, name));
  CHECK(QX_Open_File(application, id, file, readBlock));
  fclose(file);
  return id;
}

static void writeDicomFile(int32_t id, const char* name) {
  FILE* file = openOrExit(name, "wb");
  CHECK(QX_Write_File(id, 0, file, writeBlock));
  if (fclose(file) == 0) return;
  perror(name);
  exit(EXIT_FAILURE);
}

/* Within one syntax the frames are copied as they are, and no codec is needed. */
static int32_t convert(int32_t source, QX_TRANSFER_SYNTAX to) {
  QX_TRANSFER_SYNTAX from;
  CompressionFn compressor = NULL;
  int32_t copy;
  CHECK(QX_Get_Message_Transfer_Syntax(source, &from));
  if (from != to && !isNative(from)) {
    CHECK(QX_Register_Compression_Callbacks(
        source, NULL, from == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor));
  }
  if (from != to && !isNative(to)) {
    compressor = to == RLE ? QX_RLE_Compressor : QX_Standard_Compressor;
  }
  CHECK(QX_Duplicate_Message(source, &copy, to, compressor, NULL));
  return copy;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "Usage: convert IN OUT TRANSFER_SYNTAX_UID\n");
    return 2;
  }
  int32_t application;
  QX_TRANSFER_SYNTAX syntax;
  CHECK(QX_Library_Initialization(NULL, NULL, NULL));
  CHECK(QX_Register_Application(&application, "CONVERT"));
  CHECK(QX_Get_Enum_From_Transfer_Syntax(argv[3], &syntax));
  /* Let the attributes follow the pixels: a new colour space, and the marks of lossy compression.
   */
  CHECK(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 1));

  int32_t source = readDicomFile(application, argv[1]);
  int32_t copy = convert(source, syntax);
  writeDicomFile(copy, argv[2]);

  CHECK(QX_Free_File(&copy));
  CHECK(QX_Free_File(&source));
  CHECK(QX_Library_Release());
  return EXIT_SUCCESS;
}

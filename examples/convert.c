/* Changes the transfer syntax of a DICOM file. stdio_files.h has the read and write functions that
 * every application needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: convert IN OUT TRANSFER_SYNTAX_UID\n"
    "Writes IN to OUT in the transfer syntax, compressing or decompressing the pixels:\n"
    "    convert in.dcm out.dcm 1.2.840.10008.1.2.4.70\n"
    "A copy that is made lossy gets a new SOP Instance UID. The tool starts on the halvo.ini of\n"
    "its installation, or on the one that the environment variable HALVO_INI names. A log file\n"
    "that the start-up file names from the working folder is not written: what the log tells of\n"
    "a failure is said on standard error.\n";

enum { kUidSize = 65 };

/* Ends the program after a failure, saying what went wrong with what. */
static void check(QXStatus status, const char* what, const char* wrong) {
  if (status == QX_OK) return;
  tellFailure(what, wrong, status);
  exit(EXIT_FAILURE);
}

static int isNative(QX_TRANSFER_SYNTAX syntax) { return syntax <= DEFLATED_EXPLICIT_LITTLE_ENDIAN; }

/* The syntaxes in which a compressor may drop information. */
static int mayBeLossy(QX_TRANSFER_SYNTAX syntax) {
  return syntax == JPEG_BASELINE || syntax == JPEG_EXTENDED_2_4 || syntax == JPEG_LS_LOSSY ||
         syntax == JPEG_2000;
}

/* 128 random bits, from the system where it has a source of them. */
static void randomBits(uint32_t bits[4]) {
  FILE* source = fopen("/dev/urandom", "rb");
  const int isRead = source && fread(bits, sizeof *bits, 4, source) == 4;
  if (source) fclose(source);
  if (isRead) return;
  srand((unsigned)time(NULL) ^ (unsigned)clock());
  for (int i = 0; i < 4; ++i) bits[i] = ((uint32_t)rand() << 16) ^ (uint32_t)rand();
}

/* A UID made of a random number below 2.25 (PS3.5 B.2): its 128 bits as a decimal number. */
static void newUid(char uid[kUidSize]) {
  uint32_t bits[4];
  char digits[40];
  int count = 0;
  randomBits(bits);
  int isZero;
  do {
    uint64_t remainder = 0;
    isZero = 1;
    for (int i = 0; i < 4; ++i) {
      const uint64_t part = (remainder << 32) | bits[i];
      bits[i] = (uint32_t)(part / 10);
      remainder = part % 10;
      if (bits[i] != 0) isZero = 0;
    }
    digits[count++] = (char)('0' + remainder);
  } while (!isZero);
  strcpy(uid, "2.25.");
  for (int i = 0; i < count; ++i) uid[5 + i] = digits[count - 1 - i];
  uid[5 + count] = '\0';
}

static int32_t readDicomFile(int32_t application, const char* name) {
  int32_t id;
  int error = 0;
  check(QX_Create_Empty_File(&id, name), name, "no file object can be made for it");
  const QXStatus status = readFile(application, id, &error);
  if (status != QX_OK) {
    tellReadFailure(name, status, error);
    exit(EXIT_FAILURE);
  }
  return id;
}

static void writeDicomFile(int32_t id, const char* name) {
  int error = 0;
  check(QX_Reset_Filename(id, name), name, "cannot be named as the copy");
  const QXStatus status = writeFile(id, &error);
  if (status == QX_ERR_CALLBACK_FAILED && error != 0) {
    fprintf(stderr, "%s: %s\n", name, strerror(error));
    exit(EXIT_FAILURE);
  }
  check(status, name, "cannot be written");
}

static int isMarkedLossy(int32_t id) {
  char mark[3];
  return QX_Get_Value_To_String(id, QX_ATT_LOSSY_IMAGE_COMPRESSION, sizeof mark, mark) == QX_OK &&
         strcmp(mark, "01") == 0;
}

/* The attributes that the codecs look at, in words, for a message: "Photometric Interpretation
 * RGB, 3 samples per pixel, 16 bits allocated". */
static void imageFacts(int32_t image, char* facts, size_t size) {
  char photometric[20] = "none";
  uint16_t samples = 0, allocated = 0;
  QX_Get_Value_To_String(image, QX_ATT_PHOTOMETRIC_INTERPRETATION, sizeof photometric, photometric);
  const int hasSamples =
      QX_Get_Value_To_UShortInt(image, QX_ATT_SAMPLES_PER_PIXEL, &samples) == QX_OK;
  const int hasBits = QX_Get_Value_To_UShortInt(image, QX_ATT_BITS_ALLOCATED, &allocated) == QX_OK;
  int written = snprintf(facts, size, "Photometric Interpretation %s", photometric);
  if (hasSamples && written > 0 && (size_t)written < size)
    written += snprintf(facts + written, size - (size_t)written, ", %u sample%s per pixel",
                        (unsigned)samples, samples == 1 ? "" : "s");
  if (hasBits && written > 0 && (size_t)written < size)
    snprintf(facts + written, size - (size_t)written, ", %u bit%s allocated", (unsigned)allocated,
             allocated == 1 ? "" : "s");
}

/* Says why the pixels could not be copied: the headline names what failed, decompressing the file
 * or writing it in the syntax asked for, and the reason that the codec gave; then the image's
 * attributes that the codecs look at, and the status. */
static void tellCodecFailure(int32_t source, const char* name, QX_TRANSFER_SYNTAX from,
                             const char* toUid, QXStatus status) {
  char fromUid[kUidSize] = "";
  char facts[160];
  const int isDecompressing = strstr(toolReasonFunction, "Decompressor") != NULL;
  if (isDecompressing && QX_Get_Transfer_Syntax_From_Enum(from, fromUid, sizeof fromUid) != QX_OK)
    snprintf(fromUid, sizeof fromUid, "its transfer syntax");
  if (isDecompressing)
    fprintf(stderr, "%s: cannot be decompressed from %s: ", name, fromUid);
  else
    fprintf(stderr, "%s: cannot be written in %s: ", name, toUid);
  fprintf(stderr, "%s\n", toolReasonText[0] != '\0' ? toolReasonText : QX_Error_Message(status));
  imageFacts(source, facts, sizeof facts);
  fprintf(stderr, "  the image has %s\n", facts);
  fprintf(stderr, "  %s (%d)%s%s\n", QX_Error_Message(status), (int)status,
          toolReasonFunction[0] != '\0' ? ", said by " : "", toolReasonFunction);
}

/* Within one syntax the frames are copied as they are; the codecs are given all the same, since
 * the icons of an image, which may be compressed as it is, are copied native. */
static int32_t convert(int32_t source, const char* name, QX_TRANSFER_SYNTAX to, const char* toUid) {
  QX_TRANSFER_SYNTAX from;
  CompressionFn compressor = NULL;
  int32_t copy = -1;
  check(QX_Get_Message_Transfer_Syntax(source, &from), name, "has no transfer syntax");
  if (!isNative(from)) {
    check(QX_Register_Compression_Callbacks(
              source, NULL, from == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor),
          name, "cannot be given a decompressor");
  }
  if (!isNative(to)) {
    compressor = to == RLE ? QX_RLE_Compressor : QX_Standard_Compressor;
  }
  listenToLog();
  const QXStatus status = QX_Duplicate_Message(source, &copy, to, compressor, NULL);
  if (status != QX_OK) {
    /* The copy may have been made before the failure. */
    if (copy != -1) QX_Free_File(&copy);
    tellCodecFailure(source, name, from, toUid, status);
    exit(EXIT_FAILURE);
  }
  /* Pixels that have lost information are another instance (PS3.3 C.7.6.1.1.5), and must not
   * pass for the original. */
  if (from != to && mayBeLossy(to) && isMarkedLossy(copy)) {
    char uid[kUidSize];
    newUid(uid);
    QXStatus set = QX_Set_Value_From_String(copy, QX_ATT_SOP_INSTANCE_UID, uid);
    if (set == QX_OK)
      set = QX_Set_Value_From_String(copy, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID, uid);
    check(set, name, "the lossy copy cannot be given a new SOP Instance UID");
    printf("The copy is lossy, and its new SOP Instance UID is %s\n", uid);
  }
  return copy;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 3, 3, kUsage);
  if (end >= 0) return end;
  int32_t application;
  QX_TRANSFER_SYNTAX syntax;
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  check(QX_Register_Application(&application, "CONVERT"), "CONVERT",
        "the application cannot be registered");
  if (QX_Get_Enum_From_Transfer_Syntax(argv[3], &syntax) != QX_OK) {
    tellUnknownSyntax(NULL, argv[3], QX_OK);
    return EXIT_FAILURE;
  }
  listenToLog();
  /* Let the attributes follow the pixels: a new colour space, and the marks of lossy compression.
   */
  check(QX_Set_Bool_Config_Value(UPDATE_GROUP_0028_ON_DUPLICATE, 1),
        "UPDATE_GROUP_0028_ON_DUPLICATE", "cannot be switched on");

  int32_t source = readDicomFile(application, argv[1]);
  int32_t copy = convert(source, argv[1], syntax, argv[3]);
  writeDicomFile(copy, argv[2]);

  QX_Free_File(&copy);
  QX_Free_File(&source);
  QX_Library_Release();
  return EXIT_SUCCESS;
}

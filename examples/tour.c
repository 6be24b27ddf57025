/* A tour of the Quexon Toolkit: each step shows one thing and prints a line.
 * The environment variable HALVO_INI names the start-up file; ./run demo sets it. */
#include <pthread.h>
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stdio_files.h"
#include "tool.h"

/* toolName() cuts the tool's name out of this text, the word after "Usage: ", so the message on an
   unknown option says "tour". The text has to keep that beginning. */
static const char kUsage[] =
    "Usage: tour\n"
    "Shows the main calls of the library at work, one line a step, and leaves its files in the\n"
    "working directory. The environment variable HALVO_INI names the start-up file.\n";

/* Ends the tour when a call fails. */
#define CHECK(call) check(call, #call)

/* CHECK() passes the source text of the call as `call`, so a failure names the expression itself,
   a whole ?: included. exit() ends the process from whichever thread gets here, the acceptor's
   too, and nothing is freed or released on that way out. */
static void check(QXStatus status, const char* call) {
  if (status == QX_OK) return;
  fprintf(stderr, "%s: %s (%d)\n", call, QX_Error_Message(status), (int)status);
  exit(EXIT_FAILURE);
}

static void showVersion(void) {
  char version[16];
  CHECK(QX_Get_Version_String(sizeof version, version));
  printf("%s %s is initialized\n", QX_PRODUCT_NAME, version);
}

static void lookUpTag(void) {
  /* The printed (0010,0010) is typed by hand and does not follow from QX_ATT_PATIENT_NAME: another
     tag here needs another text below. */
  char name[128];
  char keyword[128];
  CHECK(QX_Get_Tag_Info(QX_ATT_PATIENT_NAME, name, sizeof name));
  CHECK(QX_Get_Tag_Keyword(QX_ATT_PATIENT_NAME, keyword, sizeof keyword));
  printf("(0010,0010) is \"%s\", keyword %s\n", name, keyword);
}

static void lookUpService(void) {
  /* A DICOM UID has at most 64 characters, and one more byte holds the terminator. */
  char uid[65];
  CHECK(QX_Get_UID_From_Quexon_Service("STANDARD_CT", uid, sizeof uid));
  printf("The service STANDARD_CT is SOP class %s\n", uid);
}

/* The number returned serves reading the file back and both ends of the association; main()
   releases it after the last of them. */
static int32_t registerApplication(void) {
  int32_t application;
  CHECK(QX_Register_Application(&application, "QUEXON_TOUR"));
  printf("QUEXON_TOUR is registered as application %d\n", (int)application);
  return application;
}

/* These size the pixel arrays of setPixels() and readImageBack() alike: 64 * 64 values of 2 bytes,
   8192 bytes each. Being signed constants, they also give the negative start of the loops in
   setPixels(). */
enum { kRows = 64, kColumns = 64 };

/* A file of a file set is named as its directory records reference it (PS3.10 8.5). */
static const char kImageFile[] = "IMAGE";

/* One attribute of the image as text; buildImage() sets an empty value where the text is NULL. */
typedef struct {
  uint32_t tag;
  const char* text; /* NULL where the value is unknown, as Type 2 attributes may be. */
} TextValue;

/* A tag that stands twice in a row gets a further value. */
static const TextValue kImageValues[] = {
    {QX_ATT_IMAGE_TYPE, "ORIGINAL"},
    {QX_ATT_IMAGE_TYPE, "PRIMARY"},
    {QX_ATT_IMAGE_TYPE, "AXIAL"},
    {QX_ATT_SOP_CLASS_UID, "1.2.840.10008.5.1.4.1.1.2"},
    {QX_ATT_SOP_INSTANCE_UID, "2.25.1001.1.1.1"},
    {QX_ATT_STUDY_DATE, "20240131"},
    {QX_ATT_STUDY_TIME, "093000"},
    {QX_ATT_ACCESSION_NUMBER, NULL},
    {QX_ATT_MODALITY, "CT"},
    {QX_ATT_MANUFACTURER, "Quexon"},
    {QX_ATT_REFERRING_PHYSICIAN_NAME, NULL},
    {QX_ATT_STUDY_DESCRIPTION, "Tour"},
    {QX_ATT_PATIENT_NAME, "Doe^Jane"},
    {QX_ATT_PATIENT_ID, "TOUR-1"},
    {QX_ATT_PATIENT_BIRTH_DATE, NULL},
    {QX_ATT_PATIENT_SEX, "F"},
    {QX_ATT_BODY_PART_EXAMINED, "HEAD"},
    {QX_ATT_SLICE_THICKNESS, "2.5"},
    {QX_ATT_KVP, "120"},
    {QX_ATT_PATIENT_POSITION, "HFS"},
    {QX_ATT_STUDY_INSTANCE_UID, "2.25.1001.1"},
    {QX_ATT_SERIES_INSTANCE_UID, "2.25.1001.1.1"},
    {QX_ATT_STUDY_ID, "1"},
    {QX_ATT_SERIES_NUMBER, "1"},
    {QX_ATT_ACQUISITION_NUMBER, NULL},
    {QX_ATT_INSTANCE_NUMBER, "1"},
    {QX_ATT_FRAME_OF_REFERENCE_UID, "2.25.1001.2"},
    {QX_ATT_POSITION_REFERENCE_INDICATOR, NULL},
    {QX_ATT_SAMPLES_PER_PIXEL, "1"},
    {QX_ATT_PHOTOMETRIC_INTERPRETATION, "MONOCHROME2"},
    {QX_ATT_BITS_ALLOCATED, "16"},
    {QX_ATT_BITS_STORED, "12"},
    {QX_ATT_HIGH_BIT, "11"},
    {QX_ATT_PIXEL_REPRESENTATION, "0"},
    {QX_ATT_RESCALE_INTERCEPT, "-1024"},
    {QX_ATT_RESCALE_SLOPE, "1"},
};

/* Each number is added as a further value, so the tag should hold none before the call. `count`
   must match the array, whose length is lost in the pointer. */
static void setNumbers(int32_t image, uint32_t tag, int count, const double* numbers) {
  for (int i = 0; i < count; ++i) CHECK(QX_Set_Next_Value_From_Double(image, tag, numbers[i]));
}

/* A disc of water in air. */
static void setPixels(int32_t image) {
  /* Static, to keep 8192 bytes off the stack; the loops write every pixel anew on each call. */
  static uint16_t pixels[kRows][kColumns];
  /* y runs from -32 to 31, and adding 32 gives the row index 0 to 63; x does the same for columns.
     The origin so falls on pixel [32][32]. */
  for (int y = -kRows / 2; y < kRows / 2; ++y) {
    for (int x = -kColumns / 2; x < kColumns / 2; ++x) {
      /* The limit is 64 * 64 / 8 = 512, a radius of about 22.6 pixels: x = 22 on the middle row
         gives 484 and is water, x = 23 gives 529 and is air. With the table's slope 1 and
         intercept -1024, the stored 1024 becomes 0 HU and 24 becomes -1000 HU. Both fit into the
         12 bits stored. */
      pixels[y + kRows / 2][x + kColumns / 2] = x * x + y * y < kRows * kRows / 8 ? 1024 : 24;
    }
  }
  CHECK(QX_Set_Value_From_Int(image, QX_ATT_ROWS, kRows));
  CHECK(QX_Set_Value_From_Int(image, QX_ATT_COLUMNS, kColumns));
  /* The size is in bytes, and has to equal rows * columns * 2 for the one sample of 16 bits that
     the table declares. */
  CHECK(QX_Set_Value_From_Buffer(image, QX_ATT_PIXEL_DATA, pixels, sizeof pixels));
}

/* Opens a code item and puts it into a sequence, with which it will be freed. */
static void addCode(int32_t parent, uint32_t sequence, const char* value, const char* meaning) {
  /* The scheme is fixed to DCM, so `value` must be a code that DICOM itself defines. */
  int32_t code;
  CHECK(QX_Open_Item(&code, "CODE_SEQUENCE_MACRO"));
  CHECK(QX_Set_Value_From_String(code, QX_ATT_CODE_VALUE, value));
  CHECK(QX_Set_Value_From_String(code, QX_ATT_CODING_SCHEME_DESIGNATOR, "DCM"));
  CHECK(QX_Set_Value_From_String(code, QX_ATT_CODE_MEANING, meaning));
  /* The item goes in by its handle, as a next value: a second call for the same sequence adds an
     item beside the first. */
  CHECK(QX_Set_Next_Value_From_Int(parent, sequence, code));
}

/* Fills the message from the table, then adds what is not plain text: numbers, pixels, a nested
   sequence and a private block. The caller owns the message returned, and main() frees it. */
static int32_t buildImage(void) {
  int32_t image;
  CHECK(QX_Open_Message(&image, "STANDARD_CT", C_STORE_RQ));
  for (size_t i = 0; i < sizeof kImageValues / sizeof *kImageValues; ++i) {
    const TextValue* value = &kImageValues[i];
    /* The table's order matters for repeated tags: its three rows of QX_ATT_IMAGE_TYPE become
       ORIGINAL\PRIMARY\AXIAL. */
    CHECK(value->text ? QX_Set_Next_Value_From_String(image, value->tag, value->text)
                      : QX_Set_Value_To_NULL(image, value->tag));
  }
  /* Position and spacing belong together: 64 pixels of 4 mm span 256 mm, so starting at -128 puts
     pixel 32, the middle of the disc, at -128 + 32 * 4 = 0. The orientation is that of an axial
     slice, with rows along x and columns along y. */
  setNumbers(image, QX_ATT_IMAGE_POSITION_PATIENT, 3, (const double[]){-128, -128, 0});
  setNumbers(image, QX_ATT_IMAGE_ORIENTATION_PATIENT, 6, (const double[]){1, 0, 0, 0, 1, 0});
  setNumbers(image, QX_ATT_PIXEL_SPACING, 2, (const double[]){4, 4});
  setPixels(image);

  int32_t reference;
  CHECK(QX_Open_Empty_Item(&reference));
  CHECK(QX_Set_Value_From_String(reference, QX_ATT_REFERENCED_SOP_CLASS_UID,
                                 "1.2.840.10008.5.1.4.1.1.2"));
  CHECK(QX_Set_Value_From_String(reference, QX_ATT_REFERENCED_SOP_INSTANCE_UID, "2.25.1001.1.2.1"));
  /* The code item sits in the reference, which in turn goes into the image, two levels of nesting.
     Once in its sequence the reference belongs to the image, so it is not freed here. */
  addCode(reference, QX_ATT_PURPOSE_OF_REFERENCE_CODE_SEQUENCE, "121311", "Localizer");
  CHECK(QX_Set_Value_From_Int(image, QX_ATT_REFERENCED_IMAGE_SEQUENCE, reference));

  /* The block is reserved under its creator's name first, as the attribute is addressed through
     that name, the group and the element's last byte. Private groups are odd, hence 0x0009. */
  CHECK(QX_Add_Private_Block(image, "QUEXON TOUR", 0x0009));
  CHECK(QX_Add_Private_Attribute(image, "QUEXON TOUR", 0x0009, 0x01, QX_VR_LO));
  CHECK(QX_Set_pValue_From_String(image, "QUEXON TOUR", 0x0009, 0x01, "A private note"));

  QX_List_Message(image, "image.txt");
  printf("A CT image with a nested sequence and a private block is listed in image.txt\n");
  return image;
}

static void validateImage(int32_t image) {
  ValErrObj* finding;
  /* A pass is QX_VALIDATES, not QX_OK, so CHECK() is not used; any other answer ends the tour
     before the image is written or sent. */
  if (QX_Validate_Message(image, &finding, QX_VALIDATE_ERRORS) != QX_VALIDATES) {
    fprintf(stderr, "The image does not validate\n");
    if (finding)
      fprintf(stderr, "%08X: %s\n", (unsigned)finding->tag, QX_Error_Message(finding->status));
    exit(EXIT_FAILURE);
  }
  printf("The image validates against the CT Image IOD\n");
}

/* Adds a record below a parent, with the keys that it takes from the image. */
static int32_t addRecord(int32_t parent, const char* type, int32_t image, const uint32_t* keys) {
  /* `keys` has no count and ends with a 0 tag. The record returned can be the parent of the next
     call, which is how the tree below is built. */
  int32_t record;
  CHECK(QX_DDH_Add_Record(parent, type, &record));
  CHECK(QX_DDH_Copy_Values(image, record, keys));
  return record;
}

/* The directory of a file set that holds the image: patient, study, series and image records. */
static void putIntoDirectory(int32_t image) {
  static const uint32_t kPatientKeys[] = {QX_ATT_PATIENT_NAME, QX_ATT_PATIENT_ID, 0};
  static const uint32_t kStudyKeys[] = {QX_ATT_STUDY_DATE,
                                        QX_ATT_STUDY_TIME,
                                        QX_ATT_STUDY_DESCRIPTION,
                                        QX_ATT_STUDY_INSTANCE_UID,
                                        QX_ATT_STUDY_ID,
                                        QX_ATT_ACCESSION_NUMBER,
                                        0};
  static const uint32_t kSeriesKeys[] = {QX_ATT_MODALITY, QX_ATT_SERIES_INSTANCE_UID,
                                         QX_ATT_SERIES_NUMBER, 0};
  static const uint32_t kImageKeys[] = {QX_ATT_INSTANCE_NUMBER, 0};
  int32_t directory;
  char uid[65];
  CHECK(QX_DDH_Create("DICOMDIR", "QUEXON_TOUR", image, &directory));
  /* Each record is the parent of the next: directory, patient, study, series, image. Only the last
     one points to the file. */
  const int32_t patient = addRecord(directory, "PATIENT", image, kPatientKeys);
  const int32_t study = addRecord(patient, "STUDY", image, kStudyKeys);
  const int32_t series = addRecord(study, "SERIES", image, kSeriesKeys);
  const int32_t record = addRecord(series, "IMAGE", image, kImageKeys);
  CHECK(QX_Set_Value_From_String(record, QX_ATT_REFERENCED_FILE_ID, kImageFile));
  /* The record holds the two UIDs under other tags than the image does, so they go through `uid`
     instead of a key list. */
  CHECK(QX_Get_Value_To_String(image, QX_ATT_SOP_CLASS_UID, sizeof uid, uid));
  CHECK(QX_Set_Value_From_String(record, QX_ATT_REFERENCED_SOP_CLASS_UID_IN_FILE, uid));
  CHECK(QX_Get_Value_To_String(image, QX_ATT_SOP_INSTANCE_UID, sizeof uid, uid));
  CHECK(QX_Set_Value_From_String(record, QX_ATT_REFERENCED_SOP_INSTANCE_UID_IN_FILE, uid));
  /* Explicit VR Little Endian, the syntax that writeImage() sets before it writes; the two must
     change together. */
  CHECK(QX_Set_Value_From_String(record, QX_ATT_REFERENCED_TRANSFER_SYNTAX_UID_IN_FILE,
                                 "1.2.840.10008.1.2.1"));
  CHECK(QX_DDH_Update(directory));
  CHECK(QX_Free_File(&directory));
  printf("DICOMDIR lists %s under its patient, study and series\n", kImageFile);
}

/* The copy keeps its decompressor, which the next duplication uses. */
static void compressImage(int32_t image) {
  int32_t compressed;
  int32_t restored;
  uint32_t before;
  uint32_t after;
  /* The compressor works in this call; the decompressor is only handed over here for the copy,
     which is why the next call can pass NULL for both. */
  CHECK(QX_Duplicate_Message(image, &compressed, JPEG_LOSSLESS_HIER_14, QX_Standard_Compressor,
                             QX_Standard_Decompressor));
  CHECK(QX_Duplicate_Message(compressed, &restored, EXPLICIT_LITTLE_ENDIAN, NULL, NULL));
  /* The uncompressed length is taken from the restored copy, so the figure comes from a full round
     through JPEG. */
  CHECK(QX_Get_Value_Length(restored, QX_ATT_PIXEL_DATA, 1, &before));
  CHECK(QX_Get_Value_Length(compressed, QX_ATT_PIXEL_DATA, 1, &after));
  printf("Lossless JPEG holds its %u bytes of pixels in %u\n", (unsigned)before, (unsigned)after);
  CHECK(QX_Free_Message(&restored));
  CHECK(QX_Free_Message(&compressed));
}

/* The message becomes a file object for as long as it is written. */
static void writeImage(int32_t image) {
  /* The file object takes the name that the directory record and readImageBack() use as well. */
  CHECK(QX_Message_To_File(image, kImageFile));
  CHECK(QX_Set_Message_Transfer_Syntax(image, EXPLICIT_LITTLE_ENDIAN));
  CHECK(writeFile(image, NULL));
  /* Without this step the later calls would get a file object, while sendOverLoopback() sends the
     image as a message and main() frees it as one. */
  CHECK(QX_File_To_Message(image));
}

/* Needs the file that writeImage() left in the working directory, and compares it with the image
   still in memory. */
static void readImageBack(int32_t application, int32_t image) {
  int32_t file;
  CHECK(QX_Create_Empty_File(&file, kImageFile));
  CHECK(readFile(application, file, NULL));

  static uint16_t sent[kRows][kColumns];
  static uint16_t found[kRows][kColumns];
  uint32_t length;
  CHECK(QX_Get_Value_To_Buffer(image, QX_ATT_PIXEL_DATA, sizeof sent, sent, &length));
  CHECK(QX_Get_Value_To_Buffer(file, QX_ATT_PIXEL_DATA, sizeof found, found, &length));
  /* The comparison is turned into a status so that CHECK() can end the tour on a difference. */
  CHECK(memcmp(sent, found, sizeof sent) == 0 ? QX_OK : QX_ERR_INVALID_VALUE);

  char name[65];
  CHECK(QX_Get_Value_To_String(file, QX_ATT_PATIENT_NAME, sizeof name, name));
  /* `length` held the size of the pixels until here, and now takes that of the whole file. */
  CHECK(QX_Get_File_Length(file, &length));
  printf("%s has %u bytes, and gives back the pixels of %s\n", kImageFile, (unsigned)length, name);
  CHECK(QX_Free_File(&file));
}

enum { kTimeout = 30 }; /* seconds */

/* Reads the next message, which must be of that command. */
static int32_t readMessage(int32_t association, uint16_t expected, char** service) {
  int32_t message;
  uint16_t command;
  CHECK(QX_Read_Message(association, kTimeout, &message, service, &command));
  CHECK(command == expected ? QX_OK : QX_ERR_PEER_MESSAGE);
  return message;
}

/* What the acceptor's thread is given. It lives on the stack of sendOverLoopback(), which joins
   the thread before it returns. */
typedef struct {
  int32_t application;
  int32_t port;
} Acceptor;

/* The storage server's side: it accepts one association, answers the C-STORE and waits for the
 * release. */
static void* acceptImage(void* argument) {
  const Acceptor* acceptor = argument;
  int32_t association;
  CHECK(QX_Wait_For_Association_On_Port("STORAGE_SERVICES", kTimeout, acceptor->application,
                                        acceptor->port, &association));
  CHECK(QX_Accept_Association(association));
  char* service;
  int32_t image = readMessage(association, C_STORE_RQ, &service);
  char patient[65];
  CHECK(QX_Get_Value_To_String(image, QX_ATT_PATIENT_NAME, sizeof patient, patient));
  printf("The acceptor on port %d receives a %s image of %s\n", (int)acceptor->port, service,
         patient);
  int32_t response;
  /* The response is opened for the service that came with the request, so that it answers the same
     SOP class. */
  CHECK(QX_Open_Message(&response, service, C_STORE_RSP));
  CHECK(QX_Send_Response_Message(association, 0, response));
  CHECK(QX_Free_Message(&response));
  CHECK(QX_Free_Message(&image));
  int32_t none;
  uint16_t command;
  /* Here the closed association is the good end, so the status is kept and turned into QX_OK; a
     timeout or an abort goes to CHECK() as it is. */
  const QXStatus end = QX_Read_Message(association, kTimeout, &none, &service, &command);
  CHECK(end == QX_ERR_ASSOCIATION_CLOSED ? QX_OK : end);
  return NULL;
}

/* A port on which the library can listen: the wait finds no connection, but opens the port. */
static int32_t openFreePort(void) {
  for (int32_t port = 21112; port < 21112 + 1000; ++port) {
    QXSocket none;
    /* With a timeout of 0 the wait returns at once. QX_ERR_TIMED_OUT means that the port was
       opened and nobody called; any other answer, as for a port in use, moves on to the next, up
       to 22111. The port found stays open until sendOverLoopback() closes it. */
    if (QX_Wait_For_Connection_On_Address(0, port, "127.0.0.1", &none) == QX_ERR_TIMED_OUT) {
      return port;
    }
  }
  /* A constant failure, which makes check() end the program; the return after it only completes
     the function. */
  CHECK(QX_ERR_PORT_NUMBER);
  return -1;
}

/* The storage client's side, on the main thread, against an acceptor on a thread of its own. */
static void sendOverLoopback(int32_t application, int32_t image) {
  Acceptor acceptor = {application, openFreePort()};
  pthread_t thread;
  /* pthread_create() answers 0 or an error number, not a QXStatus, hence the translation. */
  CHECK(pthread_create(&thread, NULL, acceptImage, &acceptor) == 0 ? QX_OK : QX_ERR_SYSTEM);
  int32_t association;
  CHECK(QX_Open_Association(application, &association, "QUEXON_TOUR", &acceptor.port, "127.0.0.1",
                            "STORAGE_SERVICES"));
  /* The request names the instance that it stores (PS3.7 9.3.1.1). */
  char uid[65];
  CHECK(QX_Get_Value_To_String(image, QX_ATT_SOP_INSTANCE_UID, sizeof uid, uid));
  /* This changes the caller's image, which keeps the added attribute afterwards. */
  CHECK(QX_Set_Value_From_String(image, QX_ATT_AFFECTED_SOP_INSTANCE_UID, uid));
  CHECK(QX_Send_Request_Message(association, image));
  char* service;
  int32_t response = readMessage(association, C_STORE_RSP, &service);
  uint32_t status;
  CHECK(QX_Get_Value_To_UInt(response, QX_ATT_STATUS, &status));
  CHECK(QX_Free_Message(&response));
  /* Closing must come before the join: it ends the acceptor's last read. Joined first, the thread
     would wait out its 30 seconds and end the tour with a timeout. */
  CHECK(QX_Close_Association(&association));
  pthread_join(thread, NULL);
  printf("The image was sent over loopback with C-STORE, which answered status %u\n",
         (unsigned)status);
  /* Only after the join, when the acceptor no longer uses the port. */
  CHECK(QX_Close_Listen_Port_On_Address(acceptor.port, "127.0.0.1"));
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 0, 0, kUsage);
  /* Decided before the library starts, so --help works without a start-up file. The answer is the
     exit code, 0 or 2; -1 goes on. */
  if (end >= 0) return end;
  /* startLibrary() has already printed the reason and released the library. */
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  showVersion();
  lookUpTag();
  lookUpService();
  int32_t application = registerApplication();
  int32_t image = buildImage();
  validateImage(image);
  /* Writing comes first of the steps that use the file: the next one reads it, and the directory
     refers to it. */
  writeImage(image);
  readImageBack(application, image);
  putIntoDirectory(image);
  compressImage(image);
  sendOverLoopback(application, image);

  /* Released in the reverse order of creation: the message, the application, and the library last,
     as the other two calls need it. */
  CHECK(QX_Free_Message(&image));
  CHECK(QX_Release_Application(&application));
  CHECK(QX_Library_Release());
  printf("The library is released\n");
  return EXIT_SUCCESS;
}

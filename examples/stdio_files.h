/* Reading and writing DICOM files with stdio. The library opens no file itself: it calls functions
 * like these for one block after another. Copy them, or write your own for any other storage. */
#ifndef STDIO_FILES_H
#define STDIO_FILES_H

#include <errno.h>
#include <limits.h>
#include <quexon.h>
#include <stdio.h>
#include <string.h>

typedef struct {
  FILE* stream;
  int error;             /* errno of a failure to open or read, for the message */
  char block[32 * 1024]; /* An even size. The library uses it until it asks for the next one. */
} FileReader;

static inline QXStatus QX_CALL readBlock(const char* fileName, void* userInfo, int32_t* size,
                                         void** data, int isFirst, int* isLast) {
  FileReader* reader = (FileReader*)userInfo;
  if (isFirst) reader->stream = fopen(fileName, "rb");
  if (!reader->stream) {
    reader->error = errno;
    return QX_ERR_CALLBACK_FAILED;
  }
  *size = (int32_t)fread(reader->block, 1, sizeof reader->block, reader->stream);
  *data = reader->block;
  *isLast = feof(reader->stream);
  if (!ferror(reader->stream)) return QX_OK;
  reader->error = errno;
  return QX_ERR_CALLBACK_FAILED;
}

/* The reader for one reading; it closes what the reading opened, since a reading that fails does
 * not ask for the last block. */
static inline void openReader(FileReader* reader) {
  reader->stream = NULL;
  reader->error = 0;
}
static inline void closeReader(FileReader* reader) {
  if (reader->stream) fclose(reader->stream);
  reader->stream = NULL;
}

/* Fills a file object from the file whose name it has. When the file cannot be opened or read, the
 * status is QX_ERR_CALLBACK_FAILED and *error, if given, the system's errno. */
static inline QXStatus readFile(int32_t application, int32_t file, int* error) {
  FileReader reader;
  openReader(&reader);
  const QXStatus status = QX_Open_File(application, file, &reader, readBlock);
  closeReader(&reader);
  if (error) *error = reader.error;
  return status;
}

typedef struct {
  FILE* stream;
  int error; /* errno of a failure to open, write or close */
} FileWriter;

static inline QXStatus QX_CALL writeBlock(const char* fileName, void* userInfo, int32_t size,
                                          const void* data, int isFirst, int isLast) {
  FileWriter* writer = (FileWriter*)userInfo;
  (void)isLast;
  if (isFirst) writer->stream = fopen(fileName, "wb");
  if (writer->stream && fwrite(data, 1, (size_t)size, writer->stream) == (size_t)size) return QX_OK;
  writer->error = errno;
  return QX_ERR_CALLBACK_FAILED;
}

/* Writes a file object to the file whose name it has; a failure of the system is told as for
 * readFile. */
static inline QXStatus writeFile(int32_t file, int* error) {
  FileWriter writer = {NULL, 0};
  QXStatus status = QX_Write_File(file, 0, &writer, writeBlock);
  /* A full disk may show only now. */
  if (writer.stream && fclose(writer.stream) != 0 && status == QX_OK) {
    writer.error = errno;
    status = QX_ERR_CALLBACK_FAILED;
  }
  if (error) *error = writer.error;
  return status;
}

/* Moves a stream to an offset that the library gives, which may lie beyond 2 GiB, where a long of
 * 32 bits ends: Windows keeps a long to 32 bits, and so may a POSIX system. The header stays
 * strict C99: fseeko is used only where the system declares it, else fseek in steps that fit a
 * long. Answers 0 when it moved. */
static inline int seekFile(FILE* stream, uint32_t offset) {
#if defined(_WIN32)
  return _fseeki64(stream, (__int64)offset, SEEK_SET);
#elif defined(_POSIX_C_SOURCE) && _POSIX_C_SOURCE >= 200112L
  return fseeko(stream, (off_t)offset, SEEK_SET);
#else
  if (fseek(stream, 0, SEEK_SET) != 0) return -1;
  while (offset > 0) {
    const long step = offset > (uint32_t)LONG_MAX ? LONG_MAX : (long)offset;
    if (fseek(stream, step, SEEK_CUR) != 0) return -1;
    offset -= (uint32_t)step;
  }
  return 0;
#endif
}

/* The value callback of a file that is read with bulk values left in the file (readFileUpTo below,
 * or QX_Open_File_Bypass_OBOW): the library tells it the length and offset of each value that it
 * passes over, and later
 * asks it for the bytes from an offset on, such as those of one frame, which it reads with a seek.
 * So a frame of a large file costs the time and memory of that frame. It answers only those
 * requests: register it for the attributes that are read that way, such as Pixel Data. */
enum { kValueReaderValues = 8, kValueReaderFirstBlock = 4096 };
typedef struct {
  FILE* stream;
  int error; /* errno of a failure to seek or read */
  struct {
    int32_t message;
    uint32_t tag, length;
  } values[kValueReaderValues]; /* the lengths that the library told, of a message and tag */
  int valueCount;
  char block[256 * 1024]; /* a frame in a few reads */
} ValueReader;

static inline QXStatus QX_CALL readValueAt(int32_t message, uint32_t tag, void* userInfo,
                                           QX_CALLBACK_REQUEST request, uint32_t* length,
                                           void** data, int isFirst, int* isLast) {
  ValueReader* reader = (ValueReader*)userInfo;
  int i = 0;
  while (i < reader->valueCount &&
         (reader->values[i].message != message || reader->values[i].tag != tag))
    ++i;
  switch (request) {
    case TAKE_BYPASSED_LENGTH:
      /* An item's icon may be told too; only so many values are kept. */
      if (i == kValueReaderValues) return QX_ERR_CALLBACK_FAILED;
      if (i == reader->valueCount) ++reader->valueCount;
      reader->values[i].message = message;
      reader->values[i].tag = tag;
      reader->values[i].length = *length;
      return QX_OK;
    case GIVE_LENGTH:
      if (i == reader->valueCount) return QX_ERR_CALLBACK_FAILED;
      *length = reader->values[i].length;
      return QX_OK;
    case GIVE_DATA_AT_OFFSET:
      /* The first request names the offset in the file; the next go on where the block ended.
       * The first block is short, since the library may want only the header of an item there. */
      if (isFirst && seekFile(reader->stream, *length) != 0) break;
      *length = (uint32_t)fread(reader->block, 1,
                                isFirst ? (size_t)kValueReaderFirstBlock : sizeof reader->block,
                                reader->stream);
      *data = reader->block;
      *isLast = feof(reader->stream);
      if (!ferror(reader->stream)) return QX_OK;
      break;
    case FREE_DATA: return QX_OK;
    default: return QX_ERR_CALLBACK_FAILED;
  }
  reader->error = errno;
  return QX_ERR_CALLBACK_FAILED;
}

/* Opens the file for readValueAt. Answers 0, with the errno in reader->error, when it cannot be
 * opened or cannot seek, as a pipe cannot: then read the file whole with readFile. */
static inline int openValueReader(ValueReader* reader, const char* fileName) {
  reader->valueCount = 0;
  reader->error = 0;
  reader->stream = fopen(fileName, "rb");
  if (reader->stream && seekFile(reader->stream, 0) == 0) return 1;
  reader->error = errno;
  if (reader->stream) fclose(reader->stream);
  reader->stream = NULL;
  return 0;
}

/* Closes it once the file object is freed, or no more values are read from it. */
static inline void closeValueReader(ValueReader* reader) {
  if (reader->stream) fclose(reader->stream);
  reader->stream = NULL;
}

/* Fills a file object from the file as readFile does, up to the attribute `tag`, and leaves that
 * attribute's value in the file: it keeps its length, and the library asks `values` for its bytes
 * when they are read, until closeValueReader. Attributes after it are not read, so a file whose
 * Pixel Data (7FE0,0010) is `tag` is read up to its pixels, and not through them. The offsets of a
 * deflated data set are those of the inflated stream, which name no place in the file: the library
 * then reads the value into memory, with a warning, and never asks `values` for it. */
static inline QXStatus readFileUpTo(int32_t application, int32_t file, uint32_t tag,
                                    ValueReader* values, int* error) {
  QXStatus status = QX_Register_Callback_Function(application, tag, values, readValueAt);
  if (status != QX_OK) return status;
  FileReader reader;
  openReader(&reader);
  uint32_t offset = 0;
  status =
      QX_Open_File_Upto_Tag_Bypass_Value(application, file, &reader, tag, 0, &offset, readBlock);
  closeReader(&reader);
  /* The attribute that it bound stays bound; later readings are the application's own. */
  QX_Release_Callback_Function(application, tag);
  if (error) *error = reader.error;
  return status;
}

/* Says on standard error why a call on a file failed: the system's reason, if it has one. */
static inline void reportFailure(const char* name, QXStatus status, int error) {
  if (status == QX_ERR_CALLBACK_FAILED && error != 0)
    fprintf(stderr, "%s: %s\n", name, strerror(error));
  else
    fprintf(stderr, "%s: %s (%d)\n", name, QX_Error_Message(status), (int)status);
}

#endif

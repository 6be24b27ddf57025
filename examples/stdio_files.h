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

/* Says on standard error why a call on a file failed: the system's reason, if it has one. */
static inline void reportFailure(const char* name, QXStatus status, int error) {
  if (status == QX_ERR_CALLBACK_FAILED && error != 0)
    fprintf(stderr, "%s: %s\n", name, strerror(error));
  else
    fprintf(stderr, "%s: %s (%d)\n", name, QX_Error_Message(status), (int)status);
}

#endif

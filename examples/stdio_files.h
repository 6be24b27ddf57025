/* Reading and writing DICOM files with stdio. The library opens no file itself: it calls functions
 * like these for one block after another. Copy them, or write your own for any other storage. */
#ifndef STDIO_FILES_H
#define STDIO_FILES_H

#include <quexon.h>
#include <stdio.h>

typedef struct {
  FILE* stream;
  char block[32 * 1024]; /* An even size. The library uses it until it asks for the next one. */
} FileReader;

static inline QXStatus QX_CALL readBlock(const char* fileName, void* userInfo, int32_t* size,
                                         void** data, int isFirst, int* isLast) {
  FileReader* reader = userInfo;
  if (isFirst) reader->stream = fopen(fileName, "rb");
  if (!reader->stream) return QX_ERR_CALLBACK_FAILED;
  *size = (int32_t)fread(reader->block, 1, sizeof reader->block, reader->stream);
  *data = reader->block;
  *isLast = feof(reader->stream);
  return ferror(reader->stream) ? QX_ERR_CALLBACK_FAILED : QX_OK;
}

/* Fills a file object from the file whose name it has. */
static inline QXStatus readFile(int32_t application, int32_t file) {
  FileReader reader;
  reader.stream = NULL;
  const QXStatus status = QX_Open_File(application, file, &reader, readBlock);
  /* Closed here, since a reading that fails does not ask for the last block. */
  if (reader.stream) fclose(reader.stream);
  return status;
}

static inline QXStatus QX_CALL writeBlock(const char* fileName, void* userInfo, int32_t size,
                                          const void* data, int isFirst, int isLast) {
  FILE** stream = userInfo;
  (void)isLast;
  if (isFirst) *stream = fopen(fileName, "wb");
  if (!*stream) return QX_ERR_CALLBACK_FAILED;
  return fwrite(data, 1, (size_t)size, *stream) == (size_t)size ? QX_OK : QX_ERR_CALLBACK_FAILED;
}

/* Writes a file object to the file whose name it has. */
static inline QXStatus writeFile(int32_t file) {
  FILE* stream = NULL;
  const QXStatus status = QX_Write_File(file, 0, &stream, writeBlock);
  /* A full disk may show only now. */
  const int isClosed = !stream || fclose(stream) == 0;
  return status == QX_OK && !isClosed ? QX_ERR_CALLBACK_FAILED : status;
}

#endif

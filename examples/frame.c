/* Writes one frame of a DICOM image as a PGM or PPM picture, which most image viewers show: a way
 * to look at what the library decoded. stdio_files.h has the read function that every application
 * needs. */
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: frame IN OUT [FRAME]\n"
    "Writes frame FRAME (from 0; 0 if not given) of the image IN to OUT, decompressed: as a PGM\n"
    "for a monochrome image and as a PPM for an RGB one, with as many bits as it stores:\n"
    "    frame ct.dcm ct.pgm\n"
    "Signed samples are shifted to begin at 0, and MONOCHROME1 is inverted so that it looks as\n"
    "it should. The environment variable HALVO_INI names the start-up file; the log that it sets\n"
    "up tells more of a failure.\n";

/* What the attributes say of the pixels. */
typedef struct {
  int32_t rows, columns, samples, bitsAllocated, bitsStored, isSigned, isPlanar;
  char photometric[17];
} Layout;

/* The frame gathered from the blocks that the library hands over. */
typedef struct {
  unsigned char* bytes;
  size_t size;
  size_t filled;
} Frame;

static QXStatus QX_CALL takeBlock(int32_t message, uint32_t tag, void* userInfo, uint32_t length,
                                  const void* data, int isFirst, int isLast) {
  Frame* frame = (Frame*)userInfo;
  (void)message;
  (void)tag;
  (void)isFirst;
  (void)isLast;
  const size_t room = frame->size - frame->filled;
  const size_t taken = length < room ? length : room;
  if (taken > 0) memcpy(frame->bytes + frame->filled, data, taken);
  frame->filled += taken;
  return QX_OK;
}

static QXStatus readLayout(int32_t image, Layout* layout) {
  QXStatus status = QX_Get_Value_To_Int(image, QX_ATT_ROWS, &layout->rows);
  if (status == QX_OK) status = QX_Get_Value_To_Int(image, QX_ATT_COLUMNS, &layout->columns);
  if (status == QX_OK)
    status = QX_Get_Value_To_Int(image, QX_ATT_SAMPLES_PER_PIXEL, &layout->samples);
  if (status == QX_OK)
    status = QX_Get_Value_To_Int(image, QX_ATT_BITS_ALLOCATED, &layout->bitsAllocated);
  if (status == QX_OK) status = QX_Get_Value_To_Int(image, QX_ATT_BITS_STORED, &layout->bitsStored);
  if (status == QX_OK)
    status = QX_Get_Value_To_Int(image, QX_ATT_PIXEL_REPRESENTATION, &layout->isSigned);
  if (status == QX_OK)
    status = QX_Get_Value_To_String(image, QX_ATT_PHOTOMETRIC_INTERPRETATION,
                                    sizeof layout->photometric, layout->photometric);
  if (status != QX_OK) return status;
  layout->isPlanar = 0;
  if (layout->samples > 1)
    QX_Get_Value_To_Int(image, QX_ATT_PLANAR_CONFIGURATION, &layout->isPlanar);
  return QX_OK;
}

/* The pictures hold 1 sample of MONOCHROME1 or 2, or the 3 of RGB, in 8 or 16 bits. */
static const char* unsupported(const Layout* layout) {
  const int isGrey = layout->samples == 1 && (strcmp(layout->photometric, "MONOCHROME1") == 0 ||
                                              strcmp(layout->photometric, "MONOCHROME2") == 0);
  const int isRgb = layout->samples == 3 && strcmp(layout->photometric, "RGB") == 0;
  if (!isGrey && !isRgb) return "only MONOCHROME1, MONOCHROME2 and RGB can be shown";
  if (layout->bitsAllocated != 8 && layout->bitsAllocated != 16)
    return "only 8 or 16 bits a sample";
  if (layout->bitsStored < 1 || layout->bitsStored > layout->bitsAllocated)
    return "bad Bits Stored";
  if (layout->rows <= 0 || layout->columns <= 0) return "no rows or columns";
  return NULL;
}

/* Sample `index` of the frame, in host byte order as the library gives it, as a number from 0 to
 * the picture's largest value. */
static unsigned sampleAt(const Layout* layout, const unsigned char* bytes, size_t index) {
  unsigned value;
  if (layout->bitsAllocated == 8) {
    value = bytes[index];
  } else {
    uint16_t word;
    memcpy(&word, bytes + 2 * index, sizeof word);
    value = word;
  }
  const unsigned top = 1u << (layout->bitsStored - 1);
  value &= (top << 1) - 1;
  /* Signed samples are two's complement in Bits Stored: -top..top-1 becomes 0..2*top-1. */
  if (layout->isSigned) value ^= top;
  if (strcmp(layout->photometric, "MONOCHROME1") == 0) value = (top << 1) - 1 - value;
  return value;
}

static int writePicture(const char* name, const Layout* layout, const unsigned char* bytes) {
  FILE* out = fopen(name, "wb");
  if (!out) return 0;
  const unsigned largest = (1u << layout->bitsStored) - 1;
  fprintf(out, "P%c\n%d %d\n%u\n", layout->samples == 1 ? '5' : '6', (int)layout->columns,
          (int)layout->rows, largest);
  const size_t pixels = (size_t)layout->rows * (size_t)layout->columns;
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    for (int32_t sample = 0; sample < layout->samples; ++sample) {
      /* Planar data holds each colour in a plane of its own. */
      const size_t index = layout->isPlanar ? (size_t)sample * pixels + pixel
                                            : pixel * (size_t)layout->samples + (size_t)sample;
      const unsigned value = sampleAt(layout, bytes, index);
      /* Samples of more than 8 bits take two bytes, the more significant first. */
      if (largest > 255) fputc((int)(value >> 8), out);
      fputc((int)(value & 0xFF), out);
    }
  }
  return fclose(out) == 0;
}

static int32_t readImage(int32_t application, const char* name) {
  int32_t image;
  int error = 0;
  QXStatus status = QX_Create_Empty_File(&image, name);
  if (status == QX_OK) status = readFile(application, image, &error);
  if (status == QX_OK) return image;
  reportFailure(name, status, error);
  exit(EXIT_FAILURE);
}

static int showFrame(const char** argv, int32_t frameNumber) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "FRAME");
  if (status != QX_OK) {
    reportFailure("FRAME", status, 0);
    return EXIT_FAILURE;
  }
  int32_t image = readImage(application, argv[1]);
  QX_TRANSFER_SYNTAX syntax;
  Layout layout;
  status = QX_Get_Message_Transfer_Syntax(image, &syntax);
  if (status == QX_OK) status = readLayout(image, &layout);
  /* Without a decompressor, a frame would be the compressed bytes. */
  if (status == QX_OK && syntax > DEFLATED_EXPLICIT_LITTLE_ENDIAN) {
    status = QX_Register_Compression_Callbacks(
        image, NULL, syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor);
  }
  if (status != QX_OK) {
    reportFailure(argv[1], status, 0);
    return EXIT_FAILURE;
  }
  const char* problem = unsupported(&layout);
  if (problem) {
    fprintf(stderr, "%s: %s\n", argv[1], problem);
    return EXIT_FAILURE;
  }
  Frame frame = {NULL,
                 (size_t)layout.rows * (size_t)layout.columns * (size_t)layout.samples *
                     (size_t)(layout.bitsAllocated / 8),
                 0};
  frame.bytes = (unsigned char*)calloc(frame.size, 1);
  if (!frame.bytes) {
    fprintf(stderr, "%s: no memory for a frame\n", argv[1]);
    return EXIT_FAILURE;
  }
  status = QX_Get_Frame_To_Function(image, frameNumber, &frame, takeBlock);
  int result = EXIT_FAILURE;
  if (status == QX_END_OF_VALUES)
    fprintf(stderr, "%s: has no frame %d\n", argv[1], (int)frameNumber);
  else if (status != QX_OK)
    reportFailure(argv[1], status, 0);
  else if (frame.filled < frame.size)
    fprintf(stderr, "%s: the frame is shorter than the attributes say\n", argv[1]);
  else if (!writePicture(argv[2], &layout, frame.bytes))
    perror(argv[2]);
  else
    result = EXIT_SUCCESS;
  free(frame.bytes);
  QX_Free_File(&image);
  return result;
}

int main(int argc, char** argv) {
  const int end = checkArguments(argc, argv, 2, 3, kUsage);
  if (end >= 0) return end;
  const int32_t frame = argc == 4 ? atoi(argv[3]) : 0;
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  const int result = showFrame((const char**)argv, frame);
  QX_Library_Release();
  return result;
}

/* Writes one frame of a DICOM image as a PGM or PPM picture, which most image viewers show: a way
 * to look at what the library decoded. stdio_files.h has the read function that every application
 * needs. */
#include <math.h>
#include <quexon.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stdio_files.h"
#include "tool.h"

static const char kUsage[] =
    "Usage: frame [--stored] IN OUT [FRAME]\n"
    "Writes frame FRAME (from 0; 0 if not given) of the image IN to OUT, decompressed, as a PGM\n"
    "for a grey image and as a PPM for a colour one, in 8 bits:\n"
    "    frame ct.dcm ct.pgm\n"
    "Colour is shown as RGB, a PALETTE COLOR image through its palette. Grey goes through the\n"
    "first window of the file (Window Center and Width, after Rescale Slope and Intercept), or\n"
    "else over the range of the frame's values; MONOCHROME1 is inverted. With --stored the\n"
    "picture holds the stored values of a grey or RGB image as they are, in as many bits as they\n"
    "have (at most 16, what a PGM or PPM sample holds), signed ones shifted to begin at 0 and\n"
    "MONOCHROME1 not inverted. The tool starts on the halvo.ini of its installation, or on the\n"
    "one that the environment variable HALVO_INI names. A log file that the start-up file names\n"
    "from the working folder is not written: what the log tells of a failure is said on standard\n"
    "error.\n";

/* What the pixels of a frame are once the library has decoded them. */
typedef enum { kGrey, kRgb, kYbrFull, kYbrPairs, kPalette } Colours;

/* What the attributes say of the pixels. */
typedef struct {
  int32_t rows, columns, samples, bitsAllocated, bitsStored, isSigned, isPlanar, frames;
  char photometric[17];
  QX_TRANSFER_SYNTAX syntax;
  Colours colours;
} Layout;

/* The first window of the file, over the values after Rescale Slope and Intercept (PS3.3
 * C.11.2.1.2). */
typedef struct {
  double slope, intercept, center, width;
  int hasWindow;
  char function[17];
} Window;

/* A palette of 8-bit entries for each of red, green and blue (PS3.3 C.7.6.3.1.5). */
typedef struct {
  int32_t entries, first;
  unsigned char* colour[3];
} Palette;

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

/* Reads one attribute that the picture needs, or says which is missing. */
static int need(const char* name, QXStatus status, const char* attribute) {
  if (status == QX_OK) return 1;
  char wrong[96];
  snprintf(wrong, sizeof wrong, "has no %s", attribute);
  tellFailure(name, wrong, status);
  return 0;
}

static int isLossyJpeg(const Layout* layout) {
  return layout->syntax == JPEG_BASELINE || layout->syntax == JPEG_EXTENDED_2_4;
}

/* What a frame holds after the standard decompressor: JPEG 2000 undoes its colour transforms, and
 * JPEG gives YBR_FULL, and YBR_FULL_422 of an odd width, as RGB (quexon/codecs.h). Native and RLE
 * frames are as they are stored, YBR_FULL_422 in pairs of pixels that share Cb and Cr; so is
 * JPEG's of an even width, unless its stream holds no such pairs (see mayComeAsRgb). */
static Colours decodedColours(const Layout* layout) {
  const char* photometric = layout->photometric;
  const int isJpeg = isLossyJpeg(layout);
  const int isJpeg2000 = layout->syntax == JPEG_2000_LOSSLESS_ONLY || layout->syntax == JPEG_2000;
  if (strcmp(photometric, "MONOCHROME1") == 0 || strcmp(photometric, "MONOCHROME2") == 0)
    return kGrey;
  if (strcmp(photometric, "PALETTE COLOR") == 0) return kPalette;
  if (strcmp(photometric, "RGB") == 0) return kRgb;
  if (isJpeg2000 && (strcmp(photometric, "YBR_RCT") == 0 || strcmp(photometric, "YBR_ICT") == 0))
    return kRgb;
  if (strcmp(photometric, "YBR_FULL") == 0) return isJpeg ? kRgb : kYbrFull;
  if (strcmp(photometric, "YBR_FULL_422") == 0)
    return isJpeg && layout->columns % 2 != 0 ? kRgb : kYbrPairs;
  return (Colours)-1;
}

static int readLayout(const char* name, int32_t image, Layout* layout) {
  int32_t count;
  if (QX_Get_Value_Count(image, QX_ATT_PIXEL_DATA, &count) != QX_OK) {
    fprintf(stderr, "%s: is no image: it has no Pixel Data (7FE0,0010)\n", name);
    return 0;
  }
  if (!need(name, QX_Get_Message_Transfer_Syntax(image, &layout->syntax), "transfer syntax") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_ROWS, &layout->rows), "Rows (0028,0010)") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_COLUMNS, &layout->columns),
            "Columns (0028,0011)") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_SAMPLES_PER_PIXEL, &layout->samples),
            "Samples per Pixel (0028,0002)") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_BITS_ALLOCATED, &layout->bitsAllocated),
            "Bits Allocated (0028,0100)") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_BITS_STORED, &layout->bitsStored),
            "Bits Stored (0028,0101)") ||
      !need(name, QX_Get_Value_To_Int(image, QX_ATT_PIXEL_REPRESENTATION, &layout->isSigned),
            "Pixel Representation (0028,0103)") ||
      !need(name,
            QX_Get_Value_To_String(image, QX_ATT_PHOTOMETRIC_INTERPRETATION,
                                   sizeof layout->photometric, layout->photometric),
            "Photometric Interpretation (0028,0004)"))
    return 0;
  layout->isPlanar = 0;
  if (layout->samples > 1)
    QX_Get_Value_To_Int(image, QX_ATT_PLANAR_CONFIGURATION, &layout->isPlanar);
  if (QX_Get_Value_To_Int(image, QX_ATT_NUMBER_OF_FRAMES, &layout->frames) != QX_OK ||
      layout->frames < 1)
    layout->frames = 1;
  layout->colours = decodedColours(layout);
  return 1;
}

/* The most bits that a sample of a PGM or PPM picture holds, and that the library's decompressors
 * give. */
enum { kLargestStoredBits = 16, kLargestCodedBits = 16 };

/* Why the picture cannot be made, naming what the file has; NULL when it can. */
static const char* unsupported(const Layout* layout, int isStored, char* why, size_t size) {
  const int samples = layout->colours == kGrey || layout->colours == kPalette ? 1 : 3;
  const int bits = layout->bitsAllocated;
  const int isKnown = (int)layout->colours >= 0;
  if (!isKnown || layout->samples != samples) {
    snprintf(why, size,
             "cannot show Photometric Interpretation %s with %d samples a pixel: only MONOCHROME1, "
             "MONOCHROME2, PALETTE COLOR, RGB, YBR_FULL and YBR_FULL_422, and the YBR_RCT and "
             "YBR_ICT of JPEG 2000",
             layout->photometric, (int)layout->samples);
  } else if (bits != 8 && bits != 16 && !(bits == 32 && layout->colours == kGrey)) {
    snprintf(why, size,
             "cannot show %d bits allocated a sample in Photometric Interpretation %s: only 8 or "
             "16, or 32 for grey",
             bits, layout->photometric);
  } else if ((layout->colours == kYbrFull || layout->colours == kYbrPairs) && bits != 8) {
    snprintf(why, size, "cannot show Photometric Interpretation %s in %d bits: only in 8",
             layout->photometric, bits);
  } else if (isStored && layout->colours != kGrey && layout->colours != kRgb) {
    snprintf(why, size,
             "cannot give the stored values of Photometric Interpretation %s as a picture: only "
             "those of grey and RGB",
             layout->photometric);
  } else if (layout->bitsStored < 1 || layout->bitsStored > bits) {
    snprintf(why, size, "has %d bits stored of %d allocated", (int)layout->bitsStored, bits);
  } else if (isStored && layout->bitsStored > kLargestStoredBits) {
    snprintf(why, size,
             "cannot give %d bits stored a sample as they are: a PGM or PPM sample holds at most "
             "%d bits (maxval 65535)",
             (int)layout->bitsStored, kLargestStoredBits);
  } else if (layout->syntax > DEFLATED_EXPLICIT_LITTLE_ENDIAN && bits > kLargestCodedBits) {
    snprintf(why, size,
             "cannot decompress %d bits allocated a sample: the library's decompressors take only "
             "8 or 16",
             bits);
  } else if (layout->rows <= 0 || layout->columns <= 0) {
    snprintf(why, size, "has %d rows and %d columns", (int)layout->rows, (int)layout->columns);
  } else {
    return NULL;
  }
  return why;
}

/* Sample `index` of the frame, in host byte order as the library gives it, as the number that it
 * stores: signed when Pixel Representation says so. */
static int64_t storedAt(const Layout* layout, const unsigned char* bytes, size_t index) {
  uint32_t value;
  if (layout->bitsAllocated == 8) {
    value = bytes[index];
  } else if (layout->bitsAllocated == 16) {
    uint16_t word;
    memcpy(&word, bytes + 2 * index, sizeof word);
    value = word;
  } else {
    memcpy(&value, bytes + 4 * index, sizeof value);
  }
  const uint64_t top = (uint64_t)1 << (layout->bitsStored - 1);
  const uint64_t bits = value & ((top << 1) - 1);
  /* Two's complement in Bits Stored. */
  if (layout->isSigned && (bits & top)) return (int64_t)bits - (int64_t)(top << 1);
  return (int64_t)bits;
}

/* Index of sample `sample` of pixel `pixel`: planar data holds each colour in a plane of its
 * own. */
static size_t sampleIndex(const Layout* layout, size_t pixel, int sample, size_t pixels) {
  return layout->isPlanar ? (size_t)sample * pixels + pixel
                          : pixel * (size_t)layout->samples + (size_t)sample;
}

static unsigned char toByte(double value) {
  if (value <= 0) return 0;
  if (value >= 255) return 255;
  return (unsigned char)floor(value + 0.5);
}

static void readWindow(int32_t image, Window* window) {
  window->slope = 1;
  window->intercept = 0;
  QX_Get_Value_To_Double(image, QX_ATT_RESCALE_SLOPE, &window->slope);
  QX_Get_Value_To_Double(image, QX_ATT_RESCALE_INTERCEPT, &window->intercept);
  window->hasWindow =
      QX_Get_Value_To_Double(image, QX_ATT_WINDOW_CENTER, &window->center) == QX_OK &&
      QX_Get_Value_To_Double(image, QX_ATT_WINDOW_WIDTH, &window->width) == QX_OK;
  if (QX_Get_Value_To_String(image, QX_ATT_VOI_LUT_FUNCTION, sizeof window->function,
                             window->function) != QX_OK)
    strcpy(window->function, "LINEAR");
  /* LINEAR needs a width of at least 1, the others one above 0 (PS3.3 C.11.2.1.2). */
  if (strcmp(window->function, "LINEAR") == 0 ? window->width < 1 : window->width <= 0)
    window->hasWindow = 0;
}

/* A value after the modality transform, through the window, as 0 to 255. */
static double windowed(const Window* window, double x) {
  const double c = window->center, w = window->width;
  if (strcmp(window->function, "SIGMOID") == 0) return 255 / (1 + exp(-4 * (x - c) / w));
  if (strcmp(window->function, "LINEAR_EXACT") == 0) {
    if (x <= c - w / 2) return 0;
    if (x > c + w / 2) return 255;
    return (x - c) / w * 255 + 127.5;
  }
  if (x <= c - 0.5 - (w - 1) / 2) return 0;
  if (x > c - 0.5 + (w - 1) / 2) return 255;
  return ((x - (c - 0.5)) / (w - 1) + 0.5) * 255;
}

/* Grey through the window, or over the range of the frame's values. */
static void showGrey(const Layout* layout, const Window* window, const unsigned char* bytes,
                     size_t pixels, unsigned char* picture) {
  double lowest = 0, highest = 0;
  for (size_t pixel = 0; pixel < pixels && !window->hasWindow; ++pixel) {
    const double value = (double)storedAt(layout, bytes, pixel) * window->slope + window->intercept;
    if (pixel == 0 || value < lowest) lowest = value;
    if (pixel == 0 || value > highest) highest = value;
  }
  const int isInverted = strcmp(layout->photometric, "MONOCHROME1") == 0;
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    const double value = (double)storedAt(layout, bytes, pixel) * window->slope + window->intercept;
    double shown;
    if (window->hasWindow)
      shown = windowed(window, value);
    else
      shown = highest > lowest ? (value - lowest) * 255 / (highest - lowest) : 0;
    picture[pixel] = toByte(isInverted ? 255 - shown : shown);
  }
}

/* PS3.3 C.7.6.3.1.2: YBR_FULL to RGB. */
static void ybrToRgb(double y, double cb, double cr, unsigned char* rgb) {
  rgb[0] = toByte(y + 1.402 * (cr - 128));
  rgb[1] = toByte(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
  rgb[2] = toByte(y + 1.772 * (cb - 128));
}

static void showColour(const Layout* layout, const Palette* palette, const unsigned char* bytes,
                       size_t pixels, unsigned char* picture) {
  const double largest = (double)(((uint64_t)1 << layout->bitsStored) - 1);
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    unsigned char* rgb = picture + 3 * pixel;
    if (layout->colours == kPalette) {
      int64_t entry = storedAt(layout, bytes, pixel) - palette->first;
      if (entry < 0) entry = 0;
      if (entry >= palette->entries) entry = palette->entries - 1;
      for (int c = 0; c < 3; ++c) rgb[c] = palette->colour[c][entry];
    } else if (layout->colours == kYbrPairs) {
      /* Y1 Y2 Cb Cr for each two pixels of a row (PS3.3 C.7.6.3.1.2). */
      const unsigned char* pair = bytes + 4 * (pixel / 2);
      ybrToRgb(pair[pixel % 2], pair[2], pair[3], rgb);
    } else {
      double sample[3];
      for (int c = 0; c < 3; ++c)
        sample[c] = (double)storedAt(layout, bytes, sampleIndex(layout, pixel, c, pixels));
      if (layout->colours == kYbrFull) {
        ybrToRgb(sample[0], sample[1], sample[2], rgb);
      } else {
        for (int c = 0; c < 3; ++c) rgb[c] = toByte(sample[c] * 255 / largest);
      }
    }
  }
}

static void freePalette(Palette* palette) {
  for (int c = 0; c < 3; ++c) free(palette->colour[c]);
}

/* One colour of the palette: its descriptor gives the count of entries (0 for 65536), the first
 * value mapped and the bits of an entry, which the picture keeps the upper 8 of. */
static int readPaletteColour(const char* name, int32_t image, int colour, Palette* palette) {
  static const uint32_t kDescriptors[3] = {QX_ATT_RED_PALETTE_COLOR_LOOKUP_TABLE_DESCRIPTOR,
                                           QX_ATT_GREEN_PALETTE_COLOR_LOOKUP_TABLE_DESCRIPTOR,
                                           QX_ATT_BLUE_PALETTE_COLOR_LOOKUP_TABLE_DESCRIPTOR};
  static const uint32_t kData[3] = {QX_ATT_RED_PALETTE_COLOR_LOOKUP_TABLE_DATA,
                                    QX_ATT_GREEN_PALETTE_COLOR_LOOKUP_TABLE_DATA,
                                    QX_ATT_BLUE_PALETTE_COLOR_LOOKUP_TABLE_DATA};
  static const char* const kNames[3] = {"red", "green", "blue"};
  int32_t entries = 0, first = 0, bits = 0;
  QXStatus status = QX_Get_Value_To_Int(image, kDescriptors[colour], &entries);
  if (status == QX_OK) status = QX_Get_Next_Value_To_Int(image, kDescriptors[colour], &first);
  if (status == QX_OK) status = QX_Get_Next_Value_To_Int(image, kDescriptors[colour], &bits);
  if (entries == 0) entries = 65536;
  char wrong[96];
  if (status != QX_OK || entries < 0 || entries > 65536 || (bits != 8 && bits != 16)) {
    snprintf(wrong, sizeof wrong, "has no usable %s palette descriptor", kNames[colour]);
    tellFailure(name, wrong, status != QX_OK ? status : QX_ERR_OUT_OF_RANGE);
    return 0;
  }
  const size_t size = 2 * (size_t)entries;
  unsigned char* data = (unsigned char*)calloc(size, 1);
  palette->colour[colour] = (unsigned char*)calloc((size_t)entries, 1);
  uint32_t length = 0;
  status = data && palette->colour[colour]
               ? QX_Get_Value_To_Buffer(image, kData[colour], size, data, &length)
               : QX_ERR_SYSTEM;
  /* 8-bit entries lie in a byte each, or in the low byte of a word. */
  const int isByte = bits == 8 && length == (uint32_t)entries;
  if (status == QX_OK && length != (isByte ? (uint32_t)entries : size))
    status = QX_ERR_INVALID_VALUE;
  if (status != QX_OK) {
    free(data);
    snprintf(wrong, sizeof wrong,
             "has no %s palette of %d entries (segmented palettes are not shown)", kNames[colour],
             (int)entries);
    tellFailure(name, wrong, status);
    return 0;
  }
  for (int32_t i = 0; i < entries; ++i) {
    uint16_t word;
    memcpy(&word, data + 2 * (size_t)i, sizeof word);
    palette->colour[colour][i] =
        isByte ? data[i] : (unsigned char)(bits == 8 ? word & 0xFF : word >> 8);
  }
  free(data);
  palette->entries = entries;
  palette->first = first;
  return 1;
}

static int writePicture(const char* name, const Layout* layout, int isStored,
                        const unsigned char* picture, const unsigned char* bytes) {
  FILE* out = fopen(name, "wb");
  if (!out) return 0;
  const int isGrey = layout->colours == kGrey;
  const size_t pixels = (size_t)layout->rows * (size_t)layout->columns;
  const unsigned largest = isStored ? (unsigned)((1ull << layout->bitsStored) - 1) : 255;
  fprintf(out, "P%c\n%d %d\n%u\n", isGrey ? '5' : '6', (int)layout->columns, (int)layout->rows,
          largest);
  if (!isStored) {
    fwrite(picture, isGrey ? 1 : 3, pixels, out);
    return fclose(out) == 0;
  }
  /* Stored values as they are: MONOCHROME1 is not inverted, signed ones only shifted. */
  const int64_t shift = layout->isSigned ? (int64_t)1 << (layout->bitsStored - 1) : 0;
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    for (int sample = 0; sample < (isGrey ? 1 : 3); ++sample) {
      const unsigned value =
          (unsigned)(storedAt(layout, bytes, sampleIndex(layout, pixel, sample, pixels)) + shift);
      /* Samples of more than 8 bits take two bytes, the more significant first. */
      if (largest > 255) fputc((int)(value >> 8), out);
      fputc((int)(value & 0xFF), out);
    }
  }
  return fclose(out) == 0;
}

/* The bytes of a decoded frame. */
static size_t frameSize(const Layout* layout) {
  const size_t pixels = (size_t)layout->rows * (size_t)layout->columns;
  const size_t samples = layout->colours == kYbrPairs ? 2 : (size_t)layout->samples;
  return pixels * samples * (size_t)(layout->bitsAllocated / 8);
}

/* JPEG labelled YBR_FULL_422 comes in pairs of pixels only where its stream holds them, and as RGB
 * where it samples the chrominance otherwise (quexon/codecs.h): room is made for RGB, and the
 * length of the frame that comes tells which it is. */
static int mayComeAsRgb(const Layout* layout) {
  return layout->colours == kYbrPairs && isLossyJpeg(layout);
}

typedef struct {
  const char* in;
  const char* out;
  int32_t frame;
  int isStored;
} Request;

static int show(const Request* request, int32_t image) {
  const char* name = request->in;
  Layout layout;
  if (!readLayout(name, image, &layout)) return EXIT_FAILURE;
  char why[320];
  if (unsupported(&layout, request->isStored, why, sizeof why)) {
    fprintf(stderr, "%s: %s\n", name, why);
    return EXIT_FAILURE;
  }
  if (request->frame >= layout.frames) {
    fprintf(stderr, "%s: has no frame %d: its frames are 0 to %d\n", name, (int)request->frame,
            (int)layout.frames - 1);
    return EXIT_FAILURE;
  }
  Window window;
  readWindow(image, &window);
  Palette palette = {0, 0, {NULL, NULL, NULL}};
  int result = EXIT_FAILURE;
  if (layout.colours == kPalette) {
    for (int c = 0; c < 3; ++c) {
      if (!readPaletteColour(name, image, c, &palette)) {
        freePalette(&palette);
        return EXIT_FAILURE;
      }
    }
  }
  /* Without a decompressor, a frame would be the compressed bytes. */
  if (layout.syntax > DEFLATED_EXPLICIT_LITTLE_ENDIAN) {
    const QXStatus status = QX_Register_Compression_Callbacks(
        image, NULL, layout.syntax == RLE ? QX_RLE_Decompressor : QX_Standard_Decompressor);
    if (status != QX_OK) {
      tellFailure(name, "cannot be given a decompressor", status);
      freePalette(&palette);
      return EXIT_FAILURE;
    }
  }
  const size_t pixels = (size_t)layout.rows * (size_t)layout.columns;
  Frame frame = {NULL, mayComeAsRgb(&layout) ? 3 * pixels : frameSize(&layout), 0};
  frame.bytes = (unsigned char*)calloc(frame.size, 1);
  unsigned char* picture = (unsigned char*)calloc(pixels, 3);
  if (!frame.bytes || !picture) {
    fprintf(stderr, "%s: no memory for a frame\n", name);
  } else {
    listenToLog();
    const QXStatus status = QX_Get_Frame_To_Function(image, request->frame, &frame, takeBlock);
    char wrong[96];
    snprintf(wrong, sizeof wrong, "frame %d cannot be read in Photometric Interpretation %s",
             (int)request->frame, layout.photometric);
    if (mayComeAsRgb(&layout) && frame.filled == frame.size) layout.colours = kRgb;
    if (status != QX_OK) {
      tellFailure(name, wrong, status);
    } else if (frame.filled < frameSize(&layout)) {
      fprintf(stderr, "%s: frame %d is shorter than the attributes say\n", name,
              (int)request->frame);
    } else {
      if (request->isStored) {
        /* The stored values are written as they are. */
      } else if (layout.colours == kGrey) {
        showGrey(&layout, &window, frame.bytes, pixels, picture);
      } else {
        showColour(&layout, &palette, frame.bytes, pixels, picture);
      }
      if (writePicture(request->out, &layout, request->isStored, picture, frame.bytes))
        result = EXIT_SUCCESS;
      else
        perror(request->out);
    }
  }
  free(picture);
  free(frame.bytes);
  freePalette(&palette);
  return result;
}

static int showFrame(const Request* request) {
  int32_t application;
  QXStatus status = QX_Register_Application(&application, "FRAME");
  if (status != QX_OK) {
    tellFailure("FRAME", "the application cannot be registered", status);
    return EXIT_FAILURE;
  }
  int32_t image;
  int error = 0;
  /* A file that can seek keeps its Pixel Data there, and the library asks for the one frame's
   * bytes: so a frame of a large file costs the time and memory of one frame. A pipe is read
   * whole, and so are the pixels of a deflated data set, which have no place of their own in the
   * file. */
  ValueReader* pixels = (ValueReader*)malloc(sizeof(ValueReader));
  const int isBypassed = pixels && openValueReader(pixels, request->in);
  status = QX_Create_Empty_File(&image, request->in);
  if (status == QX_OK) {
    listenToLog();
    status = isBypassed ? readFileUpTo(application, image, QX_ATT_PIXEL_DATA, pixels, &error)
                        : readFile(application, image, &error);
    if (status != QX_OK) QX_Free_File(&image);
  }
  int result = EXIT_FAILURE;
  if (status != QX_OK)
    tellReadFailure(request->in, status, error);
  else
    result = show(request, image);
  if (status == QX_OK) QX_Free_File(&image);
  if (isBypassed) closeValueReader(pixels);
  free(pixels);
  return result;
}

/* A frame number: decimal digits alone. */
static int readFrameNumber(const char* text, int32_t* frame) {
  int64_t number = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return 0;
    number = number * 10 + (*digit - '0');
    if (number > INT32_MAX) return 0;
  }
  *frame = (int32_t)number;
  return text[0] != '\0';
}

int main(int argc, char** argv) {
  Request request = {NULL, NULL, 0, 0};
  if (argc > 1 && strcmp(argv[1], "--stored") == 0) {
    request.isStored = 1;
    --argc;
    ++argv;
  }
  const int end = checkArguments(argc, argv, 2, 3, kUsage);
  if (end >= 0) return end;
  request.in = argv[1];
  request.out = argv[2];
  if (argc == 4 && !readFrameNumber(argv[3], &request.frame)) {
    fprintf(stderr, "%s is no frame number: frames are counted from 0\n", argv[3]);
    return EXIT_FAILURE;
  }
  if (startLibrary() != QX_OK) return EXIT_FAILURE;
  const int result = showFrame(&request);
  QX_Library_Release();
  return result;
}

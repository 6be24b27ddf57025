/* The library's own compressors and decompressors. They are CompressionFn functions: pass them to
 * QX_Register_Compression_Callbacks or QX_Duplicate_Message. Each reads the transfer syntax and the
 * image attributes from the object, and answers QX_ERR_CALLBACK_FAILED, with the reason in the log,
 * for an image that it cannot code or a damaged frame. A frame that is cut short or has another
 * size than the attributes say answers that or QX_ERR_REQUEST_NOT_MET. */
#ifndef QUEXON_CODECS_H
#define QUEXON_CODECS_H

#include "quexon/callbacks.h"

QX_BEGIN_DECLARATIONS

/* JPEG_BASELINE            8 bits stored; MONOCHROME, RGB, YBR_FULL_422; YBR_FULL, and
 *                          YBR_FULL_422 of an odd number of columns or whose first stream does
 *                          not halve the chrominance across alone (4:2:2), decompress to RGB
 * JPEG_EXTENDED_2_4        as baseline, and MONOCHROME of 10 or 12 bits stored (coded as 12)
 * JPEG_LOSSLESS_HIER_14    2 to 16 bits stored; MONOCHROME, RGB
 * JPEG_LS_LOSSLESS, JPEG_LS_LOSSY (an error of at most 10), JPEG_2000_LOSSLESS_ONLY, JPEG_2000
 *                          MONOCHROME, RGB of 8 bits; YBR_RCT and YBR_ICT decompress to RGB
 *
 * COMPRESSION_LUM_FACTOR and COMPRESSION_CHROM_FACTOR scale the example quantization tables of the
 * JPEG standard by factor / 64: 0 is the finest, 32 about "quality 75", 255 the coarsest. While
 * COMPRESSION_RGB_TRANSFORM_FORMAT is "YBR_FULL_422", lossy JPEG turns RGB into that, and the
 * object must then be labelled so (QX_Duplicate_Message does it); with "YBR_FULL" the three
 * samples are coded in full, as they are.
 *
 * JPEG_2000 is lossy only with COMPRESSION_WHEN_J2K_USE_LOSSY. COMPRESSION_J2K_LOSSY_QUALITY goes
 * from 1 (best) to 10, and aims at a root-mean-square error of quality * Bits Stored / 8 sample
 * values. With COMPRESSION_J2K_LOSSY_USE_QUALITY off, a frame is limited to its size divided by
 * COMPRESSION_J2K_LOSSY_RATIO. A quality or ratio of 0 sets no limit.
 *
 * The decompressor gives pixels in the object's Planar Configuration. It extends the sign of signed
 * JPEG-LS and JPEG 2000 samples that were coded without one, unless
 * COMPRESSION_J2K_SIGNED_TOLERANCE is on. A lossless JPEG frame that has all its samples but no
 * proper end is accepted with a warning while IGNORE_JPEG_BAD_SUFFIX is -1, refused at 0, and
 * accepted silently above 0. */
QX_API QXStatus QX_CALL QX_Standard_Compressor(int32_t msgID, void** context, uint32_t inputLength,
                                               void* input, uint32_t* outputLength, void** output,
                                               int isFirst, int isLast, int release);
QX_API QXStatus QX_CALL QX_Standard_Decompressor(int32_t msgID, void** context,
                                                 uint32_t inputLength, void* input,
                                                 uint32_t* outputLength, void** output, int isFirst,
                                                 int isLast, int release);

/* RLE (PS3.5 Annex G): 8 or 16 bits allocated; MONOCHROME, PALETTE COLOR, RGB, YBR_FULL. */
QX_API QXStatus QX_CALL QX_RLE_Compressor(int32_t msgID, void** context, uint32_t inputLength,
                                          void* input, uint32_t* outputLength, void** output,
                                          int isFirst, int isLast, int release);
QX_API QXStatus QX_CALL QX_RLE_Decompressor(int32_t msgID, void** context, uint32_t inputLength,
                                            void* input, uint32_t* outputLength, void** output,
                                            int isFirst, int isLast, int release);

/* A thread that has used the standard codecs may call this before it ends, to free what they keep
 * for it. */
QX_API QXStatus QX_CALL QX_Thread_Release(void);

QX_END_DECLARATIONS

#endif

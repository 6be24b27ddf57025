// The coding processes behind the engine. An encoder is given exactly one frame of its format. A
// decoder is given a stream whose header agrees with the format, and answers BadData only when the
// frame is whole and the stream's end is not as it should be; it gives a Ybr422 frame as whole
// pixels (PixelLayout::Ybr), which the engine packs. Lack of memory throws.
#pragma once

#include "codec/engine/image.h"
#include "codec/engine/status.h"
#include "foundation/memory/byte_buffer.h"

namespace quexon {

/// JPEG baseline, and extended at 8 bits (libjpeg-turbo).
CodecStatus encodeJpeg8(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                        ByteBuffer& stream);
CodecStatus decodeJpeg8(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                        ByteBuffer& pixels);

/// JPEG extended at 12 bits, grey only. Ten bits are coded as twelve.
CodecStatus encodeJpeg12(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                         ByteBuffer& stream);
CodecStatus decodeJpeg12(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                         ByteBuffer& pixels);

/// Lossless JPEG (T.81 Annex H): coded with the first predictor, decoded with any.
CodecStatus encodeJpegLossless(const PixelFormat& format, const CodingOptions& options,
                               Bytes pixels, ByteBuffer& stream);
CodecStatus decodeJpegLossless(const PixelFormat& format, const CodingOptions& options,
                               Bytes stream, ByteBuffer& pixels);

/// JPEG-LS (CharLS), in builds with QUEXON_WITH_CHARLS.
CodecStatus encodeJpegLs(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                         ByteBuffer& stream);
CodecStatus decodeJpegLs(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                         ByteBuffer& pixels);

/// JPEG 2000 (OpenJPEG).
CodecStatus encodeJpeg2000(const PixelFormat& format, const CodingOptions& options, Bytes pixels,
                           ByteBuffer& stream);
CodecStatus decodeJpeg2000(const PixelFormat& format, const CodingOptions& options, Bytes stream,
                           ByteBuffer& pixels);
CodecStatus readJpeg2000Header(Bytes stream, ImageHeader& header);

}  // namespace quexon

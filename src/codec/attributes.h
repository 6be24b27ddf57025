// The image attributes that the codecs work from.
#pragma once

#include <string_view>

#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "message/pixel/image_attributes.h"

namespace quexon {

struct ImageAttributes {
  QX_TRANSFER_SYNTAX syntax{};
  String photometric;
  int32_t bitsStored = 0;
  int32_t bitsAllocated = 0;  ///< 8 or 16
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t pixelRepresentation = 0;
  int32_t samplesPerPixel = 0;
  int32_t planarConfiguration = 0;
  uint32_t frameSize = 0;  ///< not 0
  /// Of the tiles at the right and bottom edges of a tiled image: Total Pixel Matrix Columns and
  /// Rows modulo Columns and Rows, or 0 when the tiles fit the image or it has no such attributes.
  int32_t edgeColumns = 0;
  int32_t edgeRows = 0;
  /// What the frame readers found the first stream to hold.
  JpegChroma chroma = JpegChroma::Unknown;

  bool is(std::string_view photometricPrefix) const {
    return photometric.starts_with(photometricPrefix);
  }
};

/// A JPEG image in YBR_FULL can only be decompressed, to RGB: then `isDecompressing` is true.
Result<ImageAttributes> getDicomAttributes(int32_t id, bool isDecompressing = false);

/// The same with the rows and columns of the compressed data. It fails silently when the header
/// query has not found them.
Result<ImageAttributes> getHeaderAttributes(int32_t id, bool isDecompressing = false);

}  // namespace quexon

/*
 * Gathers from a DICOM object the values a codec needs to interpret its pixels, and works out the
 * size of one frame. Both entry points resolve the id to an object and a transfer syntax, then let
 * a reader fill a single ImageAttributes step by step. The first step that fails ends the reading
 * with its status, while contradictions that can be worked around are only logged. The steps build
 * on each other: the edge tiles need the final rows and columns, and the frame size needs nearly
 * everything read before it.
 */
#include "codec/attributes.h"

#include "codec/codec_call.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/pixel/image_attributes.h"
#include "message/pixel/pixel_state.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

// Inclusive: a text of 19 characters is accepted, one of 20 is refused as too large.
constexpr size_t kMaxPhotometricLength = 19;

// Serves a single reading, because read() moves the collected attributes out of the reader. The
// function name it is given heads the log entries, so that they show which entry point was called.
class AttributeReader {
 public:
  AttributeReader(const char* function, MsgObj& object, QX_TRANSFER_SYNTAX syntax,
                  bool isDecompressing)
      : function_(function), object_(object), isDecompressing_(isDecompressing) {
    image_.syntax = syntax;
  }

  Result<ImageAttributes> read(const ImageSize* header) {
    const Result<TagObj&> pixelData = findAttribute(object_, QX_ATT_PIXEL_DATA);
    if (!pixelData) return missing("pixel data VR", pixelData.status());
    // Kept for measureFrame(), which needs it to tell the shape of a decompressed frame.
    image_.chroma = learntJpegChroma(*pixelData);
    QX_RETURN_IF_ERROR(readPhotometric());
    QX_RETURN_IF_ERROR(require(QX_ATT_BITS_STORED, "QX_ATT_BITS_STORED", image_.bitsStored));
    QX_ASSIGN_OR_RETURN(image_.bitsAllocated, readBitsAllocated(object_, function_));
    QX_RETURN_IF_ERROR(require(QX_ATT_ROWS, "QX_ATT_ROWS", image_.rows));
    QX_RETURN_IF_ERROR(require(QX_ATT_COLUMNS, "QX_ATT_COLUMNS", image_.columns));
    // Must come before noteEdgeTiles() and measureFrame(), so that both calculate with the size of
    // the compressed data.
    if (header) correctSize(*header);
    noteEdgeTiles();
    QX_RETURN_IF_ERROR(require(QX_ATT_PIXEL_REPRESENTATION, "QX_ATT_PIXEL_REPRESENTATION",
                               image_.pixelRepresentation));
    QX_RETURN_IF_ERROR(
        require(QX_ATT_SAMPLES_PER_PIXEL, "QX_ATT_SAMPLES_PER_PIXEL", image_.samplesPerPixel));
    noteSamples();
    QX_RETURN_IF_ERROR(measureFrame());
    // The move is needed because image_ is a member: returning it by name alone would copy it.
    return std::move(image_);
  }

 private:
  QXStatus missing(const char* name, QXStatus why) const {
    return refuseMissingAttribute(function_, name, why);
  }

  QXStatus require(Tag tag, const char* name, int32_t& value) {
    const Result<int32_t> number = readNumber<int32_t>(object_, tag);
    if (!number) return missing(name, number.status());
    value = *number;
    return QX_OK;
  }

  // These are prefix tests, so whatever follows the name in the attribute's text makes no
  // difference.
  bool isStandardColour() const {
    return image_.is(kRgb) || image_.is(kYbrIct) || image_.is(kYbrRct) || image_.is(kYbrFull422);
  }

  QXStatus readPhotometric() {
    constexpr char kName[] = "QX_ATT_PHOTOMETRIC_INTERPRETATION";
    Result<String> text = readText(object_, QX_ATT_PHOTOMETRIC_INTERPRETATION);
    if (!text) return missing(kName, text.status());
    if (text->size() > kMaxPhotometricLength) {
      return missing(kName, QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
    }
    image_.photometric = *std::move(text);
    if (image_.is(kMonochrome)) return QX_OK;
    // RLE has its own list, which takes in palette and full YBR images. Both outcomes return here,
    // so the colour rules below apply to the other syntaxes only.
    if (image_.syntax == RLE) {
      if (image_.is(kRgb) || image_.is(kPaletteColor) || image_.is(kYbrFull)) return QX_OK;
      return QX_REFUSE(
          function_,
          "Message must be MONOCHROME, RGB, YBR_FULL or PALETTE COLOR for RLE compression");
    }
    if (isStandardColour()) return QX_OK;
    // Further colour forms are accepted only on the way to RGB. The same text is refused when the
    // image is to be compressed.
    if (isDecompressing_ && decompressesToRgb(image_.syntax, image_.photometric)) return QX_OK;
    return QX_REFUSE(function_,
                     "Message must be MONOCHROME, RGB, YBR_ICT, YBR_RCT, or YBR_FULL_422");
  }

  // The compressed data wins over the attributes. A difference is logged but does not stop the
  // reading, and only the collected copy changes, not the object.
  void correctSize(const ImageSize& header) {
    if (image_.rows != header.rows) {
      QXlog_Function(function_, QX_LOG_ERROR,
                     "Error. Tag QX_ATT_ROWS [%d] differs from BITMAPINFOHEADER [%d], corrected",
                     image_.rows, header.rows);
    }
    if (image_.columns != header.columns) {
      QXlog_Function(function_, QX_LOG_WARNING,
                     "Error. Tag QX_ATT_COLS [%d] differs from BITMAPINFOHEADER [%d], corrected",
                     image_.columns, header.columns);
    }
    image_.rows = header.rows;
    image_.columns = header.columns;
  }

  void noteEdgeTiles() {
    const auto edgeOf = [&](Tag total, int32_t tile) {
      const int32_t whole = numberOrZero(object_, total);
      // For example, 1000 total columns in tiles of 256 leave 1000 % 256 = 232 for the last tile,
      // and 1024 leave 0. The test of the tile size also prevents a division by zero.
      return whole > 0 && tile > 0 ? whole % tile : 0;
    };
    image_.edgeColumns = edgeOf(QX_ATT_TOTAL_PIXEL_MATRIX_COLUMNS, image_.columns);
    image_.edgeRows = edgeOf(QX_ATT_TOTAL_PIXEL_MATRIX_ROWS, image_.rows);
  }

  /// Reads the planar configuration, and logs what looks wrong without refusing it.
  void noteSamples() {
    const bool hasSeveral = image_.samplesPerPixel > 1;
    // Several samples contradict a monochrome image, and a single sample contradicts a colour one:
    // 3 with RGB passes quietly, 1 with RGB or 3 with MONOCHROME is logged. A palette image with
    // one sample is not reported.
    if (hasSeveral ? image_.is(kMonochrome) : isStandardColour()) {
      QXlog_Function(function_, QX_LOG_ERROR, "Invalid QX_ATT_SAMPLES_PER_PIXEL [%d] for %s",
                     image_.samplesPerPixel, image_.photometric.c_str());
    }
    // With one sample there are no planes to arrange, so the attribute is not read and the value
    // stays 0.
    if (hasSeveral) image_.planarConfiguration = numberOrZero(object_, QX_ATT_PLANAR_CONFIGURATION);
    if (image_.planarConfiguration != 0) {
      QXlog_Function(function_, QX_LOG_ERROR, "Error. Planar Configuration is not 0: %d",
                     image_.planarConfiguration);
    }
  }

  QXStatus measureFrame() {
    FrameShape shape{image_.rows, image_.columns, image_.samplesPerPixel, image_.bitsAllocated,
                     image_.is(kYbrFull422)};
    // When decompressing, the frame size must be that of the pixels that come out, which can be
    // laid out differently from what the attributes describe.
    if (isDecompressing_) shape = shape.decompressedFrom(image_.syntax, image_.chroma);
    const Result<uint32_t> size = shape.frameSize();
    if (!size)
      return QX_REFUSE(function_, "Invalid frame size: %s", QX_Error_Message(size.status()));
    image_.frameSize = *size;
    return QX_OK;
  }

  const char* function_;
  MsgObj& object_;
  bool isDecompressing_;
  ImageAttributes image_;
};

}  // namespace

Result<ImageAttributes> getDicomAttributes(int32_t id, bool isDecompressing) {
  constexpr char kFunction[] = "getDicomAttributes";
  // A null object can mean either an unknown id or a library that is not initialized, so the state
  // is asked again below to choose the status.
  MsgObj* object = isInitialized() ? findObject(id) : nullptr;
  if (!object) {
    const QXStatus status = isInitialized() ? QX_ERR_MESSAGE_ID : QX_ERR_NOT_INITIALIZED;
    return logUnreadableSyntax(kFunction, status);
  }
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax, readImageSyntax(*object, kFunction));
  return AttributeReader(kFunction, *object, syntax, isDecompressing).read(nullptr);
}

Result<ImageAttributes> getHeaderAttributes(int32_t id, bool isDecompressing) {
  constexpr char kFunction[] = "getHeaderAttributes";
  MsgObj* object = isInitialized() ? findObject(id) : nullptr;
  const TagObj* pixelData = object ? QXI_FindTag(*object, QX_ATT_PIXEL_DATA) : nullptr;
  // Each look-up passes a null on, so the one test below covers a library that is not initialized,
  // an unknown id, absent pixel data and a missing header. Past that test the object is known to
  // exist.
  const ImageSize* header = pixelData ? queriedImageSize(*pixelData) : nullptr;
  if (!header) return QX_ERR_CALLBACK_FAILED;
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax,
                      readImageSyntax(*object, kFunction, SyntaxWording::Capitalized));
  // RLE data does not state rows and columns of its own, so there is no size to take from it.
  if (syntax == RLE) return QX_ERR_CALLBACK_FAILED;
  return AttributeReader(kFunction, *object, syntax, isDecompressing).read(header);
}

}  // namespace quexon

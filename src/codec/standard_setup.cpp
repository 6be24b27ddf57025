/*
 * Prepares a frame's codec context before its first pixels are processed, and answers questions
 * about compressed data by querying the engine. The set-up reads the image attributes, looks up
 * the transfer syntax in a table, loads the engine operation for the direction and runs the check
 * that belongs to the syntax. Only then does it derive the pixel format and coding options and
 * initialize the engine; the first refusal ends it. The queries use a parameter block of their
 * own, with the whole input queued and marked complete, so they share no state with a frame.
 */
#include "codec/standard_setup.h"

#include "codec/codec_call.h"
#include "foundation/config/config.h"
#include "message/object/transfer_syntax.h"
#include "message/pixel/image_attributes.h"
#include "message/upcalls.h"

namespace quexon {
namespace {

constexpr int32_t kByte = 8;
constexpr int32_t kMinLosslessBits = 2;
constexpr int32_t kMaxLosslessBits = 16;
constexpr int32_t kExtendedBits[] = {8, 10, 12};

/// A log text, which is worded a little differently for each direction.
struct Wording {
  const char* compress;
  const char* decompress;

  const char* operator()(Direction direction) const {
    return direction == Direction::Compress ? compress : decompress;
  }
};

constexpr Wording kFunction{kStandardCompressor, kStandardDecompressor};

/// Each check logs what it refuses.
using Check = QXStatus(const ImageAttributes&, Direction);

QXStatus refuse(Direction direction, const Wording& text) {
  return QX_REFUSE(kFunction(direction), "%s", text(direction));
}

/// The text ends with the name of the function.
QXStatus refuseByName(Direction direction, const char* prefix, const char* text) {
  // Prefix and text are joined without a space, so one of them has to bring it, as in "LOSSLESS"
  // and " requires bits stored between 2 and 16".
  return QX_REFUSE(kFunction(direction), "%s%s. %s", prefix, text, kFunction(direction));
}

QXStatus checkJpeg(const ImageAttributes& image, Direction direction) {
  if (image.syntax == JPEG_BASELINE && image.bitsStored != kByte) {
    return refuse(direction, {"BASELINE requires bits stored = 8",
                              "BASELINE must be 8 bits stored. QX_Standard_Decompressor"});
  }
  // A baseline image gets here with 8 bits, which the list holds, so this refuses extended images
  // alone, for example those with 16 bits stored.
  if (std::ranges::count(kExtendedBits, image.bitsStored) == 0) {
    return refuse(direction,
                  {"EXTENDED_2_4 requires bits stored = 8,10,or 12",
                   "EXTENDED_2_4 must be 8,10, or 12 bits stored. QX_Standard_Decompressor"});
  }
  // Samples of 8 bits in 16 are refused for compression alone: 12 in 16 pass, and so do 8 in 16
  // when decompressing.
  if (direction == Direction::Compress && image.bitsStored == kByte &&
      image.bitsAllocated > kByte) {
    return refuseByName(direction, "No support for LOSSY", " bits allocated=16, bits stored=8");
  }
  return QX_OK;
}

QXStatus checkLossless(const ImageAttributes& image, Direction direction) {
  if (image.bitsStored < kMinLosslessBits || image.bitsStored > kMaxLosslessBits) {
    return refuseByName(direction, "LOSSLESS", " requires bits stored between 2 and 16");
  }
  if (image.is(kYbrFull422)) {
    return refuse(direction, {"LOSSLESS YBR_FULL_422 not supported",
                              "LOSSLESS YBR_FULL_422 not supported. QX_Standard_Decompressor"});
  }
  return QX_OK;
}

// The caller decides isRgb, because a JPEG 2000 image with another photometric interpretation can
// still be decompressed to RGB.
QXStatus checkGreyOrRgb(const ImageAttributes& image, Direction direction, const char* process,
                        bool isRgb) {
  if (isRgb) {
    if (image.samplesPerPixel == kColourComponents && image.bitsAllocated == kByte &&
        image.bitsStored == kByte) {
      return QX_OK;
    }
    return refuseByName(direction, process,
                        " RGB requires 3 samples per pixel, 8 bits allocated and 8 bits stored");
  }
  if (!image.is(kMonochrome)) {
    return refuseByName(direction, "Unsupported photometric interpretation ",
                        image.photometric.c_str());
  }
  if (image.bitsStored <= image.bitsAllocated) return QX_OK;
  return refuseByName(direction, process,
                      " grayscale requires bits allocated to be >= bits stored");
}

QXStatus checkJpegLs(const ImageAttributes& image, Direction direction) {
  if (image.is(kYbrFull422)) {
    return refuse(direction, {"JLS YBR_FULL_422 not supported",
                              "JPEG-LS: YBR_FULL_422 not supported. QX_Standard_Decompressor"});
  }
  return checkGreyOrRgb(image, direction, "JPEG-LS:", image.is(kRgb));
}

// False for compression, where the pixels are laid out as the attributes say. The JPEG 2000 check,
// the layout and the options all ask here, so they agree on whether the output is RGB.
bool decompressesToRgb(const ImageAttributes& image, Direction direction) {
  return direction == Direction::Decompress &&
         decompressesToRgb(image.syntax, image.photometric, image.columns, image.chroma);
}

QXStatus checkJpeg2000(const ImageAttributes& image, Direction direction) {
  if (image.is(kYbrFull422)) {
    return refuse(direction, {"J2K YBR_FULL_422 not supported",
                              "JPEG_2000 YBR_FULL_422 not supported. QX_Standard_Decompressor"});
  }
  return checkGreyOrRgb(image, direction, "JPEG_2000",
                        image.is(kRgb) || decompressesToRgb(image, direction));
}

// One row of the table below. Syntaxes may share operations, as the lossless and lossy ones of
// JPEG-LS do; optionsFor then passes the difference on in options.lossy.
struct Process {
  QX_TRANSFER_SYNTAX syntax;
  CodecOperation compress;
  CodecOperation decompress;
  Check* check;
};

using enum CodecOperation;

// clang-format off
constexpr Process kProcesses[] = {
    {JPEG_BASELINE,           OP_D2SEPLUS, OP_SE2DPLUS, checkJpeg},
    {JPEG_EXTENDED_2_4,       OP_D2SEPLUS, OP_SE2DPLUS, checkJpeg},
    {JPEG_LOSSLESS_HIER_14,   OP_LIP3PLUS, OP_LIE3PLUS, checkLossless},
    {JPEG_LS_LOSSLESS,        OP_JLSP,     OP_JLSE,     checkJpegLs},
    {JPEG_LS_LOSSY,           OP_JLSP,     OP_JLSE,     checkJpegLs},
    {JPEG_2000_LOSSLESS_ONLY, OP_J2KP,     OP_J2KE,     checkJpeg2000},
    {JPEG_2000,               OP_J2KP,     OP_J2KE,     checkJpeg2000},
};
// clang-format on

/// Puts the operation for a syntax in the block, if this build has one.
Result<const Process&> loadProcess(CodecParmBlock& pic, QX_TRANSFER_SYNTAX syntax,
                                   Direction direction, const char* function) {
  const Process* process = std::ranges::find(kProcesses, syntax, &Process::syntax);
  if (process == std::end(kProcesses)) {
    // The log entry belongs to `function`, which may be a query, while the text names the codec
    // for the direction.
    return QX_REFUSE(function, "Transfer syntax unsupported by %s: %s ", kFunction(direction),
                     QXI_GetNameForSyntax(syntax));
  }
  pic.operation = direction == Direction::Compress ? process->compress : process->decompress;
  const CodecStatus status = PegasusLoadFromRes(pic.operation);
  if (status != CodecStatus::None) {
    return QX_REFUSE(function, "%s: failed to load Pegasus opcode %s (error: %d).",
                     kFunction(direction), operationName(pic.operation), static_cast<int>(status));
  }
  // The row outlives this call because the table is static, so the caller may hold the reference.
  return *process;
}

PixelFormat formatOf(const ImageAttributes& image, Direction direction) {
  PixelFormat format;
  format.width = static_cast<uint32_t>(image.columns);
  format.height = static_cast<uint32_t>(image.rows);
  if (image.is(kYbrFull422)) format.layout = PixelLayout::Ybr422;
  // Comes after the Ybr422 test to win over it: a YBR_FULL_422 image that is decompressed to RGB
  // must have the Rgb layout. An image that meets neither test keeps the default layout.
  if (image.is(kRgb) || decompressesToRgb(image, direction)) format.layout = PixelLayout::Rgb;
  format.bitsAllocated = static_cast<uint32_t>(image.bitsAllocated);
  format.bitsStored = static_cast<uint32_t>(image.bitsStored);
  // With the setting on, decompression ignores the sign given by the attributes, whatever the
  // syntax. Compression still takes it from pixelRepresentation.
  const bool trustsTheStream =
      direction == Direction::Decompress && configBool(COMPRESSION_J2K_SIGNED_TOLERANCE);
  format.isSigned = image.pixelRepresentation == 1 && !trustsTheStream;
  return format;
}

CodingOptions optionsFor(const ImageAttributes& image, Direction direction) {
  CodingOptions options;
  options.holdsYbr = isLossyJpeg(image.syntax) && decompressesToRgb(image, direction);
  options.luminanceFactor = configInt(COMPRESSION_LUM_FACTOR);
  options.chrominanceFactor = configInt(COMPRESSION_CHROM_FACTOR);
  options.rgbAsYbr422 = jpegTurnsRgbIntoYbr();
  options.lossy = isLossy(image.syntax);
  options.edgeWidth = static_cast<uint32_t>(image.edgeColumns);
  options.edgeHeight = static_cast<uint32_t>(image.edgeRows);
  const int32_t ratio = configInt(COMPRESSION_J2K_LOSSY_RATIO);
  // Quality takes precedence over the ratio. A ratio of 10 limits a frame of 524288 bytes to
  // 52428. A ratio above frameSize would divide down to 0, so the limit is at least 1. A ratio of
  // 0 or less sets no limit, which also keeps it from being a divisor.
  if (configBool(COMPRESSION_J2K_LOSSY_USE_QUALITY)) {
    options.quality = configInt(COMPRESSION_J2K_LOSSY_QUALITY);
  } else if (ratio > 0) {
    options.sizeLimit = std::max<uint32_t>(image.frameSize / static_cast<uint32_t>(ratio), 1);
  }
  const int32_t ignoreBadSuffix = configInt(IGNORE_JPEG_BAD_SUFFIX);
  // The setting has three states: a negative value leaves the default of the options, 0 refuses
  // and a positive one ignores. Other syntaxes keep the default.
  if (image.syntax == JPEG_LOSSLESS_HIER_14 && ignoreBadSuffix >= 0) {
    options.badSuffix = ignoreBadSuffix == 0 ? BadSuffix::Refuse : BadSuffix::Ignore;
  }
  return options;
}

Result<ImageAttributes> readAttributes(int32_t id, Direction direction) {
  const bool isDecompressing = direction == Direction::Decompress;
  if (configBool(COMPRESSION_USE_HEADER_QUERY)) {
    // A failed header query is not final: getDicomAttributes is tried next, and its failure is the
    // one that is logged and returned.
    if (Result<ImageAttributes> corrected = getHeaderAttributes(id, isDecompressing))
      return corrected;
  }
  Result<ImageAttributes> image = getDicomAttributes(id, isDecompressing);
  if (!image) QXlog_Function(kFunction(direction), QX_LOG_ERROR, "Failed to get image attributes.");
  return image;
}

QXStatus initializeEngine(CodecParmBlock& pic, Direction direction) {
  const CodecResponse response = Pegasus(pic, CodecRequest::Initialize);
  // Any other response ends the set-up, even a request for input, since no pixels have been queued
  // yet.
  if (response == CodecResponse::RES_DONE) return QX_OK;
  const char* status = getPegasusErrorText(pic.status);
  if (direction == Direction::Compress) {
    return QX_REFUSE(
        kStandardCompressor,
        "Pegasus responded with not RES_DONE when trying to init. Response = %d. Status = %s",
        static_cast<int>(response), status);
  }
  return QX_REFUSE(kStandardDecompressor,
                   "Pegasus responded with error when trying to init. Response = %d, Status = %s",
                   static_cast<int>(response), status);
}

}  // namespace

QXStatus setUpFrame(CodecContext& context, int32_t id, Direction direction) {
  QX_ASSIGN_OR_RETURN(context.image, readAttributes(id, direction));
  const ImageAttributes& image = context.image;
  // queuePixels interleaves three components of one byte each, so other planar input must stop
  // here. Decompression is exempt, because separating the planes afterwards goes by the real
  // sample size.
  if (direction == Direction::Compress && image.planarConfiguration == 1 &&
      (image.samplesPerPixel != kColourComponents || image.bitsAllocated != kByte)) {
    return QX_REFUSE(kStandardCompressor,
                     "Message must contain QX_ATT_PLANAR_CONFIGURATION (equal to 1) with 8 bits "
                     "allocated per sample");
  }
  QX_ASSIGN_OR_RETURN(const Process& process,
                      loadProcess(context.pic, image.syntax, direction, kFunction(direction)));
  // The check comes with the row, so the operation is loaded first. Format and options must both
  // be in the block before the engine is initialized, as the block is all it is given.
  QX_RETURN_IF_ERROR(process.check(image, direction));
  context.pic.format = formatOf(image, direction);
  context.pic.options = optionsFor(image, direction);
  QX_RETURN_IF_ERROR(initializeEngine(context.pic, direction));
  context.hasFailed = false;
  return QX_OK;
}

Result<ImageSize> queryEncapsulatedData(MsgObj& object, Bytes compressed) {
  constexpr char kQuery[] = "queryEncapsulatedData";
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax,
                      readImageSyntax(object, kQuery, SyntaxWording::Capitalized));
  CodecParmBlock pic;
  // Just the status is used. The row's check is not run, since it needs image attributes and this
  // query reads no more than the syntax.
  QX_RETURN_IF_ERROR(loadProcess(pic, syntax, Direction::Decompress, kQuery).status());
  pic.input.add(compressed);
  pic.input.complete = true;
  if (PegasusQuery(pic) != CodecResponse::RES_DONE) {
    return QX_REFUSE(kQuery, "Pegasus responded RES_ERR.  Status = %s",
                     getPegasusErrorText(pic.status));
  }
  // ImageSize takes the height before the width.
  return ImageSize{static_cast<int32_t>(pic.header.height), static_cast<int32_t>(pic.header.width)};
}

JpegChroma readJpegChroma(Bytes compressed) {
  CodecParmBlock pic;
  // Set directly instead of through loadProcess, so a failure here is not logged. A stream that
  // cannot be queried gives Unknown, and so does a grey one, which has a single component.
  pic.operation = CodecOperation::OP_SE2DPLUS;
  pic.input.add(compressed);
  pic.input.complete = true;
  if (PegasusQuery(pic) != CodecResponse::RES_DONE || pic.header.components != kColourComponents) {
    return JpegChroma::Unknown;
  }
  return pic.header.halvesChromaAcross ? JpegChroma::Pairs : JpegChroma::Other;
}

}  // namespace quexon

/*
 * Reads the attributes that describe an image, and derives from them the size of a frame and the
 * colour space that a codec leaves behind. The readers built on numberOrZero turn an unreadable
 * number into 0, which frameSize and readBitsAllocated refuse and readFrameCount takes as one
 * frame. ungroupsPairs serves both decompressedFrom and decompressesToRgb, so that frame size and
 * colour label agree. Some answers about lossy compression depend on the configuration at the time
 * of the call.
 */
#include "message/pixel/image_attributes.h"

#include <climits>

#include "foundation/config/config.h"
#include "foundation/library_state.h"
#include "foundation/text.h"
#include "message/object/object_syntax.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

// One flag for the library's state, not one per object; atomic, so that threads may set and test
// it without a lock.
constinit LibraryState<std::atomic<bool>> decompressorUsed;

// Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
uint64_t bytesFor(uint64_t bits) { return (bits + CHAR_BIT - 1) / CHAR_BIT; }

/// Whether the standard decompressor gives the pixels of a YBR_FULL_422 image of this syntax,
/// width and chrominance as RGB.
bool ungroupsPairs(QX_TRANSFER_SYNTAX syntax, int32_t columns, JpegChroma chroma) {
  // In YBR_FULL_422 two neighbouring pixels share their chrominance, so an odd width such as 511
  // leaves one without a partner. With Unknown chroma the width alone decides.
  return isLossyJpeg(syntax) && (columns % 2 != 0 || chroma == JpegChroma::Other);
}

}  // namespace

Result<uint32_t> FrameShape::frameSize() const {
  // Also catches attributes that could not be read, which readFrameShape gives as 0.
  if (std::min({rows, columns, samplesPerPixel, bitsAllocated}) <= 0) return QX_ERR_NO_VALUE;
  // Each step stays within 64 bits, whatever VR the numbers were read from.
  constexpr uint64_t kMostBits = uint64_t{UINT32_MAX} * CHAR_BIT;
  // Single bits are packed across samples, while other depths fill whole bytes: 12 bits take 16. A
  // 10 x 10 image of single bits has 100 bits, and so 13 bytes.
  const uint64_t bitsPerSample = bitsAllocated == 1 ? 1 : bytesFor(bitsAllocated) * CHAR_BIT;
  uint64_t bits = bitsPerSample;
  // YBR_FULL_422 stores two samples per pixel on average, whatever Samples per Pixel says: 512 x
  // 512 at 8 bits takes 524288 bytes, not 786432.
  for (const int32_t factor : {rows, columns, isYbr422 ? 2 : samplesPerPixel}) {
    // Dividing the limit tests the product before it is formed, so it cannot overflow, and the
    // final cast to 32 bits loses nothing.
    if (bits > kMostBits / static_cast<uint64_t>(factor)) return QX_ERR_OUT_OF_RANGE;
    bits *= static_cast<uint64_t>(factor);
  }
  return static_cast<uint32_t>(bytesFor(bits));
}

// The stored shape stays unchanged. Lossy JPEG in YBR_FULL_422 with 511 columns is counted by its
// samplesPerPixel again, since it comes out as RGB.
FrameShape FrameShape::decompressedFrom(QX_TRANSFER_SYNTAX syntax, JpegChroma chroma) const {
  FrameShape shape = *this;
  shape.isYbr422 = isYbr422 && !ungroupsPairs(syntax, columns, chroma);
  return shape;
}

int32_t numberOrZero(MsgObj& object, Tag tag) {
  const Result<int32_t> number = readNumber<int32_t>(object, tag);
  return number ? *number : 0;
}

FrameShape readFrameShape(MsgObj& object) {
  const Result<String> photometric = readText(object, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  return {numberOrZero(object, QX_ATT_ROWS), numberOrZero(object, QX_ATT_COLUMNS),
          numberOrZero(object, QX_ATT_SAMPLES_PER_PIXEL),
          numberOrZero(object, QX_ATT_BITS_ALLOCATED),
          photometric && startsWithIgnoringCase(*photometric, kYbrFull422)};
}

uint32_t readFrameCount(MsgObj& object) {
  return static_cast<uint32_t>(std::max(numberOrZero(object, QX_ATT_NUMBER_OF_FRAMES), 1));
}

// The reason goes to the log only; the caller gets the same status whatever it was.
QXStatus refuseMissingAttribute(const char* function, const char* name, QXStatus why) {
  QXlog_Function(function, QX_LOG_ERROR, "Message must contain %s: %s", name,
                 QX_Error_Message(why));
  return QX_ERR_CALLBACK_FAILED;
}

// An unreadable value arrives as 0 and is refused like any other depth, 12 included.
Result<int32_t> readBitsAllocated(MsgObj& object, const char* function) {
  const int32_t bits = numberOrZero(object, QX_ATT_BITS_ALLOCATED);
  if (bits == CHAR_BIT || bits == 2 * CHAR_BIT) return bits;
  QXlog_Function(function, QX_LOG_ERROR,
                 "Message must contain QX_ATT_BITS_ALLOCATED, and must be 8 or 16");
  return QX_ERR_CALLBACK_FAILED;
}

// The wording changes only the first letter of the message. The status is handed back so that a
// caller can log and return in one step.
QXStatus logUnreadableSyntax(const char* function, QXStatus why, SyntaxWording wording) {
  const char* reason = QX_Error_Message(why);
  if (wording == SyntaxWording::Capitalized) {
    QXlog_Function(function, QX_LOG_ERROR, "Error getting tag 0x00020010: %s", reason);
  } else {
    QXlog_Function(function, QX_LOG_ERROR, "error getting tag 0x00020010: %s", reason);
  }
  return why;
}

Result<QX_TRANSFER_SYNTAX> readImageSyntax(MsgObj& object, const char* function,
                                           SyntaxWording wording) {
  // The object's own syntax takes precedence; the attribute's UID is consulted only when there is
  // none.
  if (const Result<QX_TRANSFER_SYNTAX> own = objectSyntax(object)) return own;
  const Result<String> uid = readText(object, QX_ATT_TRANSFER_SYNTAX_UID);
  if (!uid) return logUnreadableSyntax(function, uid.status(), wording);
  if (const auto named = QXI_ConvertSyntaxToEnum(*uid)) return *named;
  QXlog_Function(function, QX_LOG_ERROR, "Unable to convert transfer syntax string: %s",
                 QX_Error_Message(QX_ERR_TRANSFER_SYNTAX));
  return QX_ERR_TRANSFER_SYNTAX;
}

bool isLossy(QX_TRANSFER_SYNTAX syntax) {
  // JPEG_2000 can hold either kind of stream, so the setting decides for it.
  return isLossyJpeg(syntax) || syntax == JPEG_LS_LOSSY ||
         (syntax == JPEG_2000 && configBool(COMPRESSION_WHEN_J2K_USE_LOSSY));
}

bool jpegTurnsRgbIntoYbr() {
  return ConfigTexts()[COMPRESSION_RGB_TRANSFORM_FORMAT] == kYbrFull422;
}

bool decompressesToRgb(QX_TRANSFER_SYNTAX syntax, std::string_view photometric) {
  if (isJpeg2000(syntax))
    return photometric.starts_with(kYbrIct) || photometric.starts_with(kYbrRct);
  // Compared in full, because YBR_FULL is also the beginning of YBR_FULL_422, which becomes RGB
  // only under the conditions of the overload below.
  return isLossyJpeg(syntax) && photometric == kYbrFull;
}

bool decompressesToRgb(QX_TRANSFER_SYNTAX syntax, std::string_view photometric, int32_t columns,
                       JpegChroma chroma) {
  return decompressesToRgb(syntax, photometric) ||
         (photometric.starts_with(kYbrFull422) && ungroupsPairs(syntax, columns, chroma));
}

std::atomic<bool>& standardDecompressorUsed() { return *decompressorUsed; }

}  // namespace quexon

// What the attributes of an object say of its frames, for the frame readers and the codecs alike.
#pragma once

#include <atomic>
#include <string_view>

#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

// Values of Photometric Interpretation (PS3.3 C.7.6.3.1.2), or how they begin.
inline constexpr std::string_view kMonochrome = "MONOCHROME";
inline constexpr std::string_view kPaletteColor = "PALETTE COLOR";
inline constexpr std::string_view kRgb = "RGB";
inline constexpr std::string_view kYbrFull = "YBR_FULL";
inline constexpr std::string_view kYbrFull422 = "YBR_FULL_422";
inline constexpr std::string_view kYbrIct = "YBR_ICT";
inline constexpr std::string_view kYbrRct = "YBR_RCT";

struct ImageSize {
  int32_t rows = 0;
  int32_t columns = 0;
};

/// How the first stream of a JPEG image samples its chrominance, which the label may not tell:
/// YBR_FULL_422 halves it across alone (PS3.3 C.7.6.3.1.2), but some writers give that label to
/// chrominance that is halved down as well, or not at all.
enum class JpegChroma : uint8_t {
  Unknown,  ///< not looked at, or no frame header of three components: the label is trusted
  Pairs,    ///< halved across alone (4:2:2), as pairs of pixels hold it
  Other,    ///< sampled otherwise, so that pairs would not hold what the stream does
};

struct FrameShape {
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t samplesPerPixel = 0;
  int32_t bitsAllocated = 0;
  bool isYbr422 = false;  ///< Two samples for each pixel, whatever samplesPerPixel says.

  /// The shape of a frame that the standard decompressor gives from this syntax and chrominance:
  /// JPEG gives YBR_FULL_422 of an odd width, or whose stream holds no pairs, as RGB (see
  /// decompressesToRgb).
  FrameShape decompressedFrom(QX_TRANSFER_SYNTAX syntax, JpegChroma chroma) const;

  /// The bytes of an uncompressed frame; single bits are packed. QX_ERR_NO_VALUE when a factor is
  /// missing, QX_ERR_OUT_OF_RANGE beyond 32 bits.
  Result<uint32_t> frameSize() const;
};

/// What cannot be read counts as 0.
FrameShape readFrameShape(MsgObj& object);
int32_t numberOrZero(MsgObj& object, Tag tag);

/// Number of Frames, and at least 1.
uint32_t readFrameCount(MsgObj& object);

// These log their failures under the name of a function.

/// Logs that an attribute is needed, and answers QX_ERR_CALLBACK_FAILED.
QXStatus refuseMissingAttribute(const char* function, const char* name, QXStatus why);

/// Bits Allocated, which must be 8 or 16.
Result<int32_t> readBitsAllocated(MsgObj& object, const char* function);

/// How the log words a (0002,0010) that cannot be read: the header query's readers begin with a
/// capital.
enum class SyntaxWording : bool { Plain, Capitalized };

/// The object's transfer syntax or, failing that, the one that its (0002,0010) names.
Result<QX_TRANSFER_SYNTAX> readImageSyntax(MsgObj& object, const char* function,
                                           SyntaxWording wording = SyntaxWording::Plain);
QXStatus logUnreadableSyntax(const char* function, QXStatus why,
                             SyntaxWording wording = SyntaxWording::Plain);

constexpr bool isLossyJpeg(QX_TRANSFER_SYNTAX syntax) {
  return syntax == JPEG_BASELINE || syntax == JPEG_EXTENDED_2_4;
}
constexpr bool isJpeg2000(QX_TRANSFER_SYNTAX syntax) {
  return syntax == JPEG_2000_LOSSLESS_ONLY || syntax == JPEG_2000;
}

// What the standard codecs do under the present settings, so that a copy can be labelled to match.

bool isLossy(QX_TRANSFER_SYNTAX syntax);
bool jpegTurnsRgbIntoYbr();

/// Whether the standard decompressor gives RGB for an image of this syntax and photometric
/// interpretation that is not RGB, whatever its width: JPEG 2000 undoes its own colour transforms
/// (YBR_ICT, YBR_RCT), and JPEG turns YBR_FULL into RGB, as other decoders do.
bool decompressesToRgb(QX_TRANSFER_SYNTAX syntax, std::string_view photometric);

/// The same for an image of this width whose first stream holds that chrominance. JPEG also turns
/// YBR_FULL_422 into RGB, as other decoders do, where the pairs of pixels that share their
/// chrominance in a native YBR_FULL_422 frame (PS3.3 C.7.6.3.1.2) cannot hold it: in a row of odd
/// width, and where the stream does not halve the chrominance across alone.
bool decompressesToRgb(QX_TRANSFER_SYNTAX syntax, std::string_view photometric, int32_t columns,
                       JpegChroma chroma);

/// Whether QX_Standard_Decompressor has begun a frame since the initialization or the last reset.
std::atomic<bool>& standardDecompressorUsed();

}  // namespace quexon

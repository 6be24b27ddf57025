/*
 * Rewrites the image attributes of a copy so that they describe its pixel data after a change of
 * compression. After compression, relabel corrects the colour space and the lossy mark, and
 * describeLossyCompression adds method, description, ratio and image type when the setting is on
 * and the syntax lossy. After decompression, the corrected size comes from the state of the
 * source's pixel data, and the colour space is judged by the source's syntax and label. Neither
 * entry point returns a status: a value that cannot be set is logged as a warning, and the
 * remaining ones are still tried.
 */
#include "message/pixel/header_update.h"

#include "foundation/config/config.h"
#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/pixel/pixel_state.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

struct CompressionInfo {
  QX_TRANSFER_SYNTAX syntax;
  uint64_t uncompressedSize;
};

// Reads the copy as it was labelled before compression, so it has to run before relabel.
Result<CompressionInfo> GetCompressionInfo(MsgObj& copy) {
  constexpr char kFunction[] = "GetCompressionInfo";
  // The compression could not have begun without the other image attributes.
  QX_RETURN_IF_ERROR(readBitsAllocated(copy, kFunction).status());
  QX_RETURN_IF_ERROR(readText(copy, QX_ATT_PHOTOMETRIC_INTERPRETATION).status());
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax, readImageSyntax(copy, kFunction));
  QX_ASSIGN_OR_RETURN(const uint32_t frameSize, readFrameShape(copy).frameSize());
  // Widened before multiplying, as many frames can pass 32 bits together. Ten frames of 512 x 512
  // with three 8-bit samples give 10 x 786432 = 7864320 bytes.
  return CompressionInfo{syntax, uint64_t{frameSize} * readFrameCount(copy)};
}

void warnUnlessDone(QXStatus status, const char* what) {
  if (status == QX_OK) return;
  QXlog(QX_LOG_WARNING, "Unable to %s after compression: %s", what, QX_Error_Message(status));
}

/// As "%5.2f" prints it, but with a point in any locale.
String formatRatio(float ratio) {
  // The width of 5 pads short numbers: 8.5 becomes " 8.50" with a leading space, and 12.5 becomes
  // "12.50".
  String text = formatText("%5.2f", static_cast<double>(ratio));
  std::ranges::replace(text, ',', '.');
  return text;
}

/// What RGB has become, or nothing.
std::string_view colourSpaceIn(QX_TRANSFER_SYNTAX syntax) {
  // The lossy and the reversible transform have different names, so the setting behind isLossy
  // also decides the label here. An empty answer makes relabel keep the old one.
  if (isJpeg2000(syntax)) return isLossy(syntax) ? kYbrIct : kYbrRct;
  return isLossyJpeg(syntax) && jpegTurnsRgbIntoYbr() ? kYbrFull422 : std::string_view();
}

// Meant for lossy syntaxes only: whatever is neither lossy JPEG nor JPEG-LS is named as JPEG 2000.
std::string_view methodOf(QX_TRANSFER_SYNTAX syntax) {
  if (isLossyJpeg(syntax)) return "ISO_10918_1";
  return syntax == JPEG_LS_LOSSY ? "ISO_14495_1" : "ISO_15444_1";
}

// Expects a lossy syntax, as methodOf does. The ratio appears only for JPEG-LS, and for JPEG 2000
// when it is not steered by quality; the other texts give the configured parameters.
String describe(QX_TRANSFER_SYNTAX syntax, const String& ratio) {
  if (isLossyJpeg(syntax)) {
    return formatText("JPEG %s: Luminance Factor: %d, Chrominance Factor: %d",
                      syntax == JPEG_BASELINE ? "Baseline (Process 1)" : "Extended (Process 2 & 4)",
                      configInt(COMPRESSION_LUM_FACTOR), configInt(COMPRESSION_CHROM_FACTOR));
  }
  if (syntax == JPEG_LS_LOSSY) {
    return formatText("JPEG-LS Lossy (Near-Lossless): Compression Ratio: %s:1", ratio.c_str());
  }
  if (configBool(COMPRESSION_J2K_LOSSY_USE_QUALITY)) {
    return formatText("JPEG 2000 Lossy: Compression Quality parameter: %d",
                      configInt(COMPRESSION_J2K_LOSSY_QUALITY));
  }
  return formatText("JPEG 2000 Lossy: Compression Ratio: %s:1", ratio.c_str());
}

// Replaces the first value of Image Type and keeps the others in their places: ORIGINAL, PRIMARY,
// null, AXIAL becomes DERIVED, PRIMARY, null, AXIAL. An attribute that is absent or has no values
// is left alone.
void markDerived(MsgObj& copy) {
  TagObj* imageType = QXI_FindTag(copy, QX_ATT_IMAGE_TYPE);
  if (!imageType || imageType->valueCount == 0) return;
  Vector<String> others;
  // Values count from 1, and the first is to be replaced, so the reading starts at 2. It is
  // finished before the first write, so a failure here leaves Image Type as it was.
  for (uint32_t number = 2; number <= imageType->valueCount; ++number) {
    Result<String> value = readText(copy, *imageType, number);
    if (!value && value.status() != QX_VALUE_IS_NULL) {
      return warnUnlessDone(value.status(), "get Image Type");
    }
    // A null value is kept as an empty string, to hold its position until it is written back as
    // null below.
    others.push_back(value ? *std::move(value) : String());
  }
  warnUnlessDone(QXI_SetValueCore(Which::First, copy, *imageType, "DERIVED"), "set Image Type");
  for (const String& value : others) {
    if (value.empty()) {
      warnUnlessDone(QXI_SetValueToNull(Which::Next, copy, *imageType), "set Image Type to null");
    } else {
      warnUnlessDone(QXI_SetValueCore(Which::Next, copy, *imageType, std::string_view(value)),
                     "set Image Type");
    }
  }
}

/// How the compression was made lossy, beyond the mark that it was.
void describeLossyCompression(MsgObj& copy, QX_TRANSFER_SYNTAX syntax, const String& ratio) {
  const auto set = [&](Tag tag, std::string_view text, const char* what) {
    warnUnlessDone(setValue(copy, tag, text), what);
  };
  set(QX_ATT_LOSSY_IMAGE_COMPRESSION_METHOD, methodOf(syntax), "set Lossy Image Compression");
  set(QX_ATT_DERIVATION_DESCRIPTION, describe(syntax, ratio), "set Derivation Description");
  set(QX_ATT_LOSSY_IMAGE_COMPRESSION_RATIO, ratio, "set Lossy Compression Ratio");
  markDerived(copy);
}

/// What the copy must say whatever the setting: what its pixel data holds, and that it was made
/// lossy (PS3.3 C.7.6.1.1.5). A reader that trusts the old label shows wrong colours.
void relabel(MsgObj& copy, QX_TRANSFER_SYNTAX syntax) {
  const Result<String> photometric = readText(copy, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  const std::string_view colourSpace = colourSpaceIn(syntax);
  // Only RGB is renamed. Other labels, such as those of monochrome images, stay, and so does one
  // that cannot be read; the lossy mark below does not depend on it.
  if (photometric && photometric->starts_with(kRgb) && !colourSpace.empty()) {
    warnUnlessDone(setValue(copy, QX_ATT_PHOTOMETRIC_INTERPRETATION, colourSpace),
                   "set Photometric Interpretation");
  }
  // The mark is only ever set here, not taken back: an image that was lossy before keeps its "01"
  // through a lossless compression.
  if (!isLossy(syntax)) return;
  warnUnlessDone(setValue(copy, QX_ATT_LOSSY_IMAGE_COMPRESSION, "01"),
                 "set Lossy Image Compression");
}

}  // namespace

void updateHeaderAfterCompression(MsgObj& copy, uint64_t compressedLength) {
  if (!configBool(UPDATE_GROUP_0028_ON_DUPLICATE)) return relabel(copy, copy.transferSyntax);
  // Has to come before relabel. Once RGB is renamed YBR_FULL_422, readFrameShape would count two
  // samples per pixel in place of three, and the ratio would come out a third too small.
  const Result<CompressionInfo> info = GetCompressionInfo(copy);
  if (!info) return;
  relabel(copy, info->syntax);
  if (!isLossy(info->syntax)) return;
  // Uncompressed by compressed size: 7864320 bytes pressed into 786432 give 10, written as
  // "10.00".
  const float ratio =
      static_cast<float>(info->uncompressedSize) / static_cast<float>(compressedLength);
  describeLossyCompression(copy, info->syntax, formatRatio(ratio));
}

void updateHeaderAfterDecompression(MsgObj& source, const TagObj& pixelData, MsgObj& copy) {
  // Without the standard decompressor the rules below about RGB need not hold, so the copy's
  // attributes are left as they are.
  if (!standardDecompressorUsed()) return;
  const auto set = [&](Tag tag, const ValueInput& value, const char* name) {
    const QXStatus status = setValue(copy, tag, value);
    if (status == QX_OK) return;
    QXlog(QX_LOG_WARNING, "Unable to set %s after decompression: %s", name,
          QX_Error_Message(status));
  };
  // Null when no size was queried; the copy then keeps its own Rows and Columns, and the source's
  // width decides about odd columns.
  const ImageSize* size = queriedImageSize(pixelData);
  if (size) {
    set(QX_ATT_ROWS, size->rows, "Rows");
    set(QX_ATT_COLUMNS, size->columns, "Columns");
  }
  // Whatever the setting, the copy names what the decompressor gave: no native syntax allows
  // YBR_ICT or YBR_RCT, and JPEG in YBR_FULL, or in YBR_FULL_422 of an odd width or without pairs
  // in its stream, is given as RGB.
  const int32_t columns = size ? size->columns : numberOrZero(source, QX_ATT_COLUMNS);
  // The source's label and syntax describe the compressed data, which is what decides the
  // decompressor's output. A width that cannot be read counts as 0, and so as even.
  const Result<String> photometric = readText(source, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  if (photometric && decompressesToRgb(source.transferSyntax, *photometric, columns,
                                       learntJpegChroma(pixelData))) {
    set(QX_ATT_PHOTOMETRIC_INTERPRETATION, kRgb, "Photometric Interpretation");
  }
}

}  // namespace quexon

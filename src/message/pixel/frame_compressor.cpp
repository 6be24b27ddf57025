/*
 * Compresses a copy's pixel data frame by frame. Blocks of arbitrary size come in through take,
 * which reads the image attributes on its first call, cuts the bytes at frame boundaries and sends
 * them through the compressor into a FragmentWriter that lasts for one frame. Bytes beyond the
 * expected number of frames are counted as padding and not stored. Once the last block has been
 * taken, finish updates the header and closes the value.
 */
#include "message/pixel/frame_compressor.h"

#include <cinttypes>

#include "foundation/text.h"
#include "message/object/attributes.h"
#include "message/pixel/header_update.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr int32_t kColourSamples = 3;

QXStatus refuse(const char* text) {
  QXlog(QX_LOG_ERROR, "%s", text);
  return QX_ERR_CALLBACK_FAILED;
}

QXStatus requireImageAttributes(MsgObj& copy) {
  constexpr std::pair<Tag, const char*> kRequired[] = {
      {QX_ATT_BITS_ALLOCATED, "Bits Allocated is required by the compressor"},
      {QX_ATT_ROWS, "rows is required by the compressor"},
      {QX_ATT_COLUMNS, "columns is required by the compressor"},
  };
  for (const auto& [tag, complaint] : kRequired) {
    if (!readNumber<int32_t>(copy, tag)) return refuse(complaint);
  }
  return QX_OK;
}

/// Gives Samples per Pixel the value that goes with the photometric interpretation, if it has none.
QXStatus supplySamplesPerPixel(MsgObj& copy, std::string_view photometric) {
  // The status tells the cases apart: a missing attribute is added first, an empty one just gets
  // its value, and other failures end the compression. An RGB image gets 3 samples.
  const QXStatus status = readNumber<int32_t>(copy, QX_ATT_SAMPLES_PER_PIXEL).status();
  if (status == QX_OK) return QX_OK;
  if (status == QX_ERR_TAG) {
    if (!QXI_newTag(copy, QX_ATT_SAMPLES_PER_PIXEL)) {
      return refuse("Failed to add the tag Sample Per Pixel");
    }
  } else if (status == QX_ERR_NO_VALUE || status == QX_VALUE_IS_NULL) {
    QXlog(QX_LOG_WARNING, "Sample Per Pixel has no values default value will be used");
  } else {
    return QX_ERR_CALLBACK_FAILED;
  }
  const int32_t samples = startsWithIgnoringCase(photometric, kMonochrome) ? 1 : kColourSamples;
  if (setValue(copy, QX_ATT_SAMPLES_PER_PIXEL, samples) == QX_OK) return QX_OK;
  return refuse("Failed to set the default value to tag Sample Per Pixel");
}

}  // namespace

QXStatus FrameCompressor::prepare() {
  QX_RETURN_IF_ERROR(requireImageAttributes(copy_));
  const Result<String> photometric = readText(copy_, QX_ATT_PHOTOMETRIC_INTERPRETATION);
  if (!photometric) return refuse("Photometric Interpretation is required by the compressor");
  QX_RETURN_IF_ERROR(supplySamplesPerPixel(copy_, *photometric));
  // The shape is read from the copy, so Samples per Pixel has to be supplied before this.
  const Result<uint32_t> frameSize = readFrameShape(copy_).frameSize();
  if (!frameSize) return refuse("The image attributes give no valid frame size for the compressor");
  frameSize_ = *frameSize;
  chooseStorage(copy_, pixelData_, frameSize_);
  return QX_OK;
}

// With frames of 100 bytes and a frame count of 2, a block of 150 completes the first frame and
// leaves 50 bytes missing from the second. A next block of 60 completes that one, and its other 10
// bytes become padding.
QXStatus FrameCompressor::take(Bytes block, bool isLast) {
  // A frame size of 0 means that prepare has not succeeded yet.
  if (frameSize_ == 0) QX_RETURN_IF_ERROR(prepare());
  while (!block.empty() && framesDone_ < frameCount_) {
    if (!writer_) {
      writer_.emplace(copy_, pixelData_, framesDone_ == 0 ? Which::First : Which::Next);
      bytesLeft_ = frameSize_;
    }
    const Bytes part = block.first(std::min<size_t>(block.size(), bytesLeft_));
    block = block.subspan(part.size());
    bytesLeft_ -= static_cast<uint32_t>(part.size());
    QX_RETURN_IF_ERROR(compress(part, bytesLeft_ == 0));
    if (bytesLeft_ == 0) QX_RETURN_IF_ERROR(endFrame());
  }
  padding_ += block.size();
  paddingBlocks_ += block.empty() ? 0 : 1;
  // A writer that still exists here belongs to a frame that the data did not fill.
  return isLast && writer_ ? endInsideFrame() : QX_OK;
}

QXStatus FrameCompressor::compress(Bytes part, bool endsFrame) {
  QX_ASSIGN_OR_RETURN(const Bytes output, compressor_.process(part, endsFrame));
  const QXStatus status = writer_->add(output, endsFrame);
  if (status != QX_OK) {
    QXlog(QX_LOG_ERROR, "Error in set encapsulation wrapper, failed to store encapsulated data: %s",
          QX_Error_Message(status));
  }
  return status;
}

QXStatus FrameCompressor::endFrame() {
  // The next frame gets a new writer, and the compressor is released so that it starts afresh too.
  writer_.reset();
  ++framesDone_;
  return compressor_.release();
}

// What happens to a short last frame depends on whether compressed bytes of it are stored: if not,
// the call fails; if so, the frame is ended as it stands and counted as done.
QXStatus FrameCompressor::endInsideFrame() {
  if (!writer_->hasStored()) {
    QXlog(QX_LOG_ERROR,
          "Unable to duplicate, size of pixel data too small and not a full frame.  Missing data: "
          "%" PRIu32 " bytes of %" PRIu32 " bytes in frame.",
          bytesLeft_, frameSize_);
    QX_RETURN_IF_ERROR(compressor_.release());
    return QX_ERR_REQUEST_NOT_MET;
  }
  QXlog(QX_LOG_T8,
        "When duplicating, size of pixel data was not a multiple of the frame size.  Could be "
        "padding.  Expected remaining data: %" PRIu32,
        bytesLeft_);
  // The empty last piece makes the writer store a held-back odd byte with its padding and mark the
  // end of the frame.
  QX_RETURN_IF_ERROR(writer_->add({}, true));
  return endFrame();
}

QXStatus FrameCompressor::finish() {
  if (padding_ > 0) {
    QXlog(QX_LOG_WARNING,
          "There are %" PRIu64 " bytes more than the current frame size of %" PRIu32
          " %s padding characters will be ignored",
          padding_, frameSize_, paddingBlocks_ > 1 ? "detected, the" : ". The");
  }
  if (!pixelData_.hasValue()) return QX_ERR_NO_VALUE;
  // Comes before closing, so the length used here is the one before the delimiter is appended.
  updateHeaderAfterCompression(copy_, pixelData_.length);
  return closeEncapsulatedValue(copy_, pixelData_);
}

}  // namespace quexon

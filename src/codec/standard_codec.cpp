// The standard compressor and decompressor: they feed the imaging engine piece by piece.
#include <cinttypes>

#include "codec/codec_call.h"
#include "codec/planes.h"
#include "codec/standard_setup.h"
#include "foundation/config/config.h"
#include "message/pixel/image_attributes.h"
#include "quexon/codecs.h"

namespace quexon {
namespace {

/// Y Y Cb Cr.
constexpr size_t kYbrGroupSize = 4;

/// Processes a piece in the frame's context. A frame that has failed stays failed.
QXStatus processPiece(const CodecCall& call, Direction direction,
                      QXStatus (&process)(CodecContext&, const CodecCall&)) {
  if (call.isFirst) {
    QX_RETURN_IF_ERROR(setUpFrame(call.newContext<CodecContext>(), call.id, direction));
  }
  auto& context = *static_cast<CodecContext*>(*call.context);
  // The flag goes up before the work and comes down only after it has succeeded, so an early
  // return or an exception in between leaves it up, and the next piece is turned away here. The
  // first piece gets through because setUpFrame lowers the flag as its last step.
  if (std::exchange(context.hasFailed, true)) return QX_ERR_CALLBACK_FAILED;
  QX_RETURN_IF_ERROR(process(context, call));
  context.hasFailed = false;
  return QX_OK;
}

bool isPlanar(const CodecContext& context) {
  return context.image.planarConfiguration == 1 && context.pic.format.layout == PixelLayout::Rgb;
}

QXStatus refuseFrameSize(const CodecContext& context, uint64_t processed) {
  return QX_REFUSE(kStandardCompressor, "Frame size: %" PRIu32 ", bytes processed: %" PRIu64,
                   context.image.frameSize, processed);
}

/// Queues the piece. The planes of a planar frame are queued together, once they are complete.
void queuePixels(CodecContext& context, Bytes piece) {
  if (!isPlanar(context)) return context.pic.input.add(piece);
  context.planes.append(piece);
  if (context.planes.size() < context.image.frameSize) return;
  // Two RGB pixels given as R1 R2 G1 G2 B1 B2 are queued as R1 G1 B1 R2 G2 B2. Bytes beyond
  // frameSize, such as padding, are cut off. One byte per sample is right because setUpFrame
  // refuses wider planar samples when compressing.
  context.planes =
      interleaved(context.planes.bytes().first(context.image.frameSize), kColourComponents, 1);
  context.pic.input.add(context.planes.bytes());
}

// QX_OK has two meanings here: the engine wants more input, or the frame is finished.
// compressPiece tells them apart by isDone, which is set on the last path alone.
QXStatus compressPixels(CodecContext& context, Bytes piece) {
  CodecParmBlock& pic = context.pic;
  queuePixels(context, piece);
  const CodecResponse response = context.advance();
  if (response == CodecResponse::RES_NEED_INPUT) {
    pic.input.keep();
    return QX_OK;
  }
  if (response == CodecResponse::RES_ERR) {
    return QX_REFUSE(kStandardCompressor, "Pegasus responded RES_ERR when executing.  Status = %s",
                     getPegasusErrorText(pic.status));
  }
  if (pic.format.frameSize() != context.image.frameSize) {
    QXlog_Function(kStandardCompressor, QX_LOG_ERROR,
                   "Pegasus returned RES_DONE before consuming entire image.");
    return refuseFrameSize(context, pic.format.frameSize());
  }
  // DICOM wants encapsulated data of even length. The padding comes before the size test so that
  // the added byte is counted: 4294967295 bytes become 4294967296 and are refused.
  if (pic.output.size() % 2 != 0) pic.output.appendByte(0);
  if (pic.output.size() >= UINT32_MAX) return QX_REFUSE(kStandardCompressor, "Frame too large");
  context.isDone = true;
  return QX_OK;
}

QXStatus compressPiece(CodecContext& context, const CodecCall& call) {
  const uint32_t frameSize = context.image.frameSize;
  context.bytesGiven += call.inputLength;
  // Padding after the frame is ignored, but a whole further frame would be lost.
  if (context.bytesGiven >= 2 * uint64_t{frameSize} + frameSize % 2) {
    // An odd frame is allowed its pad byte: for frameSize 5 the limit is 11, made of 5, the pad
    // and 5 more, so 10 bytes still pass. For frameSize 6 it is 12.
    return refuseFrameSize(context, context.bytesGiven);
  }
  if (context.pic.format.layout == PixelLayout::Ybr422 && context.bytesGiven == frameSize &&
      frameSize % kYbrGroupSize != 0) {
    return QX_REFUSE(kStandardCompressor, "YBR data should be given in a multiple of 4 bytes");
  }
  if (!context.isDone) QX_RETURN_IF_ERROR(compressPixels(context, call.piece()));
  if (!context.isDone) return call.isLast ? refuseFrameSize(context, context.bytesGiven) : QX_OK;

  // With the setting on, the frame goes out with the piece that completes it. The output is then
  // cleared while isDone stays set, so later pieces hand out an empty buffer instead of the same
  // frame again.
  if (call.isLast || configBool(COMPRESSION_ALLOW_FRAGS)) {
    call.handOut(context.pic.output.mutableBytes());
    context.pic.output.clear();
  }
  return QX_OK;
}

QXStatus compress(const CodecCall& call) {
  // Both refusals come before processPiece, so they create no context and leave hasFailed as it
  // was.
  if (!call.takesOutput()) return QX_ERR_CALLBACK_FAILED;
  if (call.isFirst && !call.input)
    return QX_REFUSE(kStandardCompressor, "Invalid input data buffer");
  return processPiece(call, Direction::Compress, compressPiece);
}

/// For a frame that is cut short, or is not of the size that the attributes say.
QXStatus refuseIncomplete(const CodecContext& context) {
  const uint32_t frameSize = context.image.frameSize;
  // The first number is frameSize less the decoded bytes. It is signed because the output can also
  // be too long: 120 bytes for a frame of 100 give -20.
  QXlog_Function(kStandardDecompressor, QX_LOG_ERROR,
                 "Pegasus returned prematurely, still waiting on frame data.(%" PRId64
                 " of %" PRIu32 " received) ",
                 int64_t{frameSize} - static_cast<int64_t>(context.pic.output.size()), frameSize);
  if (context.pic.status != CodecStatus::None) {
    QXlog_Function(kStandardDecompressor, QX_LOG_ERROR,
                   "Pegasus had error status with RES_DONE: %s",
                   getPegasusErrorText(context.pic.status));
  }
  return QX_ERR_REQUEST_NOT_MET;
}

QXStatus handOutPixels(CodecContext& context, const CodecCall& call) {
  CodecParmBlock& pic = context.pic;
  // The status goes back to None so that a size mismatch found further down is not logged together
  // with this error, which has had its warning.
  if (pic.status == CodecStatus::BadData) {
    QXlog_Function(kStandardDecompressor, QX_LOG_WARNING,
                   "Invalid format of JPEG, image still decompressed. JPEG EOI marker may be bad.");
    pic.status = CodecStatus::None;
  }
  if (pic.format.layout == PixelLayout::Ybr422 && pic.format.pixelCount() % 2 != 0) {
    return QX_REFUSE(kStandardDecompressor, "YBR data was not returned in a multiple of 4 bytes.");
  }
  if (pic.output.size() != context.image.frameSize) return refuseIncomplete(context);
  // The reverse of queuePixels. Samples may be wider than a byte here, as setUpFrame limits planar
  // images to 8 bits for compression alone, so the size is taken from the format.
  if (isPlanar(context)) {
    pic.output = separated(pic.output.bytes(), kColourComponents, pic.format.sampleSize());
  }
  context.isDone = true;
  call.handOut(pic.output.mutableBytes());
  return QX_OK;
}

/// Without an offset table, a frame that was cut short would run on into the next one, which begins
/// as it does. Every place of the input is looked at, not only where a piece begins, so that the
/// answer does not depend on where the storage happens to split the bytes.
bool runsIntoAnotherFrame(Bytes queued, size_t& checkedTo) {
  constexpr size_t kShortestStart = 4;
  constexpr size_t kLongestStart = 24;
  const std::string_view text = asText(queued);
  // Places before checkedTo were compared in full by earlier calls. Resuming there needs `queued`
  // to begin with the frame's first byte each time, since that start is what is searched for.
  size_t place = std::max(checkedTo, kShortestStart);
  // Near the start, what must come again is only as long as what lies before the place.
  for (; place < kLongestStart; ++place) {
    // Place p needs 2p bytes: with 18 queued, place 9 can be compared but place 10 must wait for
    // 20, so the next call starts there.
    if (place + place > text.size()) {
      checkedTo = place;
      return false;
    }
    if (text.compare(place, place, text, 0, place) == 0) return true;
  }
  if (text.find(text.substr(0, kLongestStart), place) != text.npos) return true;
  // The last 23 places lack a full 24 bytes and are looked at again with the next piece. Of 100
  // bytes, place 76 was the last complete one and 77 is next.
  checkedTo = std::max(place, text.size() + 1 - kLongestStart);
  return false;
}

QXStatus decompressPiece(CodecContext& context, const CodecCall& call) {
  // Tested here, unlike in compress, because the answer depends on isDone: an empty last call
  // after a finished frame may come without a place for output. Any other such call also marks the
  // frame as failed.
  if (!call.takesOutput()) {
    const bool isFlush = context.isDone && call.isLast && call.inputLength == 0;
    return isFlush ? QX_OK : QX_ERR_CALLBACK_FAILED;
  }
  if (context.isDone) {
    if (call.isLast && call.inputLength != 0) {
      QXlog_Function(kStandardDecompressor, QX_LOG_WARNING,
                     "Decompressor did not return data on AisLast call. QX_Standard_Decompressor");
    }
    return QX_OK;
  }

  CodecParmBlock& pic = context.pic;
  pic.input.add(call.piece());
  if (runsIntoAnotherFrame(pic.input.bytes(), context.repeatsCheckedTo)) {
    return refuseIncomplete(context);
  }
  pic.input.complete = call.isLast;
  const CodecResponse response = context.advance();
  if (response == CodecResponse::RES_DONE) return handOutPixels(context, call);
  if (response == CodecResponse::RES_NEED_INPUT && !call.isLast) {
    pic.input.keep();
    return QX_OK;
  }
  // Wanting more after the last piece means that the stream was cut short. That and disagreeing
  // dimensions give QX_ERR_REQUEST_NOT_MET; what remains is reported as an error of the engine.
  if (response == CodecResponse::RES_NEED_INPUT || pic.status == CodecStatus::DimensionsDisagree) {
    return refuseIncomplete(context);
  }
  return QX_REFUSE(kStandardDecompressor,
                   "Pegasus responded RES_ERR when decompressing.  Status = %s",
                   getPegasusErrorText(pic.status));
}

QXStatus decompress(const CodecCall& call) {
  // Noted before the set-up, so a frame that is then refused counts as use too.
  if (call.isFirst && isInitialized()) standardDecompressorUsed() = true;
  return processPiece(call, Direction::Decompress, decompressPiece);
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Standard_Compressor(int32_t msgID, void** context, uint32_t inputLength,
                                        void* input, uint32_t* outputLength, void** output,
                                        int isFirst, int isLast, int release) {
  const CodecCall call{msgID,  context, inputLength, input,  outputLength,
                       output, isFirst, isLast,      release};
  return runCodec<CodecContext>(kStandardCompressor, call, [&] { return compress(call); });
}

QXStatus QX_CALL QX_Standard_Decompressor(int32_t msgID, void** context, uint32_t inputLength,
                                          void* input, uint32_t* outputLength, void** output,
                                          int isFirst, int isLast, int release) {
  const CodecCall call{msgID,  context, inputLength, input,  outputLength,
                       output, isFirst, isLast,      release};
  return runCodec<CodecContext>(kStandardDecompressor, call, [&] { return decompress(call); });
}

QXStatus QX_CALL QX_Thread_Release() {
  return exported([] {
    PegasusLibThreadTerm();
    return QX_OK;
  });
}

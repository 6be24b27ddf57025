// The RLE compressor and decompressor.
#include <climits>
#include <optional>

#include "codec/attributes.h"
#include "codec/codec_call.h"
#include "codec/rle_frame.h"
#include "message/pixel/frame_hand_over.h"
#include "message/pixel/image_attributes.h"
#include "quexon/codecs.h"

namespace quexon {
namespace {

constexpr char kCompressor[] = "QX_RLE_Compressor";
constexpr char kDecompressor[] = "QX_RLE_Decompressor";

// The state of one frame between calls. beginFrame replaces it at the first piece, and the later
// pieces find it through the caller's context pointer.
struct RleContext : BufferRecord {
  RleContext() = default;
  RleContext(const RleContext&) = delete;
  RleContext& operator=(const RleContext&) = delete;
  ~RleContext() {
    // The body runs before the members are destroyed, so the buffer that decompress offered is
    // withdrawn while it still exists.
    if (decoder) FrameHandOver::withdraw(decoder->frameBuffer());
  }

  RleFormat format;
  // Set once the frame has been handed out; later calls then only judge the surplus input.
  bool isDone = false;

  // Of the compressor.
  ByteBuffer gathered;
  // Held here and not in a local, so that the bytes given to handOut outlive the call.
  ByteBuffer encoded;

  // Of the decompressor.
  std::optional<RleFrameDecoder> decoder;
  std::optional<RleHeaderFinder> nextHeader;
};

/// Leaves a new context, or none after a failure.
QXStatus beginFrame(const CodecCall& call, const char* function, const char* role) {
  // Done before the checks, so that a refused frame can't leave the context of the frame before it
  // in place.
  call.freeContext<RleContext>();
  QX_ASSIGN_OR_RETURN(const ImageAttributes image, getDicomAttributes(call.id));
  if (image.syntax != RLE) {
    return QX_REFUSE(function, "%s called for non RLE transfer syntax.", role);
  }
  if (image.is(kYbrFull422) || (image.samplesPerPixel != 1 && image.samplesPerPixel != 3)) {
    return QX_REFUSE(function, "RLE requires 1 or 3 full samples per pixel");
  }
  // Sample size is in bytes: 16 bits allocated give 2.
  call.newContext<RleContext>().format = {
      static_cast<size_t>(image.rows), static_cast<size_t>(image.columns),
      static_cast<size_t>(image.samplesPerPixel),
      static_cast<size_t>(image.bitsAllocated / CHAR_BIT), image.planarConfiguration == 1};
  return QX_OK;
}

// Gathers the pieces of a frame and encodes them at the last one, since the encoder wants the
// frame in one run of bytes.
QXStatus compress(const CodecCall& call) {
  if (!call.takesOutput()) return QX_ERR_CALLBACK_FAILED;
  if (call.isFirst) QX_RETURN_IF_ERROR(beginFrame(call, kCompressor, "Compressor"));
  auto& context = *static_cast<RleContext*>(*call.context);
  const size_t frameSize = context.format.frameSize();
  // After the frame is done, frameSize stands for what was taken, because a frame that came whole
  // was never put in gathered. The sum is made in 64 bits so that a large inputLength can't wrap
  // it.
  const uint64_t given =
      (context.isDone ? frameSize : context.gathered.size()) + uint64_t{call.inputLength};
  // A frame of odd size may bring one byte of padding: with 15 bytes, 16 are accepted and 17 are
  // an overrun. An even size allows none.
  if (given > uint64_t{frameSize} + frameSize % 2) {
    QXlog_Function(kCompressor, QX_LOG_ERROR,
                   "Internal error, buffer overrun on input pixel buffer.  Frame size: %zu",
                   frameSize);
    call.freeContext<RleContext>();
    return QX_ERR_REQUEST_NOT_MET;
  }
  if (context.isDone) return QX_OK;

  // A frame that comes in one piece is encoded straight from the input, without a copy.
  const bool comesWhole = call.isLast && context.gathered.empty();
  if (!comesWhole) context.gathered.append(call.piece());
  if (!call.isLast) return QX_OK;
  const Bytes frame = comesWhole ? call.piece() : context.gathered.bytes();
  if (frame.size() < frameSize) {
    QXlog_Function(kCompressor, QX_LOG_ERROR, "Frame size: %zu, bytes processed: %zu", frameSize,
                   frame.size());
    return QX_ERR_REQUEST_NOT_MET;
  }
  // Taking the first frameSize bytes drops the padding byte, if there is one.
  if (!encodeRleFrame(context.format, frame.first(frameSize), context.encoded)) {
    return QX_REFUSE(kCompressor, "RLE frame too large");
  }
  context.isDone = true;
  call.handOut(context.encoded.mutableBytes());
  return QX_OK;
}

/// Null when more input may still mend it.
const char* faultText(RleFrameDecoder::Progress progress, bool isLast) {
  using Progress = RleFrameDecoder::Progress;
  // The first four faults stand whatever follows. A run or frame that is merely unfinished is a
  // fault only at the last piece.
  switch (progress) {
    case Progress::BadHeader: return "RLE header invalid";
    case Progress::RunCrossesFrame: return "RLE run crosses frame boundary";
    case Progress::RunCrossesSegment: return "RLE run crosses RLE segment boundary";
    case Progress::SegmentShort: return "RLE frame incomplete";
    case Progress::InsideRun: return isLast ? "RLE run incomplete" : nullptr;
    default: return isLast ? "RLE frame incomplete" : nullptr;
  }
}

// Decodes piece by piece and hands the frame out as soon as it is complete, which may be before
// the last piece.
QXStatus decompress(const CodecCall& call) {
  if (!call.takesOutput()) {
    if (call.isLast) return QX_OK;
    call.freeContext<RleContext>();
    return QX_ERR_CALLBACK_FAILED;
  }
  if (call.isFirst) QX_RETURN_IF_ERROR(beginFrame(call, kDecompressor, "Decompressor"));
  auto& context = *static_cast<RleContext*>(*call.context);
  // What follows the last run in the frame's fragment is looked at too, so that the answer does not
  // depend on how much of it came in the piece with that run.
  if (context.isDone && (!context.nextHeader || !context.nextHeader->find(call.piece()))) {
    return QX_OK;
  }
  // Reached only when the search above has found a header after the finished frame.
  if (context.isDone) return QX_REFUSE(kDecompressor, "RLE frame incomplete");
  // Both are made at the first piece and kept, as a run or a header may be split between pieces.
  if (!context.decoder) {
    context.decoder.emplace(context.format);
    context.nextHeader.emplace(context.format);
  }
  // The search comes before decoding, so a piece in which a further header is found is refused
  // even if it would also have completed the frame.
  if (context.nextHeader->find(call.piece())) {
    return QX_REFUSE(kDecompressor, "RLE frame incomplete");
  }

  const RleFrameDecoder::Progress progress = context.decoder->decode(call.piece());
  if (progress != RleFrameDecoder::Progress::Complete) {
    const char* fault = faultText(progress, call.isLast);
    // Without a fault the answer is QX_OK with nothing handed out, and the next piece carries on
    // from here.
    return fault ? QX_REFUSE(kDecompressor, "%s", fault) : QX_OK;
  }
  context.isDone = true;
  call.handOut(context.decoder->frame());
  // The offer lasts no longer than the context, whose destructor withdraws the same buffer.
  FrameHandOver::offer(context.decoder->frameBuffer());
  return QX_OK;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_RLE_Compressor(int32_t msgID, void** context, uint32_t inputLength, void* input,
                                   uint32_t* outputLength, void** output, int isFirst, int isLast,
                                   int release) {
  // The values are matched to the members of CodecCall by position, so their order here must
  // follow its declaration.
  const CodecCall call{msgID,  context, inputLength, input,  outputLength,
                       output, isFirst, isLast,      release};
  return runCodec<RleContext>(kCompressor, call, [&] { return compress(call); });
}

QXStatus QX_CALL QX_RLE_Decompressor(int32_t msgID, void** context, uint32_t inputLength,
                                     void* input, uint32_t* outputLength, void** output,
                                     int isFirst, int isLast, int release) {
  const CodecCall call{msgID,  context, inputLength, input,  outputLength,
                       output, isFirst, isLast,      release};
  return runCodec<RleContext>(kDecompressor, call, [&] { return decompress(call); });
}

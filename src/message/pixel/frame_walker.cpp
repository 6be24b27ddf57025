#include "message/pixel/frame_walker.h"

#include <cinttypes>

#include "quexon/library.h"
#include "quexon/log.h"

namespace quexon {
namespace {

/// Whether the bytes end as a JPEG or JPEG 2000 stream does, perhaps with a pad byte.
bool endsWithEndOfImage(Bytes bytes) {
  using namespace std::string_view_literals;
  return asText(bytes).ends_with("\xFF\xD9"sv) || asText(bytes).ends_with("\xFF\xD9\0"sv);
}

QXStatus checkDecompression(QXStatus status, const char* ofWhat) {
  if (status == QX_OK) return QX_OK;
  QXlog(QX_LOG_ERROR, "Decompression of the %s failed, error [%d] \"%s\"", ofWhat, status,
        QX_Error_Message(status));
  return QX_ERR_CODEC;
}

}  // namespace

FrameWalker::FrameWalker(const MsgObj& object, ValueStream& stream, ItemParser& items,
                         const FrameRules& rules, uint32_t frame)
    : stream_(stream),
      items_(items),
      rules_(rules),
      frame_(frame),
      start_(stream.offset() - items.readAhead().size()),
      decompressor_(rules.decompressor, object.id, CodecRun::Role::Decompressor) {}

Result<FrameOutcome> FrameWalker::read(PieceSink sink) {
  stream_.setFrame(frame_);
  QX_ASSIGN_OR_RETURN(bool goesOn, items_.hasFragment());
  if (!goesOn) return FrameOutcome::NoFrame;
  for (;;) {
    QX_ASSIGN_OR_RETURN(const bool hasEnded, readFragment(sink));
    if (hasEnded) break;
    QX_ASSIGN_OR_RETURN(goesOn, items_.hasFragment());
    if (goesOn) continue;
    QX_RETURN_IF_ERROR(deliver({}, true, sink));
    break;
  }
  QX_RETURN_IF_ERROR(checkDecompression(decompressor_.release(), "data release"));
  if (!goesOn) return FrameOutcome::WasLast;
  return judgeWhatFollows();
}

Result<bool> FrameWalker::readFragment(PieceSink sink) {
  items_.enterFragment();
  do {
    QX_ASSIGN_OR_RETURN(const Bytes piece, items_.takePiece());
    const bool isLastPiece = items_.isFragmentDone() && endsFrame(piece);
    QX_RETURN_IF_ERROR(deliver(piece, isLastPiece, sink));
    if (isLastPiece) return true;

    // A decompressor shows the end of a frame by having given all of it. It is given the rest of
    // the fragment all the same, in which it may find the start of another frame that a frame cut
    // short ran into: memory and a callback cut the fragment at other places, and must get the
    // same answer.
    if (decompressor_ && delivered_ != 0 && delivered_ % rules_.frameSize == 0) {
      while (!items_.isFragmentDone()) {
        QX_ASSIGN_OR_RETURN(const Bytes rest, items_.takePiece());
        QX_RETURN_IF_ERROR(
            checkDecompression(decompressor_.process(rest, false).status(), "unexpected data"));
      }
      QX_RETURN_IF_ERROR(checkDecompression(decompressor_.flush(), "unexpected data"));
      return true;
    }
  } while (!items_.isFragmentDone());
  return false;
}

// At the end of a fragment. Where this misses, the delimiter ends the frame.
bool FrameWalker::endsFrame(Bytes lastPiece) const {
  const Vector<uint32_t>& entries = rules_.table.entries;
  if (frame_ + size_t{1} < entries.size()) {
    return stream_.offset() - start_ + entries[frame_] == entries[frame_ + 1];
  }
  if (entries.empty() && rules_.frameCount > 1) return rules_.fragmentsAreFrames && !decompressor_;
  if (stream_.length()) return stream_.offset() + kEncapHeaderSize == *stream_.length();
  return entries.empty() && endsWithEndOfImage(lastPiece);
}

QXStatus FrameWalker::deliver(Bytes piece, bool endsFrame, PieceSink sink) {
  const Result<Bytes> output = decompressor_.process(piece, endsFrame);
  QX_RETURN_IF_ERROR(checkDecompression(
      output.status(), items_.isFragmentDone() ? "frame/fragment end" : "data segment"));
  if (!output->empty()) {
    if (const QXStatus status = sink(*output, {delivered_ == 0, false}); status != QX_OK) {
      QXlog(QX_LOG_ERROR, "User callback function returned an error: %s", QX_Error_Message(status));
      return status;
    }
    delivered_ += output->size();
  }
  if (decompressor_) countDecompressed(output->size(), endsFrame);
  return QX_OK;
}

void FrameWalker::countDecompressed(size_t count, bool endsFrame) {
  decompressed_ += count;
  if (decompressed_ > rules_.frameSize || (endsFrame && decompressed_ < rules_.frameSize)) {
    QXlog(QX_LOG_WARNING,
          "Frame decompression returned %" PRIu64 " bytes, expected frame size %" PRIu32 " bytes",
          decompressed_, rules_.frameSize);
    decompressed_ = 0;
  }
}

Result<FrameOutcome> FrameWalker::judgeWhatFollows() {
  const size_t entries = rules_.table.entries.size();
  const size_t next = frame_ + size_t{1};
  if (next < entries) return FrameOutcome::MoreFollow;
  // Several frames without a table go on as long as there are fragments.
  const bool isCounted = entries > 0 || rules_.frameCount == 1;
  if (isCounted && next >= rules_.frameCount) return FrameOutcome::WasLast;
  QX_ASSIGN_OR_RETURN(const bool goesOn, items_.hasFragment());
  return goesOn ? FrameOutcome::MoreFollow : FrameOutcome::WasLast;
}

}  // namespace quexon

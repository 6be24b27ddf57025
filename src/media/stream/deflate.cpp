#include "media/stream/deflate.h"

#include <algorithm>

#include "foundation/log/log.h"

namespace quexon {
namespace {

constexpr int kRawWindowBits = -MAX_WBITS;
constexpr int kMemoryLevel = 8;
constexpr size_t kInflatedPieceSize = size_t{28} * 1024;

QXStatus zlibFailure(const char* call, int code, const z_stream& stream) {
  QXlog(QX_LOG_ERROR, "Unexpected error with %s: (%d)%s: %s", call, code, zError(code),
        stream.msg ? stream.msg : "");
  return QX_ERR_ZLIB;
}

QXStatus endMismatch() {
  QXlog(QX_LOG_ERROR, "Unexpected error: Last flags don't match (QXI_inflate)");
  return QX_ERR_ZLIB;
}

void setInput(z_stream& stream, Bytes input) {
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
}

void setOutput(z_stream& stream, MutableBytes output) {
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
}

}  // namespace

// A run that failed is not released: its stream is only freed.
Deflater::~Deflater() {
  if (isStarted_) deflateEnd(&stream_);
}

QXStatus Deflater::release() {
  if (!std::exchange(isStarted_, false)) return QX_OK;
  const int code = deflateEnd(&stream_);
  if (code != Z_OK) {
    QXlog(QX_LOG_ERROR, "Unexpected error with deflateEnd: (%d)%s", code, zError(code));
    return QX_ERR_ZLIB;
  }
  QXlog(QX_LOG_INFO, "Deflate resources released");
  return QX_OK;
}

QXStatus Deflater::start() {
  const int code = deflateInit2(&stream_, configInt(DEFLATE_COMPRESSION_LEVEL), Z_DEFLATED,
                                kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return zlibFailure("deflateInit2", code, stream_);
  isStarted_ = true;
  QXlog(QX_LOG_INFO, "Deflate resources allocated");
  return QX_OK;
}

QXStatus Deflater::QXI_deflate(Bytes input, bool isLast, Taker take) {
  if (!isStarted_) QX_RETURN_IF_ERROR(start());
  const int mode = isLast ? Z_FINISH : configBool(DEFLATE_ALLOW_FLUSH) ? Z_SYNC_FLUSH : Z_NO_FLUSH;
  setInput(stream_, input);
  while (true) {
    setOutput(stream_, output_.mutableBytes().subspan(used_));
    const int code = deflate(&stream_, mode);
    if (code == Z_STREAM_ERROR) return zlibFailure("deflate", code, stream_);
    used_ = output_.size() - stream_.avail_out;
    if (code == Z_STREAM_END) return handOver(true, take);
    if (stream_.avail_out != 0) return mode == Z_SYNC_FLUSH ? handOver(false, take) : QX_OK;
    QX_RETURN_IF_ERROR(handOver(false, take));
  }
}

QXStatus Deflater::handOver(bool isLast, Taker take) {
  if (isLast && used_ % 2 != 0) output_.data()[used_++] = 0;
  const size_t heldBack = used_ % 2;
  const size_t ready = used_ - heldBack;
  if (ready == 0 && !isLast) return QX_OK;
  QX_RETURN_IF_ERROR(take(output_.bytes().first(ready), isLast));
  if (heldBack != 0) output_.data()[0] = output_.data()[ready];
  used_ = heldBack;
  return QX_OK;
}

// A stream that zlib, or the end of the input, found at fault is only freed.
Inflater::~Inflater() {
  if (!isStarted_) return;
  inflateEnd(&stream_);
  if (!hasFailed_) QXlog(QX_LOG_INFO, "Inflate resources released");
}

QXStatus Inflater::start() {
  output_.resize(kInflatedPieceSize);
  const int code = inflateInit2(&stream_, kRawWindowBits);
  if (code != Z_OK) return zlibFailure("inflateInit2", code, stream_);
  isStarted_ = true;
  QXlog(QX_LOG_INFO, "Inflate resources allocated");
  return QX_OK;
}

Result<Bytes> Inflater::QXI_inflate(Giver give) {
  while (!hasEnded_) {
    if (!mayHaveOutput_) {
      const QXStatus status = refill(give);
      if (status == QX_END_OF_DATA && isStarted_) return failed(endMismatch());
      if (status != QX_OK) return status;
    }
    if (!isStarted_) QX_RETURN_IF_ERROR(start());
    QX_ASSIGN_OR_RETURN(const Bytes piece, inflateSome());
    if (!piece.empty()) return piece;
  }
  return checkEnd(give);
}

QXStatus Inflater::refill(Giver give) {
  if (input_.empty()) input_ = std::exchange(queued_, {});
  if (!input_.empty()) return QX_OK;
  QX_ASSIGN_OR_RETURN(input_, give());
  return QX_OK;
}

Result<Bytes> Inflater::inflateSome() {
  if (fault_ != Z_OK) return failed(zlibFailure(faultyCall_, fault_, stream_));
  // A call that goes on with input that filled the last piece is a subsequent one.
  const char* call = mayHaveOutput_ ? "subsequent inflate" : "inflate";
  setInput(stream_, input_);
  setOutput(stream_, output_.mutableBytes());
  const int code = inflate(&stream_, Z_NO_FLUSH);
  const Bytes piece = output_.bytes().first(output_.size() - stream_.avail_out);
  // Z_BUF_ERROR says only that nothing more can be done without more input.
  if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
    if (piece.empty()) return failed(zlibFailure(call, code, stream_));
    // What came out before the fault goes first, so that a reading ends at the same place however
    // its blocks are cut.
    fault_ = code;
    faultyCall_ = call;
    mayHaveOutput_ = true;
    return piece;
  }
  input_ = input_.last(stream_.avail_in);
  hasEnded_ = code == Z_STREAM_END;
  mayHaveOutput_ = stream_.avail_out == 0;
  return piece;
}

// The pad byte may follow the stream. Anything else that does (some writers add a checksum) is
// passed over with a warning, in whatever blocks it comes: the data set is whole.
QXStatus Inflater::checkEnd(Giver give) {
  while (true) {
    const QXStatus status = refill(give);
    const bool isTrailer = trailing_ > 1 || firstTrailing_ != 0;
    if (status == QX_END_OF_DATA && isTrailer && !std::exchange(toldOfTrailer_, true)) {
      QXlog(QX_LOG_WARNING, "Bytes after the end of the deflated data ignored: %u",
            static_cast<uint32_t>(trailing_));
    }
    if (status != QX_OK) return status;
    if (trailing_ == 0) firstTrailing_ = input_[0];
    trailing_ += input_.size();
    input_ = {};
  }
}

void Inflater::keepInput() {
  ByteBuffer kept(input_);
  kept.append(queued_);
  held_ = std::move(kept);
  input_ = held_.bytes();
  queued_ = {};
}

}  // namespace quexon

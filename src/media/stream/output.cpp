#include "media/stream/output.h"

#include <algorithm>

#include "foundation/config/config.h"
#include "media/stream/deflate.h"

namespace quexon {
namespace {

constexpr int32_t kLeastBufferSize = 64;

/// The application's functions take sizes of 31 bits.
constexpr size_t kMostInABlock = size_t{1} << 30;

constexpr size_t evenPart(size_t size) { return size - size % 2; }

}  // namespace

size_t workBufferSize() { return std::max(configInt(WORK_BUFFER_SIZE), kLeastBufferSize); }

size_t StreamOutput::roomFor(size_t bufferSize) {
  return evenPart(std::clamp<size_t>(bufferSize, kLeastBufferSize, kMostInABlock));
}

StreamOutput::StreamOutput(BlockSink sink, size_t bufferSize)
    : sink_(sink), owned_(roomFor(bufferSize)), buffer_(owned_.mutableBytes()) {}

StreamOutput::StreamOutput(BlockSink sink, MutableBytes room)
    : sink_(sink), buffer_(room.first(evenPart(room.size()))) {}

StreamOutput::~StreamOutput() = default;

void StreamOutput::writeInPieces(Bytes bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) flush();
    const Bytes piece = bytes.first(std::min(bytes.size(), buffer_.size() - used_));
    write(piece);
    bytes = bytes.subspan(piece.size());
  }
}

void StreamOutput::writeBulk(Bytes bytes) {
  if (std::cmp_less(bytes.size(), std::max(configInt(LARGE_DATA_SIZE), 1))) return write(bytes);
  if (used_ % 2 != 0) {
    write(bytes.first(1));
    bytes = bytes.subspan(1);
  }
  flush();
  while (bytes.size() > 1) {
    const Bytes block = bytes.first(std::min(evenPart(bytes.size()), kMostInABlock));
    pass(block, false);
    bytes = bytes.subspan(block.size());
  }
  write(bytes);
}

void StreamOutput::writeSwapped(Bytes elements, size_t width) {
  while (!elements.empty()) {
    if (buffer_.size() - used_ < width) flush();
    const size_t size = std::min(elements.size(), (buffer_.size() - used_) / width * width);
    write(elements.first(size));
    swapElements({buffer_.data() + used_ - size, size}, width);
    elements = elements.subspan(size);
  }
}

void StreamOutput::startDeflating() {
  if (deflater_) return;
  // An odd byte goes out too: it belongs to the plain part.
  if (used_ != 0) pass(Bytes(buffer_).first(std::exchange(used_, 0)), false);
  deflater_ = std::make_unique<Deflater>(buffer_.size());
}

QXStatus StreamOutput::finish() {
  pass(Bytes(buffer_).first(std::exchange(used_, 0)), true);
  if (deflater_ && status_ == QX_OK) status_ = deflater_->release();
  deflater_.reset();
  return status_;
}

// An odd byte stays behind, to begin the next block.
void StreamOutput::flush() {
  const size_t ready = evenPart(used_);
  if (ready == 0) return;
  pass(Bytes(buffer_).first(ready), false);
  used_ -= ready;
  if (used_ != 0) buffer_.data()[0] = buffer_.data()[ready];
}

void StreamOutput::pass(Bytes bytes, bool isLast) {
  flushed_ += bytes.size();
  if (status_ != QX_OK) return;
  const auto toSink = [this](Bytes block, bool last) { return deliver(block, last); };
  status_ = deflater_ ? deflater_->QXI_deflate(bytes, isLast, toSink) : deliver(bytes, isLast);
}

QXStatus StreamOutput::deliver(Bytes bytes, bool isLast) {
  const BlockPlace place{std::exchange(isFirst_, false), isLast};
  return sink_(bytes, place) == QX_OK ? QX_OK : QX_ERR_CALLBACK_FAILED;
}

}  // namespace quexon

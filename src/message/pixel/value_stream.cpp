/*
 * Gives out the bytes of a value block by block, from stored blocks or from a callback, behind the
 * same peek. open comes first: it finds the length and, for stored blocks, the running totals by
 * which fetchStored turns an offset into a block. rest_ is the unread end of the current block and
 * offset_ the place of its first byte, so the two move together. mark and resume carry that place,
 * and the unread bytes of a callback, from one read to the next.
 */
#include "message/pixel/value_stream.h"

#include <algorithm>
#include <cinttypes>

#include "message/value/callbacks.h"
#include "quexon/library.h"
#include "quexon/log.h"

namespace quexon {

QXStatus ValueStream::open() {
  if (!isCallback()) return indexBlocks();
  if (!attribute_.callback()) return QX_ERR_NO_CALLBACK;
  const Result<uint32_t> length = QXI_GetDataLengthFromCallback(object_, attribute_);
  if (!length) return QX_ERR_CALLBACK_FAILED;
  if (*length == 0) return QX_ERR_NO_VALUE;
  if (*length != kUndefinedLength) length_ = *length;
  return QX_OK;
}

QXStatus ValueStream::indexBlocks() {
  if (attribute_.length == 0) return attribute_.valueCount > 0 ? QX_VALUE_IS_NULL : QX_ERR_NO_VALUE;
  Vector<uint64_t>& ends = pixelStateOf(attribute_).reader.blockEnds;
  if (ends.size() != blocks_.count()) {
    ends.resize(blocks_.count());
    uint64_t end = 0;
    // Blocks of 100, 50 and 30 bytes give the ends 100, 150 and 180. They stay on the attribute,
    // and are summed again when the number of blocks differs.
    for (size_t index = 0; index < ends.size(); ++index) ends[index] = end += blocks_.size(index);
  }
  // An attribute whose value was bypassed has a length, but no blocks.
  if (ends.empty()) return QX_END_OF_VALUES;
  blockEnds_ = ends;
  length_ = ends.back();
  return QX_OK;
}

void ValueStream::seek(uint64_t offset) {
  offset_ = offset;
  rest_ = {};
  // Out of step, the next fetch names an offset to the callback instead of asking for what
  // follows.
  callbackIsInStep_ = callbackIsDone_ = false;
}

void ValueStream::skipTo(uint64_t offset) {
  // With 20 bytes left at offset 100, a skip to 120 keeps the callback in step, while 99 or 121
  // seeks.
  if (offset >= offset_ && offset - offset_ <= rest_.size()) {
    skip(static_cast<size_t>(offset - offset_));
  } else {
    seek(offset);
  }
}

bool ValueStream::isAtBlockBoundary() const {
  return offset_ > 0 && std::ranges::binary_search(blockEnds_, offset_);
}

Result<Bytes> ValueStream::peek() {
  if (rest_.empty()) {
    const QXStatus status = isCallback() ? fetchFromCallback() : fetchStored();
    hasFailed_ = status != QX_OK;
    if (hasFailed_) return status;
  }
  return rest_;
}

Result<Bytes> ValueStream::take(uint64_t most) {
  QX_ASSIGN_OR_RETURN(Bytes bytes, peek());
  if (bytes.size() > most) bytes = bytes.first(static_cast<size_t>(most));
  skip(bytes.size());
  return bytes;
}

QXStatus ValueStream::fetchStored() {
  // The first end beyond the offset marks its block: with ends 100, 150 and 180, offset 100 gives
  // the whole second block and offset 120 its last 30 bytes. Past the last end rest_ stays empty,
  // which peek's callers take as the end of the value.
  const auto end = std::ranges::upper_bound(blockEnds_, offset_);
  if (end == blockEnds_.end()) return QX_OK;
  QX_ASSIGN_OR_RETURN(const Bytes block,
                      blocks_.read(static_cast<size_t>(end - blockEnds_.begin())));
  rest_ = block.last(static_cast<size_t>(*end - offset_));
  return QX_OK;
}

QXStatus ValueStream::fetchFromCallback() {
  leftover_.reset();
  // Whoever reads moves the callback, which then has to be sent back to the bookmark.
  pixelStateOf(attribute_).reader.next.leftover.reset();
  // An empty block that is not the last is no end of the value, so the callback is asked again.
  while (rest_.empty() && !callbackIsDone_) {
    // A callback in step goes on by itself and gets 0, so that the 32-bit limit binds only a
    // restart.
    const uint64_t position = callbackIsInStep_ ? 0 : attribute_.streamOffset() + offset_;
    if (position > UINT32_MAX) {
      if (length_ && offset_ >= *length_) return QX_OK;
      if (logsFaults()) {
        QXlog(QX_LOG_ERROR,
              "Unable to ask the callback for bytes at stream offset %" PRIu64
              ", beyond the 32 bits of its offset",
              position);
      }
      return QX_ERR_OUT_OF_RANGE;
    }
    uint32_t frame = frame_.value_or(0);
    CallbackArguments block{static_cast<uint32_t>(position), frame_ ? &frame : nullptr,
                            !callbackIsInStep_, 0};
    const QXStatus status = QXI_CallValueCallback(object_, attribute_, GIVE_DATA_AT_OFFSET, block);
    if (status != QX_OK) {
      logCallbackFault(status);
      return QX_ERR_CALLBACK_FAILED;
    }
    if (block.length > INT32_MAX) {
      logCallbackLength();
      return QX_ERR_CALLBACK_FAILED;
    }
    // The data pointer goes in as the address of the frame number. Finding it still there beside a
    // length means that the callback set no data.
    if (block.length != 0 && (!block.data || block.data == &frame))
      return QX_ERR_CALLBACK_PARAMETER;
    rest_ = asBytes(block.data, block.length);
    callbackIsInStep_ = true;
    callbackIsDone_ = block.isLast != 0;
  }
  return QX_OK;
}

void ValueStream::logCallbackFault(QXStatus status) const {
  if (!logsFaults()) return;
  if (content_ == Content::HeaderQuery) {
    QXlog_Function(kHeaderQuery, QX_LOG_ERROR, "Registered callback function failed. Error: %s",
                   QX_Error_Message(status));
  } else {
    QXlog(QX_LOG_ERROR, "Registered callback function returned an error: %s",
          QX_Error_Message(status));
  }
}

void ValueStream::logCallbackLength() const {
  if (!logsFaults()) return;
  if (content_ == Content::HeaderQuery) {
    QXlog_Function(kHeaderQuery, QX_LOG_ERROR, "Callback returned length larger INT_MAX");
  } else {
    QXlog(QX_LOG_ERROR, "%sCallback returned length > %d",
          content_ == Content::Native ? "Unable to pass length to callback, Registered " : "",
          INT32_MAX);
  }
}

void ValueStream::mark(Bookmark& bookmark, Bytes readAhead, bool keepsLeftover) {
  bookmark.offset = offset_ - readAhead.size();
  if (!isCallback() || !keepsLeftover) return;
  bookmark.leftoverIsLast = callbackIsDone_;
  // A block of many frames is copied once, not at the end of each.
  const size_t unread = readAhead.size() + rest_.size();
  // The unread bytes are the tail of the old leftover: of 1000 bytes with 300 unread, 700 count as
  // used and the buffer moves on without a copy.
  if (leftover_ && unread <= leftover_->size()) {
    bookmark.leftoverUsed = leftover_->size() - unread;
    bookmark.leftover = std::move(leftover_);
    return;
  }
  ByteBuffer copy(readAhead);
  copy.append(rest_);
  bookmark.leftoverUsed = 0;
  bookmark.leftover = std::move(copy);
}

void ValueStream::resume(Bookmark& bookmark) {
  seek(bookmark.offset);
  leftover_ = std::exchange(bookmark.leftover, std::nullopt);
  if (!leftover_) return;
  rest_ = leftover_->bytes().subspan(bookmark.leftoverUsed);
  // The callback has already given the leftover, so the next fetch must ask for what comes after
  // it.
  callbackIsInStep_ = true;
  callbackIsDone_ = bookmark.leftoverIsLast;
}

}  // namespace quexon

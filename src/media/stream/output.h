// Buffered output in blocks, which every writer of bytes uses.
#pragma once

#include <memory>

#include "foundation/function_ref.h"
#include "foundation/memory/byte_buffer.h"
#include "message/value/storage.h"

namespace quexon {

class Deflater;

/// Takes the next block. Any answer but QX_OK ends the output with QX_ERR_CALLBACK_FAILED.
using BlockSink = FunctionRef<QXStatus(Bytes, BlockPlace)>;

/// WORK_BUFFER_SIZE.
size_t workBufferSize();

/// Collects bytes and hands them to a sink in blocks of even size; only the last may be odd or
/// empty. After the first failure nothing more reaches the sink, so a writer need ask for the
/// status only now and then. The buffer is pooled and uncleared: an output costs little to make.
class StreamOutput {
 public:
  /// The sink's callable must outlive the output.
  explicit StreamOutput(BlockSink sink, size_t bufferSize = workBufferSize());

  /// The same in room that the caller lends, which must outlive the output. Room of
  /// roomFor(bufferSize) bytes cuts the bytes as the output of that buffer size would.
  StreamOutput(BlockSink sink, MutableBytes room);
  ~StreamOutput();

  /// The bytes of the buffer of an output of this buffer size.
  static size_t roomFor(size_t bufferSize);

  QXStatus status() const { return status_; }

  /// The number of bytes written so far, before deflation.
  uint64_t position() const { return flushed_ + used_; }

  /// Copies the bytes through the buffer.
  void write(Bytes bytes) {
    if (bytes.size() > buffer_.size() - used_) return writeInPieces(bytes);
    copyBytes(buffer_.data() + std::exchange(used_, used_ + bytes.size()), bytes);
  }
  void write(std::string_view text) { write(asBytes(text)); }

  /// Hands a block of LARGE_DATA_SIZE or more to the sink where it lies, without a copy.
  void writeBulk(Bytes bytes);

  /// Writes whole elements of `width` bytes, each reversed.
  void writeSwapped(Bytes elements, size_t width);

  /// All that follows is one raw deflate stream, padded to even length. Later calls do nothing.
  void startDeflating();

  /// Hands over the last block, unless there was a failure, and answers the status.
  QXStatus finish();

 private:
  void writeInPieces(Bytes bytes);
  void flush();
  void pass(Bytes bytes, bool isLast);
  QXStatus deliver(Bytes bytes, bool isLast);

  BlockSink sink_;
  ByteBuffer owned_;
  MutableBytes buffer_;  ///< owned_, or the room lent
  size_t used_ = 0;
  uint64_t flushed_ = 0;
  QXStatus status_ = QX_OK;
  bool isFirst_ = true;
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace quexon

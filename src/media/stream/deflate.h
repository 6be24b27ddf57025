// The two ends of a raw deflate stream (RFC 1951, PS3.5 A.5). Failures are logged, and answer
// QX_ERR_ZLIB.
#pragma once

#include <zlib.h>

#include "foundation/function_ref.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/result.h"

namespace quexon {

class Deflater : public BufferRecord {
 public:
  using Taker = FunctionRef<QXStatus(Bytes, bool isLast)>;

  /// No block is larger than `blockSize`, which is even.
  explicit Deflater(size_t blockSize) : output_(blockSize) {}
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();

  /// Hands what is ready to `take` in blocks of even size; a zero byte may pad the last.
  QXStatus QXI_deflate(Bytes input, bool isLast, Taker take);

  /// Ends the stream once the last block has gone; a failed run is never released.
  QXStatus release();

 private:
  QXStatus start();
  QXStatus handOver(bool isLast, Taker take);

  z_stream stream_{};
  bool isStarted_ = false;
  ByteBuffer output_;
  size_t used_ = 0;
};

class Inflater : public BufferRecord {
 public:
  /// The next block of compressed bytes, which is not empty, or QX_END_OF_DATA.
  using Giver = FunctionRef<Result<Bytes>()>;

  /// The stream begins with a copy of `head`, and goes on with `rest` where that lies.
  Inflater(Bytes head, Bytes rest) : held_(head), input_(held_.bytes()), queued_(rest) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater();

  /// The next piece, of bounded size and valid until the next call. QX_END_OF_DATA once stream and
  /// input have ended together, or when there was no input at all.
  Result<Bytes> QXI_inflate(Giver give);

  /// Copies the compressed bytes that have been given but not used.
  void keepInput();

 private:
  QXStatus start();
  QXStatus refill(Giver give);
  Result<Bytes> inflateSome();
  QXStatus checkEnd(Giver give);
  QXStatus failed(QXStatus status) {
    hasFailed_ = true;
    return status;
  }

  z_stream stream_{};
  bool isStarted_ = false;
  bool hasEnded_ = false;
  uint64_t trailing_ = 0;  ///< Bytes after the end of the stream.
  uint8_t firstTrailing_ = 0;
  bool toldOfTrailer_ = false;
  bool hasFailed_ = false;      ///< zlib or the end of the input found the stream at fault.
  bool mayHaveOutput_ = false;  ///< The last piece filled the buffer.
  int fault_ = Z_OK;            ///< Found by zlib after the last piece, which came before it.
  const char* faultyCall_ = nullptr;
  ByteBuffer held_;
  Bytes input_;
  Bytes queued_;
  ByteBuffer output_;
};

}  // namespace quexon

// The decoder's input: blocks from a source, joined where an element straddles them, and inflated.
#pragma once

#include <memory>
#include <optional>

#include "foundation/function_ref.h"
#include "foundation/memory/byte_buffer.h"
#include "foundation/result.h"

namespace quexon {

class Inflater;

struct InputBlock {
  Bytes bytes;  ///< Valid until the source is called again.
  bool isLast = false;
};

/// Gives the next block. A failure ends the decoding with that status, which is not QX_END_OF_DATA.
using BlockSource = FunctionRef<Result<InputBlock>(bool isFirst)>;

/// What an application's read function answered and left in its arguments.
Result<InputBlock> blockFromCallback(QXStatus answer, const void* data, uint32_t size, int isLast);

/// Bytes are used where the source has them, and memory grows only as they arrive. The end of the
/// stream is QX_END_OF_DATA.
class StreamInput {
 public:
  /// What to do about a block of odd size; VORMI_OPEN_FILE accepts all.
  enum class OddBlocks : uint8_t { Refuse, Accept, AcceptLast, Undecided };

  StreamInput();
  /// The whole stream, which must outlive the input. Its size may be odd.
  explicit StreamInput(Bytes stream);
  ~StreamInput();

  /// Its callable must live until the next attach or detach. Its first call has isFirst set.
  void attach(BlockSource source);

  /// Copies what is unread of the source's block, so that reading can go on with another source.
  void detach();

  /// The number of bytes consumed, after inflation.
  uint64_t position() const { return position_; }
  void setPosition(uint64_t position) { position_ = position; }

  /// Whether the source has given its last block.
  bool hasLastBlock() const { return hasLastBlock_; }

  /// Makes at least `count` bytes available in one piece.
  QXStatus need(size_t count) { return available_.size() >= count ? QX_OK : gather(count); }

  /// The next bytes. They stay valid, also once consumed, until the next need or skip.
  Bytes available() const { return available_; }

  /// Consumes and returns available bytes.
  Bytes take(size_t count) {
    const Bytes taken = available_.first(count);
    available_ = available_.subspan(count);
    position_ += count;
    if (recording_) [[unlikely]] {
      recording_->append(taken);
    }
    return taken;
  }

  /// Consumes what is at hand: at least one byte, and at most `most`.
  Result<Bytes> takeSome(uint64_t most);

  QXStatus skip(uint64_t count);

  /// From now on, adds all that is consumed to the buffer; null ends that.
  void recordInto(ByteBuffer* buffer) { recording_ = buffer; }

  /// All that has not been consumed is one raw deflate stream.
  void startInflating();
  bool isInflating() const { return inflater_ != nullptr; }

  /// QX_ERR_CALLBACK_UNEVEN_SIZE when this refuses a block that came while it was undecided.
  QXStatus setOddBlocks(OddBlocks rule);

 private:
  QXStatus gather(size_t count);
  void moveToAssembly();
  Result<Bytes> nextBlock();
  Result<Bytes> nextSourceBlock();

  Bytes available_;
  Bytes queued_;  ///< The rest of a block whose beginning has been joined in assembly_.
  uint64_t position_ = 0;
  ByteBuffer* recording_ = nullptr;
  ByteBuffer assembly_;
  bool inAssembly_ = false;  ///< available_ is the end of assembly_.

  std::optional<BlockSource> source_;
  bool isFirst_ = true;
  bool hasLastBlock_ = false;
  OddBlocks oddBlocks_ = OddBlocks::Refuse;
  bool sawOddBlock_ = false;
  bool sawOddLastBlock_ = false;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace quexon

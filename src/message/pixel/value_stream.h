// The bytes of a bulk value from any offset on, whatever its storage.
#pragma once

#include "message/pixel/pixel_state.h"
#include "message/value/storage.h"

namespace quexon {

/// The name that the header query logs under.
inline constexpr char kHeaderQuery[] = "QXI_QueryEncapsulatedData";

class ValueStream {
 public:
  /// It decides only the wording of the log lines. The header query reads encapsulated data, and
  /// words a failing callback in its own way. A peek at encapsulated data logs nothing, since the
  /// read that follows it meets the same faults.
  enum class Content : uint8_t { Encapsulated, Native, HeaderQuery, Peek };

  ValueStream(MsgObj& object, TagObj& attribute, Content content = Content::Encapsulated)
      : object_(object), attribute_(attribute), content_(content), blocks_(object, attribute) {}

  /// Comes first. QX_ERR_NO_VALUE and QX_VALUE_IS_NULL when there are no bytes to read.
  QXStatus open();

  /// The length of the value; a callback may not know it.
  std::optional<uint64_t> length() const { return length_; }
  uint64_t offset() const { return offset_; }

  /// A callback is told which frame is wanted.
  void setFrame(uint32_t frame) { frame_ = frame; }

  void seek(uint64_t offset);
  /// The same, but an offset in the current block is reached without asking for it again.
  void skipTo(uint64_t offset);

  /// Whether the offset is that of a block other than the first.
  bool isAtBlockBoundary() const;

  /// The rest of the current block, which is empty only at the end of the value. It is valid until
  /// a call finds it used up.
  Result<Bytes> peek();
  void skip(size_t count) {
    rest_ = rest_.subspan(count);
    offset_ += count;
  }

  /// Takes at most `most` bytes of the current block.
  Result<Bytes> take(uint64_t most);

  /// Whether a read of the storage, or of the callback, has failed.
  bool hasFailed() const { return hasFailed_; }

  /// Whether the faults met in the bytes are logged.
  bool logsFaults() const { return content_ != Content::Peek; }

  /// Leaves a bookmark, or goes on from one. `readAhead` is the bytes just taken that the next read
  /// must see again. With `keepsLeftover` a callback need not be sent back to the bookmark.
  void mark(Bookmark& bookmark, Bytes readAhead, bool keepsLeftover);
  void resume(Bookmark& bookmark);

 private:
  bool isCallback() const { return attribute_.storage == Storage::Callback; }
  QXStatus indexBlocks();
  QXStatus fetchStored();
  QXStatus fetchFromCallback();
  void logCallbackFault(QXStatus status) const;
  void logCallbackLength() const;

  MsgObj& object_;
  TagObj& attribute_;
  Content content_;
  BlockReader blocks_;
  std::span<const uint64_t> blockEnds_;
  std::optional<uint64_t> length_;
  uint64_t offset_ = 0;
  Bytes rest_;
  bool hasFailed_ = false;

  std::optional<uint32_t> frame_;
  bool callbackIsInStep_ = false;  ///< Its next block begins where rest_ ends.
  bool callbackIsDone_ = false;
  std::optional<ByteBuffer> leftover_;  ///< While rest_ lies in it.
};

}  // namespace quexon

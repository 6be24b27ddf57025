// Large values in temporary files. The rest of the library reaches them through storage.h.
#pragma once

#include "foundation/memory/byte_buffer.h"
#include "foundation/memory/containers.h"
#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "platform/file.h"

namespace quexon {

/// The file of one attribute, and where its blocks lie in it. The file holds patient data: it is
/// created exclusively and for the owner alone, and removed with this record.
struct FileObj : Attachment {
  ~FileObj() override;

  size_t blockCount() const { return blocks_.size(); }
  size_t blockSize(size_t index) const { return blocks_[index].length; }

  /// Writes bytes at the end, as blocks of at most `mostPerBlock`. The file is created if need be
  /// and stays open for the next call.
  QXStatus append(const MsgObj& object, Tag tag, Bytes bytes, size_t mostPerBlock);
  void appendEmptyBlock() { blocks_.push_back({size_, 0}); }

  QXStatus patch(size_t index, size_t offset, Bytes bytes);
  void erase(size_t index) { blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(index)); }

  /// Fails when written bytes turn out to be lost.
  QXStatus close();

 private:
  friend class TemporaryFileReader;

  struct FileValueObj {
    uint64_t offset;
    uint32_t length;
  };

  QXStatus create(const MsgObj& object, Tag tag);
  QXStatus write(uint64_t offset, Bytes bytes);

  String name_;  ///< Empty until the file exists.
  platform::File writer_;
  uint64_t size_ = 0;
  Vector<FileValueObj> blocks_;
};

/// Holds the file open and reads ahead, since blocks are small and mostly read in order.
class TemporaryFileReader : public BufferRecord {
 public:
  Result<Bytes> read(const MsgObj& object, const TagObj& attribute, size_t index);

 private:
  platform::File file_;
  ByteBuffer window_;
  uint64_t windowOffset_ = 0;
};

}  // namespace quexon

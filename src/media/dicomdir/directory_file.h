// The file of the DICOMDIR handler: reading it at any offset, and changing it all or not at all.
#pragma once

#include <optional>

#include "foundation/memory/byte_buffer.h"
#include "foundation/memory/containers.h"
#include "media/stream/input.h"
#include "platform/file.h"

namespace quexon {

/// Opens the file for reading ("rb"), updating ("rb+") or anew ("w+b"); a failure is logged.
[[nodiscard]] bool OpenFileOp(platform::File& file, const char* path, platform::OpenMode mode);

/// The bytes of a file from an offset on, as the source of a decoding. Most records are short, so
/// the blocks start small and grow.
class FileSource {
 public:
  FileSource(const platform::File& file, uint64_t offset) : file_(file), offset_(offset) {}
  Result<InputBlock> operator()(bool isFirst);

 private:
  const platform::File& file_;
  uint64_t offset_;
  ByteBuffer block_;
};

/// Bytes to be written at an offset.
struct FileChange {
  uint64_t offset;
  ByteBuffer bytes;
  String failure;  ///< The log line for a failed write.
};

class QXfileop {
 public:
  [[nodiscard]] bool open(const char* path);
  const String& path() const { return path_; }

  FileSource from(uint64_t offset) const { return {file_, offset}; }
  uint64_t size() const { return file_.size().value_or(0); }

  /// As many of the bytes as the file has; nothing when reading fails.
  std::optional<ByteBuffer> read(uint64_t offset, uint64_t count) const;

  /// Opens the file for an update, and finishes taking back one that failed.
  Result<platform::File> beginUpdate();

  /// Writes the changes in their order. When one fails, the file is put back as it was.
  QXStatus update(platform::File& writer, std::span<const FileChange> changes);

 private:
  bool writeAll(platform::File& writer, std::span<const FileChange> changes) const;
  bool takeBack(const platform::File& writer);

  String path_;
  platform::File file_;

  /// What a failed update may have overwritten, until it is back in the file.
  Vector<FileChange> originals_;
  std::optional<uint64_t> originalSize_;
};

}  // namespace quexon

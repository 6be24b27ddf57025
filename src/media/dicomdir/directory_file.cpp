/*
 * Reads a DICOMDIR at any offset and applies groups of changes that can be undone. beginUpdate
 * opens the writer; update then saves the old bytes, writes the new ones and closes the writer. If
 * writing fails, the saved bytes and the old size go back at once, or stay in the object for the
 * next beginUpdate to finish. Reads go through file_, a handle apart from the writer.
 */
#include "media/dicomdir/directory_file.h"

#include <algorithm>

#include "foundation/error_text.h"
#include "foundation/log/log.h"

namespace quexon {

using platform::OpenMode;

bool OpenFileOp(platform::File& file, const char* path, OpenMode mode) {
  if (!path) {
    QXlog_Function("OpenFileOp", QX_LOG_ERROR, "File path is null");
    return false;
  }
  if (file.open(path, mode)) return true;
  const ErrorText reason = QXI_SysErrorText(platform::lastError());
  const char* modeText = mode == OpenMode::Read ? "rb" : mode == OpenMode::Update ? "rb+" : "w+b";
  QXlog_Function("OpenFileOp", QX_LOG_ERROR, "Can't open file in %s mode, %s, error: %s", modeText,
                 path, reason.c_str());
  return false;
}

Result<InputBlock> FileSource::operator()(bool) {
  constexpr size_t kFirstBlockSize = 512;
  constexpr size_t kLargestBlockSize = 32 * kFirstBlockSize;
  // The empty block of the first call gives 512 bytes; later calls double that, up to 16384.
  const size_t size = std::clamp(block_.size() * 2, kFirstBlockSize, kLargestBlockSize);
  block_.clear();
  block_.resize(size);
  const std::optional<size_t> count = file_.readAt(offset_, block_.mutableBytes());
  if (!count) {
    QXlog(QX_LOG_ERROR, "File callback failed to read data");
    return QX_ERR_CALLBACK_FAILED;
  }
  offset_ += *count;
  // The answer points into block_, so it holds only until the next call. A short read marks the
  // end; a file that ends on a block's edge gives one more, empty block.
  return InputBlock{block_.bytes().first(*count), *count < size};
}

bool QXfileop::open(const char* path) {
  if (!OpenFileOp(file_, path, OpenMode::Read)) return false;
  path_ = path;
  return true;
}

std::optional<ByteBuffer> QXfileop::read(uint64_t offset, uint64_t count) const {
  // A length from a damaged file must not decide how much memory is taken.
  constexpr uint64_t kHarmlessCount = 16 * 1024;
  // In a file of 20000 bytes, 100000 asked for at offset 15000 become 5000; past the end they
  // become 0.
  if (count > kHarmlessCount) count = std::min(count, std::max(size(), offset) - offset);
  ByteBuffer bytes(count);
  const std::optional<size_t> got = file_.readAt(offset, bytes.mutableBytes());
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

Result<platform::File> QXfileop::beginUpdate() {
  platform::File writer;
  if (!OpenFileOp(writer, path_.c_str(), OpenMode::Update)) {
    QXlog(QX_LOG_ERROR, "Failed to open DICOMDIR for updating, %s", path_.c_str());
    return QX_ERR_CALLBACK_FAILED;
  }
  // Leftovers of a failed update go back first, or the next update would save half-changed bytes
  // as its originals.
  if (!takeBack(writer)) return QX_ERR_NOT_A_DICOM_FILE;
  return writer;
}

QXStatus QXfileop::update(platform::File& writer, std::span<const FileChange> changes) {
  const std::optional<uint64_t> sizeBefore = file_.size();
  Vector<FileChange> originals;
  for (const FileChange& change : changes) {
    std::optional<ByteBuffer> bytes = read(change.offset, change.bytes.size());
    if (!bytes || !sizeBefore) return QX_ERR_CALLBACK_FAILED;
    originals.push_back({change.offset, std::move(*bytes)});
  }
  if (writeAll(writer, changes)) return QX_OK;

  originals_ = std::move(originals);
  originalSize_ = sizeBefore;
  // The writer may no longer be open when its close was what failed. What cannot be taken back now
  // stays in originals_.
  if (writer.isOpen() || OpenFileOp(writer, path_.c_str(), OpenMode::Update)) takeBack(writer);
  return QX_ERR_NOT_A_DICOM_FILE;
}

// A full disk refuses the growth of a file. That comes first, while the old bytes are untouched.
bool QXfileop::writeAll(platform::File& writer, std::span<const FileChange> changes) const {
  const uint64_t oldSize = size();
  for (const FileChange& change : changes) {
    const Bytes bytes = change.bytes.bytes();
    // With 1000 bytes in the file, 30 bytes at 990 split into 10 inside and 20 beyond the end; the
    // 20 are written first.
    const auto inside = static_cast<size_t>(
        std::min<uint64_t>(bytes.size(), std::max(oldSize, change.offset) - change.offset));
    if (!writer.writeAt(change.offset + inside, bytes.subspan(inside)) ||
        !writer.writeAt(change.offset, bytes.first(inside))) {
      QXlog(QX_LOG_ERROR, "%s", change.failure.c_str());
      return false;
    }
  }
  if (writer.close()) return true;
  QXlog(QX_LOG_ERROR, "fwrite error");
  return false;
}

// In reverse order, so that no link is left pointing at a record that has gone.
bool QXfileop::takeBack(const platform::File& writer) {
  // An entry is dropped only once its bytes are back, so a later attempt resumes where this one
  // stopped.
  for (; !originals_.empty(); originals_.pop_back()) {
    const FileChange& original = originals_.back();
    const std::optional<ByteBuffer> now = read(original.offset, original.bytes.size());
    const bool isIntact = now && asText(now->bytes()) == asText(original.bytes.bytes());
    if (!isIntact && !writer.writeAt(original.offset, original.bytes.bytes())) return false;
  }
  if (originalSize_ && !writer.resize(*originalSize_)) return false;
  originalSize_.reset();
  return true;
}

}  // namespace quexon

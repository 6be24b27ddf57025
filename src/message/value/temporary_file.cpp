/*
 * Keeps the blocks of one attribute in a file of its own and reads them back. FileObj writes at
 * the end and notes the offset and length of each block; its file is created by the first append,
 * can be closed once a value is complete, and is opened again by a later write.
 * TemporaryFileReader opens the same file by name and finds blocks through the record's table, so
 * the record must outlive its reads.
 */
#include "message/value/temporary_file.h"

#include <algorithm>
#include <cinttypes>

#include "foundation/config/config.h"
#include "foundation/error_text.h"
#include "foundation/log/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "platform/process.h"

namespace quexon {
namespace {

// Limits the configured directory and then the whole name.
constexpr size_t kMaxNameLength = 255;
constexpr int kNamesToTry = 64;
constexpr uint16_t kLargestRandomNumber = 0x7FFF;
constexpr uint64_t kReadAhead = 256 * 1024;

/// Empty when the name is too long.
String QXI_MakeTempFileName(int32_t objectId, Tag tag, int attempt) {
  const std::string configured = configString(TEMP_FILE_DIRECTORY);
  const bool isUsable = !configured.empty() && configured.size() <= kMaxNameLength;
  String name = nativePath(isUsable ? configured : ".");
  if (name.back() != platform::kPathSeparator) name += platform::kPathSeparator;

  // The exclusive creation is what makes the file safe; the number only has to vary.
  std::array<uint8_t, sizeof(uint16_t)> random{};
  // Without random bytes the attempt number steps in; it changes with each try, so create does not
  // ask for one taken name again and again.
  const int number = platform::fillRandom(random) ? load<uint16_t>(random.data()) : attempt;
  // Thread 12, number 5, tag 7FE00010 and object 7 give TID12RND5TAG7fe00010N1.007.
  name += formatText("TID%uRND%dTAG%8.8xN1.%3.3d", platform::QXI_GetThreadId(),
                     number & kLargestRandomNumber, tag.value, objectId);
  if (name.size() <= kMaxNameLength) return name;
  QXlog(QX_LOG_ERROR, "Internal memory overwrite error in creating temporary file name.");
  return {};
}

QXStatus cannotOpen(const String& name) {
  QXlog(QX_LOG_ERROR, "Could not open temporary file (%s): %s", name.c_str(),
        QXI_SysErrorText(platform::lastError()).c_str());
  return QX_ERR_TEMPORARY_FILE;
}

QXStatus cannotWrite(const String& name) {
  QXlog(QX_LOG_ERROR, "Error writing to temporary file: %s", name.c_str());
  return QX_ERR_TEMPORARY_FILE;
}

QXStatus cannotOpenForReading(const String& name, const MsgObj& object, const TagObj& attribute) {
  // Taken before anything is logged, since writing the log may change the last error.
  const int error = platform::lastError();
  QXlog(QX_LOG_ERROR, "Could not open file for reading: %s", name.c_str());
  QXlog(QX_LOG_ERROR, "Errno: (%d)%s", error, QXI_SysErrorText(error).c_str());
  QXlog(QX_LOG_ERROR, "messageID = %d, Msg service = %s", object.id, object.name.c_str());
  if (object.kind == ObjectKind::Item) {
    QXlog(QX_LOG_ERROR, "Object is an item");
  } else if (object.kind == ObjectKind::Message) {
    QXlog(QX_LOG_ERROR, "Object is a message, command = %d", object.command);
  } else if (object.kind == ObjectKind::File) {
    QXlog(QX_LOG_ERROR, "Object is a file, command= %d", object.command);
  } else {
    QXlog(QX_LOG_ERROR, "Object is a dicomdir");
  }
  QXlog(QX_LOG_ERROR, "Tag = %x, length = %" PRIu64 ", valcount = %u", attribute.tag.value,
        attribute.length, attribute.valueCount);
  return QX_ERR_TEMPORARY_FILE;
}

}  // namespace

FileObj::~FileObj() {
  // Closed before it is removed, because Windows does not normally delete an open file.
  writer_.close();
  if (!name_.empty()) platform::removeFile(name_.c_str());
}

QXStatus FileObj::create(const MsgObj& object, Tag tag) {
  for (int attempt = 1;; ++attempt) {
    String name = QXI_MakeTempFileName(object.id, tag, attempt);
    if (writer_.open(name.c_str(), platform::OpenMode::CreatePrivate)) {
      // Set only after the creation succeeded: the destructor removes what name_ says, and a taken
      // name belongs to another file.
      name_ = std::move(name);
      return QX_OK;
    }
    // A new name helps only where the old one exists already; other errors end the search at once.
    if (!platform::isNameTaken(platform::lastError()) || attempt == kNamesToTry) {
      return cannotOpen(name);
    }
  }
}

QXStatus FileObj::write(uint64_t offset, Bytes bytes) {
  // The file may have been closed after an earlier value; it is then opened for update, as its
  // blocks must be kept.
  if (!writer_.isOpen() && !writer_.open(name_.c_str(), platform::OpenMode::UpdatePrivate)) {
    return cannotOpen(name_);
  }
  return writer_.writeAt(offset, bytes) ? QX_OK : cannotWrite(name_);
}

QXStatus FileObj::append(const MsgObj& object, Tag tag, Bytes bytes, size_t mostPerBlock) {
  if (name_.empty()) QX_RETURN_IF_ERROR(create(object, tag));
  // Comes before the table is changed, so after a failed write size_ and blocks_ are as before.
  QX_RETURN_IF_ERROR(write(size_, bytes));
  for (size_t left = bytes.size(); left > 0;) {
    // Ten bytes with mostPerBlock 4 give entries of 4, 4 and 2.
    const size_t length = std::min(left, mostPerBlock);
    blocks_.push_back({size_, static_cast<uint32_t>(length)});
    size_ += length;
    left -= length;
  }
  return QX_OK;
}

QXStatus FileObj::patch(size_t index, size_t offset, Bytes bytes) {
  QX_RETURN_IF_ERROR(write(blocks_[index].offset + offset, bytes));
  // Closed at once, so that lost bytes are reported to the caller of this patch.
  return close();
}

QXStatus FileObj::close() {
  return !writer_.isOpen() || writer_.close() ? QX_OK : cannotWrite(name_);
}

Result<Bytes> TemporaryFileReader::read(const MsgObj& object, const TagObj& attribute,
                                        size_t index) {
  const FileObj& record = *attribute.file();
  const auto [offset, length] = record.blocks_[index];
  // Answered without the file, which does not exist if all blocks are empty.
  if (length == 0) return Bytes{};

  const uint64_t windowEnd = windowOffset_ + window_.size();
  if (offset < windowOffset_ || offset + length > windowEnd) {
    if (!file_.isOpen() && !file_.open(record.name_.c_str(), platform::OpenMode::UpdatePrivate)) {
      return cannotOpenForReading(record.name_, object, attribute);
    }
    // Reading in order shows when a block starts inside the window or right at its end. In a file
    // of 10000 bytes with blocks of 1000, the first read fetches 1000 bytes; the second starts at
    // the window's end and fetches the remaining 9000. A jump elsewhere fetches its own block
    // alone.
    const bool goesOn = !window_.empty() && offset >= windowOffset_ && offset <= windowEnd;
    const uint64_t ahead = goesOn ? std::min(kReadAhead, record.size_ - offset) : 0;
    window_.clear();
    window_.resize(std::max<uint64_t>(length, ahead));
    // Cut to the bytes that arrived, or to none on failure. Less than was asked for is enough if
    // the block itself is whole.
    window_.resize(file_.readAt(offset, window_.mutableBytes()).value_or(0));
    windowOffset_ = offset;
    if (window_.size() < length) {
      QXlog(QX_LOG_ERROR, "Failed to read from temporary value [%u] bytes. Error: %s", length,
            QXI_SysErrorText(platform::lastError()).c_str());
      return QX_ERR_TEMPORARY_FILE;
    }
  }
  return window_.bytes().subspan(static_cast<size_t>(offset - windowOffset_), length);
}

}  // namespace quexon

/*
 * Finds the definition of a service's command or of an item in the message-information file and
 * hands out its records. The search checks the signature, loads the preamble and follows directory
 * offsets until position_ stands at the definition; the caller then reads headers and their text
 * in turn. All reading goes through one window over the file, so a seek is no more than a new
 * position_. The file must be opened first, and the search must start at position 0, where the
 * signature lies.
 */
#include "message/definition/info_file.h"

#include <algorithm>

#include "foundation/config/paths.h"
#include "foundation/error_text.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "foundation/text.h"

namespace quexon {
namespace {

constexpr uint32_t kSignatureTag = 0xF003F003;
// A 2-byte number and a 4-byte offset.
constexpr uint64_t kDirectoryEntrySize = 6;
constexpr size_t kWindowSize = 4096;

}  // namespace

bool InfoFile::open(std::string_view configuredName) {
  name_ = configuredName;
  path_ = QXI_ExpandIniDirPath(configuredName);
  if (!file_.open(path_.c_str(), platform::OpenMode::Read)) return false;
  // A size that cannot be found counts as 0, so atEnd() holds at once and the search stops there.
  size_ = file_.size().value_or(0);
  return true;
}

std::optional<Bytes> InfoFile::read(size_t count) {
  // The window serves a read that lies wholly inside it. With 4096 bytes loaded from 0, reading 4
  // at 4094 would end at 4098, so the window is loaded afresh from 4094.
  if (position_ < windowStart_ || position_ + count > windowStart_ + window_.size()) {
    window_.clear();
    window_.resize(std::max(count, kWindowSize));
    const std::optional<size_t> got = file_.readAt(position_, window_.mutableBytes());
    // A short read is not a system error and leaves 0 here, which readNumber() then turns into
    // text.
    error_ = got ? 0 : platform::lastError();
    // Cut to what was really read, so that the test above never counts bytes the file did not
    // supply.
    window_.resize(got.value_or(0));
    windowStart_ = position_;
    // position_ has not moved yet, so a failed read consumes nothing.
    if (window_.size() < count) return std::nullopt;
  }
  const auto offset = static_cast<size_t>(position_ - windowStart_);
  position_ += count;
  return window_.bytes().subspan(offset, count);
}

template <class Unsigned>
bool InfoFile::readNumber(Unsigned& number, const char* failure, const char* ending) {
  const std::optional<Bytes> bytes = read(sizeof number);
  if (bytes) {
    number = load<Unsigned>(bytes->data(), ByteOrder::Big);
  } else {
    QXlog(QX_LOG_ERROR, "%s: %s%s", failure, QXI_SysErrorText(error_).c_str(), ending);
  }
  return bytes.has_value();
}

template <class Unsigned>
bool InfoFile::readEntryField(Unsigned& number, const char* field) {
  // The formatted text is a temporary that lives until readNumber() returns, so its pointer stays
  // good for the call.
  return readNumber(number, formatText("Unable to read %s from %s", field, name_.c_str()).c_str());
}

bool InfoFile::QXI_ReadInfoSignature() {
  InfoHeader header{};
  // The chain reads the fields in file order and stops at the first failure, so its order must not
  // change.
  return readNumber(header.tag.value, "Error reading file signature tag", ".") &&
         readNumber(header.parameter, "Error reading file signature parm ID", ".") &&
         readNumber(header.length, "Error reading file signature length", ".") &&
         header.tag == kSignatureTag && header.parameter == 0 && header.length == 0;
}

bool InfoFile::QXI_ReadInfoPreamble() {
  // Fields are read one at a time because the file packs them into 20 bytes, while the struct may
  // have padding after its 16-bit counts.
  return readNumber(preamble_.messageDirectory, "Error reading preamble msg offset", ".") &&
         readNumber(preamble_.messageCount, "Error reading preamble msg length", ".") &&
         readNumber(preamble_.commandArea, "Error reading preamble cmd offset", ".") &&
         readNumber(preamble_.itemDirectory, "Error reading preamble item offset", ".") &&
         readNumber(preamble_.itemCount, "Error reading preamble item length", ".") &&
         readNumber(preamble_.informationArea, "Error reading preamble info offset", ".");
}

std::optional<InfoHeader> InfoFile::QXI_ReadInfoHeader() {
  InfoHeader header{};
  const bool isWhole =
      !atEnd() && readNumber(header.tag.value, "Error reading a tag from the message info file") &&
      readNumber(header.parameter, "Error reading a param ID from the message info file") &&
      readNumber(header.length, "Error reading a length from the message info file");
  return isWhole ? std::optional(header) : std::nullopt;
}

bool InfoFile::QXI_SeekServiceInfo(const String& service, uint16_t command) {
  const SopObj* entry = QXI_GetSOPEntryByName(service);
  if (!entry) {
    QXlog(QX_LOG_ERROR, "Cannot find requested service %s.", service.c_str());
    return false;
  }
  // Numbers start at 1. Without this test, 0 would make the subtraction below wrap and a large
  // number would read past the directory.
  if (entry->number < 1 || entry->number > preamble_.messageCount) {
    QXlog(QX_LOG_ERROR, "This service is not in the info file: %s.", service.c_str());
    return false;
  }
  // Service 3 has its entry 12 bytes into the directory.
  position_ = preamble_.messageDirectory + kDirectoryEntrySize * (entry->number - 1);
  uint16_t key = 0;
  uint32_t offset = 0;
  if (!readEntryField(key, "msg")) return false;
  if (key != entry->number) {
    QXlog(QX_LOG_ERROR, "Invalid format to %s: private services numbered incorrectly",
          name_.c_str());
    return false;
  }
  if (!readEntryField(offset, "msg offset")) return false;

  // Widened first, since the sum of two 32-bit values could wrap.
  position_ = uint64_t{preamble_.commandArea} + offset;
  // The service's list is pairs of a command and an offset, ended by command 0. The offset is read
  // even when the command does not match, to reach the next pair; on leaving, it belongs to the
  // command sought.
  do {
    if (!readEntryField(key, "cmd")) return false;
    if (key == 0) {
      QXlog(QX_LOG_ERROR,
            "Unable to find %s in Info file. Incompatible quexon.srv and info.pfl files.",
            service.c_str());
      return false;
    }
    if (!readEntryField(offset, "offset")) return false;
  } while (key != command);
  position_ = uint64_t{preamble_.informationArea} + offset;
  return true;
}

bool InfoFile::QXI_SeekItemInfo(const String& item) {
  const std::optional<int32_t> number = itemNumber(item);
  if (!number) {
    QXlog(QX_LOG_ERROR, "Unknown Item requested: %s.", item.c_str());
    return false;
  }
  if (*number < 1 || *number > preamble_.itemCount) {
    QXlog(QX_LOG_ERROR, "This item is not in the info file: %s.", item.c_str());
    return false;
  }
  position_ = preamble_.itemDirectory + kDirectoryEntrySize * static_cast<uint32_t>(*number - 1);
  uint16_t key = 0;
  uint32_t offset = 0;
  // The item number in the entry is read to get past it; the offset is what the seek uses.
  if (!readEntryField(key, "item") || !readEntryField(offset, "item offset")) return false;
  position_ = uint64_t{preamble_.informationArea} + offset;
  return true;
}

bool InfoFile::QXI_FindMessageInfo(const String& name, uint16_t command) {
  if (atEnd()) {
    QXlog(QX_LOG_ERROR, "End of Info file reached.");
    return false;
  }
  if (!QXI_ReadInfoSignature()) {
    QXlog(QX_LOG_ERROR, "%s is not a valid Quexon-3 Message Info file.", name_.c_str());
    return false;
  }
  if (!QXI_ReadInfoPreamble()) {
    QXlog(QX_LOG_ERROR, "Unable to read preamble from %s.", name_.c_str());
    return false;
  }
  // Command 0 can stand for an item because it ends a service's command list and so is never found
  // there.
  return command == 0 ? QXI_SeekItemInfo(name) : QXI_SeekServiceInfo(name, command);
}

}  // namespace quexon

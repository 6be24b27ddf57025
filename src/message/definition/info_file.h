// The layout of the message-information file, which tools/compile_data.py writes. It is big endian:
// a signature, a preamble of offsets, directories of the services and items, and the definitions.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/memory/byte_buffer.h"
#include "foundation/memory/containers.h"
#include "foundation/tag.h"
#include "platform/file.h"

namespace quexon {

/// The head of one record; `length` bytes of text follow.
struct InfoHeader {
  Tag tag;
  uint16_t parameter;
  uint16_t length;

  bool isSeparator() const { return tag == 0xF002F002 && parameter == 0 && length == 0; }
};

/// Finds a definition and reads its records. Every failure but that of open() is logged.
class InfoFile {
 public:
  /// `configuredName` is the MSG_INFO_FILE setting.
  [[nodiscard]] bool open(std::string_view configuredName);
  const String& path() const { return path_; }

  /// Goes to the separator that begins a service's definition or, with command 0, an item's.
  [[nodiscard]] bool QXI_FindMessageInfo(const String& name, uint16_t command);

  bool atEnd() const { return position_ >= size_; }
  std::optional<InfoHeader> QXI_ReadInfoHeader();

  /// Valid until the next read.
  std::optional<Bytes> read(size_t count);

 private:
  struct InfoPreamble {
    uint32_t messageDirectory;
    uint16_t messageCount;
    uint32_t commandArea;
    uint32_t itemDirectory;
    uint16_t itemCount;
    uint32_t informationArea;
  };

  /// On a short read, logs `failure` and the system's reason, with `ending` after it.
  template <class Unsigned>
  bool readNumber(Unsigned& number, const char* failure, const char* ending = "");
  template <class Unsigned>
  bool readEntryField(Unsigned& number, const char* field);

  bool QXI_ReadInfoSignature();
  bool QXI_ReadInfoPreamble();
  bool QXI_SeekServiceInfo(const String& service, uint16_t command);
  bool QXI_SeekItemInfo(const String& item);

  platform::File file_;
  String name_;
  String path_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  ByteBuffer window_;
  uint64_t windowStart_ = 0;
  int error_ = 0;
  InfoPreamble preamble_{};
};

}  // namespace quexon

// The fixed parts of an encoded data set (PS3.5 7) and of a Part 10 file (PS3.10 7.1).
#pragma once

#include "foundation/bytes.h"
#include "message/object/msg_obj.h"
#include "quexon/tags.h"

namespace quexon {

inline constexpr Tag kItemTag{QX_ATT_ITEM};
inline constexpr Tag kItemDelimiter{QX_ATT_ITEM_DELIMITATION_ITEM};
inline constexpr Tag kSequenceDelimiter{QX_ATT_SEQUENCE_DELIMITATION_ITEM};
inline constexpr Tag kPixelData{QX_ATT_PIXEL_DATA};

/// Items and delimiters have the short header too.
inline constexpr size_t kShortHeaderSize = 8;
inline constexpr size_t kLongHeaderSize = 12;
inline constexpr size_t kTagSize = 4;
inline constexpr size_t kVrSize = 2;

inline constexpr size_t kFileHeaderSize = FileBlock::kPreambleSize + FileBlock::kPrefix.size();
inline constexpr Tag kLastMetaTag{kMetaGroup, 0xFFFF};
inline constexpr Tag kFirstDataSetTag{kLastMetaTag.value + 1};

/// In a deflated stream, the groups below this one may come first as they are.
inline constexpr Tag kFirstDeflatedTag{0x0004, 0x0000};

struct TagRange {
  Tag first;
  Tag last = kLastTag;
};

inline Tag loadTag(const uint8_t* from, ByteOrder order) {
  return {load<uint16_t>(from, order), load<uint16_t>(from + sizeof(uint16_t), order)};
}

inline void storeTag(uint8_t* to, Tag tag, ByteOrder order) {
  store(to, tag.group(), order);
  store(to + sizeof(uint16_t), tag.element(), order);
}

/// The four bytes of a file's prefix for a log line: as characters if they are such, else in hex.
String prefixText(Bytes prefix);

}  // namespace quexon

// What the frame readers and setters keep on an attribute between calls.
#pragma once

#include <optional>

#include "foundation/memory/byte_buffer.h"
#include "message/object/msg_obj.h"
#include "message/pixel/image_attributes.h"

namespace quexon {

// The items of an encapsulated value (PS3.5 A.4), their tags read as little-endian numbers.
inline constexpr uint32_t ENCAP_ITEM_IDENTIFIER = 0xE000FFFE;
inline constexpr uint32_t kEncapDelimiter = 0xE0DDFFFE;
inline constexpr size_t kEncapHeaderSize = 8;

/// The basic offset table. Its entries count from the first fragment item.
struct OffsetTable {
  Vector<uint32_t> entries;
  uint64_t firstFragment = 0;  ///< Where that item lies in the value.
};

/// Where the read of the next frame begins.
struct Bookmark {
  enum class Kind : uint8_t { None, Frame, End, Failed };

  Kind kind = Kind::None;
  uint32_t frame = 0;
  uint64_t offset = 0;
  /// What a callback has given from that offset on, if it has not been asked for anything since.
  std::optional<ByteBuffer> leftover;
  size_t leftoverUsed = 0;
  bool leftoverIsLast = false;
};

/// All of it describes the value as it stands, and is dropped when a setter adds to it.
struct ReaderState {
  Vector<uint64_t> blockEnds;  ///< Of a value in memory or in a file.
  std::optional<OffsetTable> table;
  /// Without a table: where in the value the frames begin that have been met, and the decompressor
  /// that told them apart.
  Vector<uint64_t> learntOffsets;
  CompressionFn learntWith = nullptr;
  /// Without a table: where the item headers alone tell the frames to begin, for the decompressor
  /// (or its absence) that they were walked for; nothing where they do not tell.
  std::optional<OffsetTable> walkedTable;
  bool hasWalked = false;
  CompressionFn walkedWith = nullptr;
  Bookmark next;
  std::optional<ImageSize> imageSize;    ///< From the header query.
  std::optional<JpegChroma> jpegChroma;  ///< Once its first stream has been looked at.
};

struct WriterState {
  Vector<uint32_t> table;      ///< Empty without CREATE_OFFSET_TABLE.
  uint64_t runningOffset = 0;  ///< Bytes of all fragment items.
};

struct PixelState : Attachment {
  ReaderState reader;
  WriterState writer;
};

inline PixelState& pixelStateOf(TagObj& attribute) {
  Attached<PixelState>& state = attribute.needExtras().pixelState;
  return state ? *state : state.emplace();
}

/// The size that the compressed data declares, or null when it has not been queried.
inline const ImageSize* queriedImageSize(const TagObj& attribute) {
  const Attached<PixelState>& state = attribute.pixelState();
  if (!state || !state->reader.imageSize) return nullptr;
  return &*state->reader.imageSize;
}

/// What the first stream of a JPEG image in YBR_FULL_422 has been found to hold.
inline JpegChroma learntJpegChroma(const TagObj& attribute) {
  const Attached<PixelState>& state = attribute.pixelState();
  return state ? state->reader.jpegChroma.value_or(JpegChroma::Unknown) : JpegChroma::Unknown;
}

}  // namespace quexon

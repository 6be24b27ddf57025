// Where the frames of an encapsulated value without a basic offset table begin.
#pragma once

#include <optional>

#include "message/pixel/value_stream.h"

namespace quexon {

struct FrameStartRules {
  QX_TRANSFER_SYNTAX syntax;
  uint32_t frameCount;
  /// Without one, each fragment is taken for a frame, as the fragment reads take it.
  bool hasDecompressor;
};

/// Walks the item headers from the first fragment on, passing over each fragment's data with a seek
/// and looking only at its first bytes, and gives the frames' places as an offset table would. A
/// frame is a fragment when there are as many as frames, or else begins with a fragment that begins
/// a compressed stream (PS3.5 A.4). Nothing when the items do not tell the frames apart, or cannot
/// be walked: reading the data then has to.
std::optional<OffsetTable> findFrameStarts(ValueStream& stream, const OffsetTable& table,
                                           const FrameStartRules& rules);

}  // namespace quexon

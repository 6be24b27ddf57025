#include "message/pixel/frame_starts.h"

#include <array>

#include "message/pixel/image_attributes.h"
#include "message/pixel/item_parser.h"

namespace quexon {
namespace {

/// Enough of a fragment's first bytes to tell whether a compressed stream begins there.
constexpr size_t kStartSize = 8;

constexpr bool isJpegFamily(QX_TRANSFER_SYNTAX syntax) {
  return (syntax >= JPEG_BASELINE && syntax <= JPEG_LOSSLESS_HIER_14) ||
         syntax == JPEG_LS_LOSSLESS || syntax == JPEG_LS_LOSSY;
}

constexpr bool isJpeg2000Family(QX_TRANSFER_SYNTAX syntax) {
  return isJpeg2000(syntax) || syntax == JPEG_2000_MC_LOSSLESS_ONLY || syntax == JPEG_2000_MC;
}

/// JPEG and JPEG-LS begin with the marker SOI; JPEG 2000 with SOC and SIZ, or with the signature
/// box of the JP2 format.
bool beginsStream(QX_TRANSFER_SYNTAX syntax, Bytes start) {
  using namespace std::string_view_literals;
  const std::string_view text = asText(start);
  if (isJpegFamily(syntax)) return text.starts_with("\xFF\xD8"sv);
  if (isJpeg2000Family(syntax)) {
    return text.starts_with("\xFF\x4F\xFF\x51"sv) || text.starts_with("\0\0\0\x0CjP  "sv);
  }
  return false;
}

struct Fragment {
  uint64_t offset;  ///< Of its item, in the value.
  bool beginsStream;
};

class ItemWalk {
 public:
  ItemWalk(ValueStream& stream, QX_TRANSFER_SYNTAX syntax)
      : stream_(stream), items_(stream), syntax_(syntax) {}

  /// The fragments up to the delimiter or the end of the data.
  Result<Vector<Fragment>> walk(uint64_t from) {
    stream_.seek(from);
    Vector<Fragment> fragments;
    for (;;) {
      const uint64_t offset = stream_.offset();
      QX_ASSIGN_OR_RETURN(const bool isFragment, items_.hasFragment());
      if (!isFragment) return fragments;
      items_.enterFragment();
      const uint32_t length = items_.remaining();
      QX_ASSIGN_OR_RETURN(const Bytes start, read(std::min<size_t>(length, kStartSize)));
      fragments.push_back({offset, beginsStream(syntax_, start)});
      stream_.skipTo(offset + kEncapHeaderSize + length);
    }
  }

 private:
  /// At most `count` bytes; fewer only at the end of the data.
  Result<Bytes> read(size_t count) {
    size_t size = 0;
    while (size < count) {
      QX_ASSIGN_OR_RETURN(const Bytes part, stream_.take(count - size));
      if (part.empty()) break;
      copyBytes(&start_[size], part);
      size += part.size();
    }
    return Bytes(start_).first(size);
  }

  ValueStream& stream_;
  ItemParser items_;
  QX_TRANSFER_SYNTAX syntax_;
  std::array<uint8_t, kStartSize> start_{};
};

}  // namespace

std::optional<OffsetTable> findFrameStarts(ValueStream& stream, const OffsetTable& table,
                                           const FrameStartRules& rules) {
  const Result<Vector<Fragment>> fragments =
      ItemWalk(stream, rules.syntax).walk(table.firstFragment);
  if (!fragments || fragments->empty()) return std::nullopt;
  const size_t streams = static_cast<size_t>(std::ranges::count_if(
      *fragments, [](const Fragment& fragment) { return fragment.beginsStream; }));
  const bool isFragmentAFrame = !rules.hasDecompressor || fragments->size() == rules.frameCount;
  const bool doStreamsBeginFrames = streams == rules.frameCount && fragments->front().beginsStream;
  if (!isFragmentAFrame && !doStreamsBeginFrames) return std::nullopt;

  OffsetTable frames{{}, table.firstFragment};
  for (const Fragment& fragment : *fragments) {
    if (!isFragmentAFrame && !fragment.beginsStream) continue;
    const uint64_t entry = fragment.offset - table.firstFragment;
    if (entry > UINT32_MAX) return std::nullopt;
    frames.entries.push_back(static_cast<uint32_t>(entry));
  }
  return frames;
}

}  // namespace quexon

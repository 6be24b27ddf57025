#include "media/stream/bulk_values.h"

#include <algorithm>

#include "foundation/log/log.h"
#include "foundation/memory/containers.h"
#include "media/stream/format.h"
#include "message/value/get_values.h"
#include "message/value/storage.h"
#include "platform/process.h"

namespace quexon {
namespace {

constexpr uint32_t kWidestElement = 8;

/// Frames below this size get no block each, and input below it is joined before it goes to a file.
constexpr uint32_t kLeastWorthABlock = 1024;

/// A block in memory is allocated before its bytes have arrived, which is why it has a limit.
uint32_t mostInAMemoryBlock() {
  constexpr int64_t kPixelBuffersPerBlock = 100;
  constexpr int64_t kMostAhead = int64_t{16} * 1024 * 1024;
  const auto most = static_cast<uint32_t>(std::clamp<int64_t>(
      kPixelBuffersPerBlock * configLong(PIXEL_BUFFER_SIZE), kLeastWorthABlock, kMostAhead));
  return most - most % kWidestElement;
}

/// The size of a frame if the value is large pixel data that can be cut so, else its length.
uint32_t runLength(MsgObj& object, const TagObj& attribute, uint32_t length) {
  if (attribute.tag != kPixelData || std::cmp_less(length, configLong(PIXEL_BUFFER_SIZE))) {
    return length;
  }
  const Result<uint32_t> frames = readNumber<uint32_t>(object, QX_ATT_NUMBER_OF_FRAMES);
  if (!frames || *frames == 0 || length % *frames != 0) return length;
  const uint32_t frame = length / *frames;
  return frame >= kLeastWorthABlock && frame % traits(attribute.vr).width == 0 ? frame : length;
}

/// Moves runs of bytes from the input into an attribute.
class Transfer {
 public:
  Transfer(StreamInput& input, MsgObj& object, TagObj& attribute, ByteOrder order)
      : input_(input), object_(object), attribute_(attribute), order_(order) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ~Transfer() {
    if (!isComplete_ && attribute_.storage != Storage::Callback) {
      QXI_FreeTagValues(object_, attribute_);
    }
  }

  QXStatus move(uint32_t count, bool endsValue) {
    QX_RETURN_IF_ERROR(attribute_.storage == Storage::Memory ? moveToMemory(count)
                                                             : moveOutside(count, endsValue));
    isComplete_ = endsValue;
    return QX_OK;
  }

  QXStatus moveOffsetTable(uint32_t count) {
    QX_RETURN_IF_ERROR(input_.need(count));
    // For a callback the table is a request of its own, and the fragments begin anew.
    isFirst_ = attribute_.storage == Storage::Callback;
    return QXI_StoreReceivedBlock(object_, attribute_, input_.take(count), {.isFirst = true});
  }

  /// Takes a value whose bytes are all at hand into one allocation, cut into the blocks that
  /// moving it run by run would give, so that a writer can hand it on in one piece. Answers
  /// whether it did; a value of one block, or one still to arrive, is left to move.
  bool moveAtHand(uint32_t length, uint32_t run) {
    if (attribute_.storage != Storage::Memory || isNumeric(attribute_.vr) ||
        !attribute_.values.empty() || input_.available().size() < length) {
      return false;
    }
    Vector<uint32_t> sizes;
    for (uint32_t rest = length; rest != 0; rest -= run) {
      for (uint32_t left = run; left != 0; left -= sizes.emplace_back(blockSize(left))) {
      }
    }
    if (sizes.size() < 2) return false;
    const MutableBytes blocks = QXI_AllocAdjacentBlocks(attribute_, sizes);
    platform::prepareForWriting(blocks);
    copyBytes(blocks.data(), input_.take(length));
    // Every block but the last holds whole elements, so they can be swapped as one.
    if (order_ == ByteOrder::Big) swapElements(blocks, traits(attribute_.vr).width);
    isComplete_ = true;
    return true;
  }

  /// Moves a value of `runs` runs of `run` bytes into memory, one block each, with as many runs
  /// in one allocation as one block may hold: frames smaller than that then cost no more than
  /// one large block (its pages come in large pieces, and it is given back in one).
  QXStatus moveRunsToMemory(uint32_t run, uint32_t runs) {
    const uint32_t perAllocation = mostInAMemoryBlock() / run;
    Vector<uint32_t> sizes;
    for (uint32_t left = runs; left != 0; left -= static_cast<uint32_t>(sizes.size())) {
      QX_RETURN_IF_ERROR(input_.need(1));
      sizes.assign(std::min(left, perAllocation), run);
      QX_RETURN_IF_ERROR(fill(QXI_AllocAdjacentBlocks(attribute_, sizes)));
    }
    isComplete_ = true;
    return QX_OK;
  }

  /// Whether moveRunsToMemory takes such a value.
  bool movesRunsToMemory(uint32_t run, uint32_t length) const {
    return attribute_.storage == Storage::Memory && !isNumeric(attribute_.vr) &&
           attribute_.values.empty() && run < length && run <= mostInAMemoryBlock() / 2;
  }

  /// Ends a value whose last run was not known to be that.
  QXStatus finish() {
    if (!isComplete_) QX_RETURN_IF_ERROR(store({}, true));
    isComplete_ = true;
    return QX_OK;
  }

 private:
  QXStatus moveToMemory(uint32_t count) {
    while (count != 0) {
      QX_RETURN_IF_ERROR(input_.need(1));
      const uint32_t size = blockSize(count);
      QX_RETURN_IF_ERROR(fill(QXI_AllocValueSpace(attribute_, size)));
      count -= size;
    }
    return QX_OK;
  }

  /// Fills blocks of whole elements from the input, as its pieces come.
  QXStatus fill(MutableBytes blocks) {
    for (MutableBytes rest = blocks; !rest.empty();) {
      QX_ASSIGN_OR_RETURN(const Bytes piece, input_.takeSome(rest.size()));
      platform::prepareForWriting(rest.first(piece.size()));
      copyBytes(rest.data(), piece);
      rest = rest.subspan(piece.size());
    }
    if (order_ == ByteOrder::Big) swapElements(blocks, traits(attribute_.vr).width);
    return QX_OK;
  }

  // The pieces are those of the input, but even and of whole elements.
  QXStatus moveOutside(uint32_t count, bool endsValue) {
    const size_t unit = std::max<size_t>(traits(attribute_.vr).width, 2);
    while (count != 0) {
      QX_RETURN_IF_ERROR(input_.need(std::min<size_t>(count, unit)));
      if (attribute_.storage == Storage::File && input_.available().size() < kLeastWorthABlock) {
        QX_RETURN_IF_ERROR(input_.need(std::min<size_t>(count, workBufferSizeFor(unit))));
      }
      const size_t atHand = std::min<size_t>(input_.available().size(), INT32_MAX);
      const size_t size = atHand >= count ? count : atHand - atHand % unit;
      count -= static_cast<uint32_t>(size);
      QX_RETURN_IF_ERROR(store(input_.take(size), endsValue && count == 0));
    }
    return QX_OK;
  }

  QXStatus store(Bytes piece, bool isLast) {
    const BlockPlace place{std::exchange(isFirst_, false), isLast};
    return QXI_StoreValueBlock(object_, attribute_, piece, place, order_);
  }

  /// The next block in memory of a run that has `count` bytes left.
  static uint32_t blockSize(uint32_t count) {
    return count <= kLeastWorthABlock ? count : std::min(count, mostInAMemoryBlock());
  }

  StreamInput& input_;
  MsgObj& object_;
  TagObj& attribute_;
  const ByteOrder order_;
  bool isFirst_ = true;
  bool isComplete_ = false;
};

/// Has `consume` take each item, and the delimiter, from the input: its size includes the header.
QXStatus forEachFragment(StreamInput& input, ByteOrder order, Tag tag,
                         FunctionRef<QXStatus(uint32_t size, BlockPlace)> consume) {
  for (bool isFirst = true;; isFirst = false) {
    const QXStatus status = input.need(kShortHeaderSize);
    if (status == QX_END_OF_DATA && !isFirst) {
      QXlog(QX_LOG_WARNING,
            "(%4.4X,%4.4X): End of file encountered before sequence delimiter encountered",
            QX_TAG_PARTS(tag));
      return QX_OK;
    }
    QX_RETURN_IF_ERROR(status);
    const Tag found = loadTag(input.available().data(), order);
    if (found == kSequenceDelimiter) return consume(kShortHeaderSize, {isFirst, true});
    if (found != kItemTag) {
      QXlog(QX_LOG_ERROR,
            "Expecting item tag or sequence delimiter in stream, encountered (%.4X,%.4X)",
            QX_TAG_PARTS(found));
      return QX_ERR_INVALID_VALUE;
    }
    const uint64_t size =
        uint64_t{load<uint32_t>(input.available().data() + kTagSize, order)} + kShortHeaderSize;
    if (size >= kUndefinedLength) return QX_ERR_INVALID_VALUE;
    QX_RETURN_IF_ERROR(consume(static_cast<uint32_t>(size), {isFirst, false}));
  }
}

}  // namespace

QXStatus readBulkValue(StreamInput& input, ByteOrder order, MsgObj& object, TagObj& attribute,
                       uint32_t length) {
  chooseStorage(object, attribute, length);
  Transfer transfer(input, object, attribute, order);
  const uint32_t run =
      attribute.storage == Storage::Memory ? runLength(object, attribute, length) : length;
  if (transfer.moveAtHand(length, run)) return QX_OK;
  if (transfer.movesRunsToMemory(run, length)) return transfer.moveRunsToMemory(run, length / run);
  for (uint32_t rest = length; rest != 0; rest -= run) {
    QX_RETURN_IF_ERROR(transfer.move(run, rest == run));
  }
  return QX_OK;
}

QXStatus readFragments(StreamInput& input, ByteOrder order, MsgObj& object, TagObj& attribute) {
  chooseStorage(object, attribute, kUndefinedLength);
  Transfer transfer(input, object, attribute, ByteOrder::Little);
  QX_RETURN_IF_ERROR(
      forEachFragment(input, order, attribute.tag, [&](uint32_t size, BlockPlace place) {
        return place.isFirst ? transfer.moveOffsetTable(size) : transfer.move(size, place.isLast);
      }));
  QX_RETURN_IF_ERROR(transfer.finish());
  if (attribute.storage == Storage::Callback) attribute.valueCount = 1;
  return QX_OK;
}

QXStatus skipFragments(StreamInput& input, ByteOrder order, Tag tag) {
  return forEachFragment(input, order, tag,
                         [&](uint32_t size, BlockPlace) { return input.skip(size); });
}

QXStatus skipFragmentsAfterTable(StreamInput& input, ByteOrder order, MsgObj& object,
                                 TagObj& attribute) {
  Transfer transfer(input, object, attribute, ByteOrder::Little);
  return forEachFragment(input, order, attribute.tag, [&](uint32_t size, BlockPlace place) {
    return place.isFirst ? transfer.moveOffsetTable(size) : input.skip(size);
  });
}

}  // namespace quexon

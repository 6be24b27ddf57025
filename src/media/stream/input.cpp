/*
 * Hands out a stream in the amounts a reader asks for, whatever blocks it comes in, and inflates
 * it once that is started. What can be taken now is in available_, and queued_ is the rest of a
 * block not yet joined to it. Both are views, and bytes that straddle blocks are copied to
 * assembly_.
 */
#include "media/stream/input.h"

#include <algorithm>

#include "foundation/config/config.h"
#include "media/stream/deflate.h"

namespace quexon {

Result<InputBlock> blockFromCallback(QXStatus answer, const void* data, uint32_t size, int isLast) {
  if (answer != QX_OK) return QX_ERR_CALLBACK_FAILED;
  if (size != 0 && !data) return QX_ERR_CALLBACK_PARAMETER;
  return InputBlock{asBytes(data, size), isLast != 0};
}

StreamInput::StreamInput() = default;
// A stream in memory counts as its own last block, so no source is asked for more.
StreamInput::StreamInput(Bytes stream) : available_(stream), hasLastBlock_(true) {}
StreamInput::~StreamInput() = default;

void StreamInput::attach(BlockSource source) {
  source_ = source;
  isFirst_ = true;
}

// Copies what is left, because the blocks of the source may not outlive it.
void StreamInput::detach() {
  source_.reset();
  if (inflater_) return inflater_->keepInput();
  moveToAssembly();
  assembly_.append(std::exchange(queued_, {}));
  available_ = assembly_.bytes();
}

Result<Bytes> StreamInput::takeSome(uint64_t most) {
  QX_RETURN_IF_ERROR(need(1));
  // May give fewer bytes than asked: skipping 100 over blocks of 60 takes 60, then 40.
  return take(static_cast<size_t>(std::min<uint64_t>(most, available_.size())));
}

QXStatus StreamInput::skip(uint64_t count) {
  while (count != 0) {
    QX_ASSIGN_OR_RETURN(const Bytes skipped, takeSome(count));
    count -= skipped.size();
  }
  return QX_OK;
}

void StreamInput::startInflating() {
  if (inflater_) return;
  // Bytes in the assembly are copied as the head. Outside it queued_ is empty, and available_ can
  // be used where it lies.
  inflater_ = inAssembly_ ? std::make_unique<Inflater>(available_, queued_)
                          : std::make_unique<Inflater>(Bytes{}, available_);
  available_ = queued_ = {};
  inAssembly_ = false;
}

QXStatus StreamInput::setOddBlocks(OddBlocks rule) {
  oddBlocks_ = rule;
  if (rule == OddBlocks::Undecided) return QX_OK;
  const bool sawOne = std::exchange(sawOddBlock_, false);
  const bool sawLast = std::exchange(sawOddLastBlock_, false);
  // Judges the odd blocks met while undecided; AcceptLast minds only those before the last.
  const bool refuses =
      rule == OddBlocks::Refuse ? sawOne || sawLast : rule == OddBlocks::AcceptLast && sawOne;
  return refuses ? QX_ERR_CALLBACK_UNEVEN_SIZE : QX_OK;
}

QXStatus StreamInput::gather(size_t count) {
  while (available_.size() < count) {
    // The next block may lie where the present one does.
    if (!available_.empty()) moveToAssembly();
    if (queued_.empty()) {
      QX_ASSIGN_OR_RETURN(queued_, nextBlock());
    }
    if (available_.empty()) {
      available_ = std::exchange(queued_, {});
      inAssembly_ = false;
    } else {
      // Joins no more than is needed: with 6 bytes at hand, 8 wanted and a block of 100, it copies
      // 2 and leaves 98 queued.
      const size_t joined = std::min(count - available_.size(), queued_.size());
      assembly_.append(queued_.first(joined));
      queued_ = queued_.subspan(joined);
      available_ = assembly_.bytes();
    }
  }
  return QX_OK;
}

void StreamInput::moveToAssembly() {
  if (!inAssembly_) {
    assembly_.clear();
    assembly_.append(available_);
  } else if (available_.size() < assembly_.size()) {
    // What is available is the tail of the assembly, so the bytes already taken are dropped from
    // its front.
    assembly_.erase(0, assembly_.size() - available_.size());
  }
  available_ = assembly_.bytes();
  inAssembly_ = true;
}

Result<Bytes> StreamInput::nextBlock() {
  if (!inflater_) return nextSourceBlock();
  return inflater_->QXI_inflate([this] { return nextSourceBlock(); });
}

Result<Bytes> StreamInput::nextSourceBlock() {
  while (!hasLastBlock_ && source_) {
    QX_ASSIGN_OR_RETURN(const InputBlock block, (*source_)(std::exchange(isFirst_, false)));
    hasLastBlock_ = block.isLast;
    if (block.bytes.size() % 2 != 0 && !configBool(VORMI_OPEN_FILE)) {
      switch (oddBlocks_) {
        case OddBlocks::Refuse: return QX_ERR_CALLBACK_UNEVEN_SIZE;
        case OddBlocks::AcceptLast:
          if (!block.isLast) return QX_ERR_CALLBACK_UNEVEN_SIZE;
          break;
        case OddBlocks::Undecided: (block.isLast ? sawOddLastBlock_ : sawOddBlock_) = true; break;
        case OddBlocks::Accept: break;
      }
    }
    // Empty blocks are passed over, as the inflater expects none.
    if (!block.bytes.empty()) return block.bytes;
  }
  return QX_END_OF_DATA;
}

}  // namespace quexon

#include "message/pixel/frame_hand_over.h"

#include <utility>

#include "platform/thread.h"

namespace quexon {
namespace {

QX_THREAD_LOCAL FrameHandOver* current = nullptr;

}  // namespace

FrameHandOver::FrameHandOver() noexcept : outer_(std::exchange(current, this)) {}

FrameHandOver::~FrameHandOver() { current = outer_; }

void FrameHandOver::offer(ByteBuffer& frame) noexcept {
  if (current) current->offered_ = &frame;
}

void FrameHandOver::withdraw(const ByteBuffer& frame) noexcept {
  // An offer to an outer one may outlive a frame that was offered before an inner one began.
  for (FrameHandOver* handOver = current; handOver; handOver = handOver->outer_) {
    if (handOver->offered_ == &frame) handOver->offered_ = nullptr;
  }
}

ByteBuffer FrameHandOver::take(Bytes bytes) noexcept {
  ByteBuffer* offered = std::exchange(offered_, nullptr);
  ByteBuffer taken;
  if (offered && offered->data() == bytes.data() && offered->size() == bytes.size()) {
    taken.swap(*offered);
  }
  return taken;
}

}  // namespace quexon

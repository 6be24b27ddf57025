// Packing the encoded bytes of one message into PDVs, each in a P-DATA-TF of its own (PS3.8 9.3.5).
#pragma once

#include <array>
#include <span>

#include "foundation/memory/byte_buffer.h"
#include "media/stream/output.h"
#include "message/value/storage.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {

/// The sink of the stream encoder for a message. The command PDVs of a message that has a data set
/// are held back, so that they leave in one write with the first data-set PDV.
class PdvPacker {
 public:
  /// `buffer` is the session's, and is reused from message to message.
  PdvPacker(AssocObj& handle, ByteBuffer& buffer, uint8_t contextId, bool hasDataSet);

  /// The blocks that follow belong to the data set.
  void startDataSet() {
    isCommand_ = false;
    hasEndedPhase_ = false;
  }

  /// Takes the next block of the encoder. QX_ERR_REQUEST_NOT_MET when the upper layer failed.
  QXStatus take(Bytes block, BlockPlace place);

  /// Writes what is held, and an empty last PDV when the encoder has not ended the phase.
  QXStatus finish();

  /// Whether any PDV of the message has been written.
  bool hasWrittenAny() const { return hasWrittenAny_; }

  /// The room behind that of the PDVs, which an output of WORK_BUFFER_SIZE may borrow to gather
  /// the blocks that it hands to take(): the encoder needs no memory of its own for a message.
  MutableBytes encoderRoom() { return buffer_.mutableBytes().subspan(pdvRoom_, encoderRoom_); }

 private:
  void startPdv();
  QXStatus closePdv(bool isLast);
  DulStatus writeGuarded();
  QXStatus writeQueued();

  /// The closed PDVs whose data lie in the buffer, in order.
  std::span<const OutgoingPdv> queued() const {
    return spilled_.empty() ? std::span(inPlace_).first(inPlaceCount_) : std::span(spilled_);
  }
  void queue(const OutgoingPdv& pdv);
  void clearQueue();

  AssocObj& handle_;
  ByteBuffer& buffer_;
  const uint8_t contextId_;
  const bool hasDataSet_;
  const size_t pdvSize_;      ///< data bytes in one PDV
  const size_t pdvRoom_;      ///< bytes at the start of the buffer for the PDVs
  const size_t encoderRoom_;  ///< bytes behind them for the encoder's output
  bool isCommand_ = true;
  bool hasWrittenAny_ = false;
  bool hasEndedPhase_ = false;

  /// A message of a command and a short data set queues its PDVs here, without memory of its own;
  /// once more are queued, all of them lie in spilled_.
  static constexpr size_t kQueuedInPlace = 2;
  std::array<OutgoingPdv, kQueuedInPlace> inPlace_{};
  size_t inPlaceCount_ = 0;
  Vector<OutgoingPdv> spilled_;
  size_t used_ = 0;      ///< bytes of the buffer that queued PDVs and the open one hold
  size_t pdvStart_ = 0;  ///< where the data of the open PDV begin
};

}  // namespace quexon

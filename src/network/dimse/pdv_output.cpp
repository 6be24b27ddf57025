#include "network/dimse/pdv_output.h"

#include <algorithm>

#include "foundation/config/config.h"
#include "foundation/fault_guard.h"
#include "foundation/log/log.h"

namespace quexon {
namespace {

/// The PDU header and the PDV header before the data of each PDV.
constexpr size_t kHeadersSize = kPduHeaderSize + kPdvHeaderSize;

/// A PDV carries at least this much, even for a peer that announces less room.
constexpr size_t kLeastPdvSize = 2;

/// PDVs are written together while they fit; a batch is never smaller than two PDVs.
constexpr size_t kBatchSize = size_t{256} * 1024;

/// PDU_MAXIMUM_LENGTH bounds what we send too; a smaller maximum of the peer's wins.
size_t pdvSizeFor(const AssocObj& handle) {
  size_t pdu = std::max<size_t>(handle.ownMaximumLength, kHeadersSize + kLeastPdvSize);
  const size_t peer = handle.peerMaximumLength;
  if (peer != 0 && peer + kPduHeaderSize < pdu) pdu = peer + kPduHeaderSize;
  const size_t size = pdu > kHeadersSize + kLeastPdvSize ? pdu - kHeadersSize : kLeastPdvSize;
  return size & ~size_t{1};
}

}  // namespace

PdvPacker::PdvPacker(AssocObj& handle, ByteBuffer& buffer, uint8_t contextId, bool hasDataSet)
    : handle_(handle),
      buffer_(buffer),
      contextId_(contextId),
      hasDataSet_(hasDataSet),
      pdvSize_(pdvSizeFor(handle)),
      pdvRoom_(std::max(kBatchSize, 2 * pdvSize_)),
      encoderRoom_(StreamOutput::roomFor(workBufferSize())) {
  if (buffer_.size() < pdvRoom_ + encoderRoom_) buffer_.resize(pdvRoom_ + encoderRoom_);
  startPdv();
}

void PdvPacker::startPdv() { pdvStart_ = used_; }

/// While ALLOW_LIBRARY_EXCEPTION_HANDLER is on, a hardware fault in the write fails only the write,
/// and the application's network hook hears of each PDV.
DulStatus PdvPacker::writeGuarded() {
  if (!configBool(ALLOW_LIBRARY_EXCEPTION_HANDLER)) return DUL_write_pdvs(handle_, queued());
  DulStatus status = DulStatus::Unexpected;
  if (!runGuarded([&] { status = DUL_write_pdvs(handle_, queued()); })) {
    QXlog_Function("SendPDVs", QX_LOG_ERROR, "Severe system error in TL writing");
    return DulStatus::Unexpected;
  }
  for (size_t i = 0; i < queued().size(); ++i) QXI_CallExceptionHook(QX_EVENT_PDV_WRITTEN, this);
  return status;
}

void PdvPacker::queue(const OutgoingPdv& pdv) {
  if (spilled_.empty() && inPlaceCount_ < kQueuedInPlace) {
    inPlace_[inPlaceCount_++] = pdv;
    return;
  }
  if (spilled_.empty()) spilled_.assign(inPlace_.begin(), inPlace_.end());
  spilled_.push_back(pdv);
}

// The spilled PDVs keep their memory for the next batch.
void PdvPacker::clearQueue() {
  inPlaceCount_ = 0;
  spilled_.clear();
}

QXStatus PdvPacker::writeQueued() {
  if (queued().empty()) return QX_OK;
  const DulStatus status = writeGuarded();
  hasWrittenAny_ = true;
  clearQueue();
  used_ = pdvStart_ = 0;
  if (status == DulStatus::Ok) return QX_OK;
  QXlog_Function("SendPDVs", QX_LOG_ERROR, "DUL_write_pdvs error: %s", DUL_status_text(status));
  return QX_ERR_REQUEST_NOT_MET;
}

QXStatus PdvPacker::closePdv(bool isLast) {
  OutgoingPdv pdv{};
  pdv.contextId = contextId_;
  pdv.isCommand = isCommand_;
  pdv.isLast = isLast;
  pdv.head = buffer_.bytes().subspan(pdvStart_, used_ - pdvStart_);
  queue(pdv);
  startPdv();
  hasEndedPhase_ = isLast;
  const bool holdsCommand = isCommand_ && hasDataSet_;
  // The held command PDVs go first when a whole PDV would not fit behind them.
  const bool isFull = pdvRoom_ - used_ < pdvSize_;
  if ((isLast && !holdsCommand) || isFull) return writeQueued();
  return QX_OK;
}

QXStatus PdvPacker::finish() {
  if (!hasEndedPhase_) QX_RETURN_IF_ERROR(take({}, {.isLast = true}));
  return isCommand_ && hasDataSet_ ? QX_OK : writeQueued();
}

QXStatus PdvPacker::take(Bytes block, BlockPlace place) {
  const bool emptyPdvs = configBool(ALLOW_EMPTY_PDV_LENGTH);
  while (true) {
    const size_t room = pdvSize_ - (used_ - pdvStart_);
    const size_t count = std::min(room, block.size());
    copyBytes(buffer_.data() + used_, block.first(count));
    used_ += count;
    block = block.subspan(count);
    const bool isFull = used_ - pdvStart_ == pdvSize_ && (emptyPdvs || !block.empty());
    const bool isLast = place.isLast && block.empty();
    if (isLast || isFull) QX_RETURN_IF_ERROR(closePdv(isLast));
    if (block.empty()) return QX_OK;
  }
}

}  // namespace quexon

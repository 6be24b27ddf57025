#include "network/dimse/pdv_input.h"

#include "foundation/config/config.h"
#include "foundation/fault_guard.h"
#include "foundation/log/log.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {
namespace {

constexpr char kLogName[] = "QXI_StreamToMessageFunction";
constexpr char kReadLogName[] = "QXI_ReadNextPDV";

ReadFault faultOf(DulStatus status) {
  switch (status) {
    case DulStatus::ReadTimeout: return ReadFault::TimedOut;
    case DulStatus::ReleaseRequested: return ReadFault::ReleaseRequested;
    case DulStatus::PeerAborted: return ReadFault::PeerAborted;
    case DulStatus::ProviderAborted:
    case DulStatus::NetworkError:
    case DulStatus::TransportShutDown: return ReadFault::ConnectionClosed;
    case DulStatus::AbortRequested: return ReadFault::AbortRequested;
    default: return ReadFault::Other;
  }
}

}  // namespace

QXStatus PdvSource::failWith(ReadFault fault) {
  // An abort that another thread asked for is the reason, whatever the upper layer made of it.
  fault_ = handle_.abortRequested ? ReadFault::AbortRequested : fault;
  return QX_ERR_REQUEST_NOT_MET;
}

/// While ALLOW_LIBRARY_EXCEPTION_HANDLER is on, a hardware fault in the read fails only the read,
/// and the application's network hook hears of each read.
DulStatus PdvSource::readGuarded() {
  const bool mayEnd = mayPeerEnd();
  if (!configBool(ALLOW_LIBRARY_EXCEPTION_HANDLER)) return DUL_read_pdvs(handle_, timeout_, mayEnd);
  DulStatus status = DulStatus::Unexpected;
  if (!runGuarded([&] { status = DUL_read_pdvs(handle_, timeout_, mayEnd); })) {
    QXlog_Function(kReadLogName, QX_LOG_ERROR, "Severe system error in TL reading");
    return DulStatus::Unexpected;
  }
  QXI_CallExceptionHook(QX_EVENT_PDV_READ, this);
  return status;
}

Result<ReceivedPdv> PdvSource::nextPdv() {
  while (!handle_.hasPdv()) {
    if (!handle_.isOpen()) return failWith(ReadFault::ConnectionClosed);
    const DulStatus status = readGuarded();
    if (status == DulStatus::PdataArrived) continue;
    if (status != DulStatus::ReadTimeout && status != DulStatus::ReleaseRequested) {
      // The peer's abort and a closed connection are news where it may end; anything else is a
      // fault.
      const bool isEnd = status == DulStatus::PeerAborted || status == DulStatus::ProviderAborted;
      const bool isNews = isEnd && mayPeerEnd();
      QXlog_Function(kReadLogName, isNews ? QX_LOG_INFO : QX_LOG_ERROR, "DUL_read_pdvs error: %s",
                     DUL_status_text(status));
    }
    return failWith(faultOf(status));
  }
  return handle_.takePdv();
}

Result<InputBlock> PdvSource::operator()(bool) {
  if (hasEnded_) return QX_END_OF_DATA;
  QX_ASSIGN_OR_RETURN(const ReceivedPdv pdv, nextPdv());
  hasTakenAny_ = true;
  if (contextId_ && *contextId_ != pdv.contextId) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Context unexpectedly changed");
    return failWith(ReadFault::WrongPdv);
  }
  if (pdv.isCommand != isCommand_) {
    QXlog_Function(kLogName, QX_LOG_ERROR, "Unexpected PDV type on read");
    return failWith(ReadFault::WrongPdv);
  }
  contextId_ = pdv.contextId;
  hasEnded_ = pdv.isLast;
  return InputBlock{pdv.data, pdv.isLast};
}

}  // namespace quexon

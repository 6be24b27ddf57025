#include "network/upper_layer/assoc_obj.h"

#include <algorithm>
#include <cinttypes>

#include "foundation/log/log.h"
#include "network/upper_layer/pdu_log.h"
#include "platform/clock.h"

namespace quexon {
namespace {

/// More than 128 presentation contexts of the greatest length.
constexpr uint32_t kLongestAssociatePdu = 16 << 20;

/// The input buffer grows by this much at least, and beyond that only as fast as bytes arrive.
constexpr size_t kSmallestGrowth = 128 << 10;

constexpr uint32_t kPdvFlagsSize = 2;

/// The unit of a PDU's share: a PDU of at most this length is never granted less time.
constexpr uint32_t kLeastPacedLength = 16 << 10;

/// The first byte waits for the deadline, or else readTimeout. Inside a message, that is never
/// longer than INACTIVITY_TIMEOUT after the bytes before it, so that a stall ends then however
/// much came before; nor does any byte after the first of a read wait longer (TL_Read). The rest
/// of a header without a deadline must come within INACTIVITY_TIMEOUT of its first byte.
DulStatus Read_Transport(AssocObj& handle, MutableBytes target) {
  const int32_t inactivity = configInt(INACTIVITY_TIMEOUT);
  Deadline firstByte = handle.deadline.value_or(Deadline(handle.readTimeout));
  // A request is awaited for ARTIM, from the connection on.
  if (handle.deadline && handle.state != DulState::Sta2 && inactivity > 0)
    firstByte = earlier(firstByte, Deadline(inactivity));
  const TlStatus status = handle.transport->TL_Read(target, firstByte, handle.deadline);
  if (status == TlStatus::Ok) return DulStatus::Ok;
  if (status == TlStatus::Stalled) handle.isCut = true;
  // Bytes may have come before the stall or the break.
  if (status == TlStatus::Stalled || status == TlStatus::Broken) handle.peerMayEnd = false;
  return status == TlStatus::TimedOut || status == TlStatus::Stalled ? DulStatus::ReadTimeout
                                                                     : DulStatus::TransportShutDown;
}

uint32_t bodyLengthOf(const AssocObj& handle) {
  return load<uint32_t>(handle.input.data() + kPduLengthAt, ByteOrder::Big);
}

bool isAssociate(PduType type) {
  return type == PduType::AssociateRq || type == PduType::AssociateAc;
}

bool isLengthPossible(PduType type, uint32_t length) {
  const bool isFixed = !isAssociate(type) && type != PduType::PData;
  const size_t least = isFixed             ? kFixedBodySize
                       : isAssociate(type) ? kAssociateFixedSize
                                           : kPdvHeaderSize;
  if (isFixed ? length == least : length >= least) return true;
  QXlog_Function("Read_PDU_Head", QX_LOG_ERROR, "%s PDU - length should be %s%zu. Actual value: %u",
                 PDU_Type_Name(type), isFixed ? "" : "at least ", least, length);
  return false;
}

DulStatus pduTooLarge() {
  QXlog_Function("Read_PDU_Body", QX_LOG_ERROR, "PDU is too large");
  return DulStatus::NoMemory;
}

/// The maximum length is for P-DATA-TF only (PS3.8 D.1). Some peers overlook the PDV's header.
DulStatus checkRoom(const AssocObj& handle, uint32_t length) {
  if (isAssociate(pduTypeOf(handle))) {
    return length <= kLongestAssociatePdu ? DulStatus::Ok : pduTooLarge();
  }
  const uint32_t room = handle.ownMaximumLength + uint32_t{kPdvHeaderSize};
  if (length <= room) return DulStatus::Ok;
  QXlog_Function("Read_PDU_Body", QX_LOG_ERROR,
                 "Called with too small buffer, PDU length: %u, Buffer Size: %u", length, room);
  return DulStatus::Unexpected;
}

DulStatus receiveBody(AssocObj& handle, size_t length) try {
  ByteBuffer& input = handle.input;
  for (size_t done = 0; done < length;) {
    const size_t count =
        std::min(length - done, std::max({input.capacity() - input.size(), done, kSmallestGrowth}));
    const DulStatus status = Read_Transport(handle, input.extend(count));
    if (status == DulStatus::ReadTimeout && done != 0) handle.isCut = true;
    if (status != DulStatus::Ok) return status;
    done += count;
  }
  return DulStatus::Ok;
} catch (const std::bad_alloc&) {
  return pduTooLarge();
}

/// What came before a cutting time-out is gone, so what follows it is read as no PDU.
DulStatus refuseCut() {
  QXlog_Function("Read_PDU_Head", QX_LOG_ERROR, "Error on Read_Transport call");
  return DulStatus::TransportShutDown;
}

bool doPdvsFill(Bytes body) {
  ByteReader items(body, ByteOrder::Big);
  for (size_t count = 1; !items.atEnd(); ++count) {
    const uint32_t length = items.u32();
    const int64_t left = static_cast<int64_t>(items.remaining()) - length;
    items.skip(length);
    if (items.ok() && length >= kPdvFlagsSize) continue;
    QXlog_Function("Read_Pdata", QX_LOG_ERROR,
                   "PDV Lengths don't add up correctly: %zu pdvs, %u %" PRId64
                   " length, next PDU length: %zu",
                   count, length, left, body.size());
    QXlog_Function("Read_Pdata", QX_LOG_ERROR,
                   "|  This probably indicates a malformed P DATA PDU.");
    return false;
  }
  return true;
}

/// Once a header has come: its PDU's share of the deadline.
void paceBy(AssocObj& handle, uint32_t length) {
  if (handle.state == DulState::Sta2) return;
  const int64_t inactivity = std::max(configInt(INACTIVITY_TIMEOUT), 0);
  if (!handle.deadline) handle.deadline.emplace(static_cast<int32_t>(inactivity));
  const uint32_t unit = std::max(handle.ownMaximumLength, kLeastPacedLength);
  handle.deadline->extend(inactivity * platform::kMillisecondsPerSecond * length / unit);
}

}  // namespace

AssocObj::AssocObj(Role ownRole)
    : role(ownRole),
      ownMaximumLength(std::max(configLong(PDU_MAXIMUM_LENGTH), 0)),
      artimTimeout(configInt(ARTIM_TIMEOUT)),
      input(kPduHeaderSize) {}

ReceivedPdv AssocObj::takePdv() {
  ByteReader items(pdvs, ByteOrder::Big);
  ByteReader item = items.nested(items.u32());
  pdvs = items.rest();
  const uint8_t contextId = item.u8();
  const uint8_t control = item.u8();
  return {{contextId, (control & kPdvIsCommand) != 0, (control & kPdvIsLast) != 0}, item.rest()};
}

uint16_t endLevel(const AssocObj& handle) { return handle.peerMayEnd ? QX_LOG_INFO : QX_LOG_ERROR; }

void startDeadline(AssocObj& handle, std::optional<int32_t> seconds) {
  handle.deadline.reset();
  if (seconds) handle.deadline.emplace(*seconds);
}

void Close_Association_Handle(AssocObj& handle) noexcept {
  handle.transport.reset();
  handle.state = DulState::Sta1;
  handle.bodyPending = false;
  handle.isCut = false;
  handle.pdvs = {};
}

DulStatus Read_PDU_Head(AssocObj& handle) {
  if (handle.isCut) return refuseCut();
  if (handle.bodyPending) return DulStatus::Ok;
  handle.pdvs = {};
  handle.input.resize(kPduHeaderSize);
  const DulStatus status = Read_Transport(handle, handle.input.mutableBytes());
  if (status == DulStatus::TransportShutDown) {
    QXlog_Function("Read_PDU_Head", endLevel(handle), "Error on Read_Transport call");
  }
  if (status != DulStatus::Ok) return status;
  if (pduTypeOf(handle) != PduType::Abort) handle.peerMayEnd = false;
  if (!isPduType(handle.input.data()[0])) {
    QXlog_Function("Read_PDU_Head", QX_LOG_ERROR, "Unknown PDU type");
    return DulStatus::UnknownPduType;
  }
  handle.bodyPending = isLengthPossible(pduTypeOf(handle), bodyLengthOf(handle));
  if (!handle.bodyPending) {
    handle.peerMayEnd = false;
    return DulStatus::DeformedPdu;
  }
  paceBy(handle, bodyLengthOf(handle));
  return DulStatus::Ok;
}

DulStatus Read_PDU_Body(AssocObj& handle) {
  if (handle.isCut) return refuseCut();
  const uint32_t length = bodyLengthOf(handle);
  handle.input.resize(kPduHeaderSize);
  DulStatus status = checkRoom(handle, length);
  if (status == DulStatus::Ok) status = receiveBody(handle, length);
  // After a time-out the body is still to come, or the handle is cut: it is never taken for a
  // header.
  handle.bodyPending = status == DulStatus::ReadTimeout;
  if (status == DulStatus::Ok) QXlog_PDU(handle.input.bytes(), PduDirection::Received);
  return status;
}

DulStatus Read_Pdata(AssocObj& handle) {
  if (const DulStatus status = Read_PDU_Body(handle); status != DulStatus::Ok) {
    QXlog_Function("Read_Pdata", QX_LOG_ERROR, "Error on Read_PDU_Body call");
    return status;
  }
  const Bytes body = handle.input.bytes().subspan(kPduHeaderSize);
  if (!doPdvsFill(body)) return DulStatus::DeformedPdu;
  handle.pdvs = body;
  return DulStatus::PdataArrived;
}

}  // namespace quexon

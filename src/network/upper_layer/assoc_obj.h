// The upper layer's handle of one association: its state, its connection and the PDU being read.
#pragma once

#include <memory>
#include <optional>

#include "foundation/memory/byte_buffer.h"
#include "network/transport/transport.h"
#include "network/upper_layer/dul_status.h"
#include "network/upper_layer/pdu.h"

namespace quexon {

/// PS3.8 table 9-1 to 9-5.
enum class DulState : uint8_t {
  Sta1 = 1,  ///< idle
  Sta2,      ///< connected, awaiting the A-ASSOCIATE-RQ
  Sta3,      ///< awaiting the local answer to it
  Sta4,      ///< awaiting the connection
  Sta5,      ///< awaiting the A-ASSOCIATE-AC or -RJ
  Sta6,      ///< established
  Sta7,      ///< awaiting the A-RELEASE-RP
  Sta8,      ///< awaiting the local answer to an A-RELEASE-RQ
  Sta9,      ///< release collision: the requestor awaits the local answer
  Sta10,     ///< release collision: the acceptor awaits the A-RELEASE-RP
  Sta11,     ///< release collision: the requestor awaits the A-RELEASE-RP
  Sta12,     ///< release collision: the acceptor awaits the local answer
  Sta13,     ///< awaiting the close of the connection
};

/// A received PDV. Its data lie in the handle until the next PDU is read or the handle is closed.
struct ReceivedPdv : PdvKind {
  Bytes data;
};

/// One thread uses it at a time; only abortRequested is for others.
struct AssocObj : PooledRecord<Pool::AssocObj> {
  enum class Role : bool { Requestor, Acceptor };

  /// Takes PDU_MAXIMUM_LENGTH and ARTIM_TIMEOUT as they are now.
  explicit AssocObj(Role ownRole);

  /// From the start of a connection until any abort, rejection, release or failure.
  bool isOpen() const { return transport != nullptr; }

  /// Whether PDVs of the last P-DATA-TF are still to be taken.
  bool hasPdv() const { return !pdvs.empty(); }
  ReceivedPdv takePdv();

  /// After DulStatus::ReadTimeout: whether part of a PDU had come. When the time-out fell inside a
  /// header or a body, what came is lost, and the connection cannot go on.
  bool isInsidePdu() const { return bodyPending || isCut; }

  const Role role;
  const uint32_t ownMaximumLength;
  uint32_t peerMaximumLength = 0;  ///< of the body of a P-DATA-TF that we send; 0: no limit
  StopFlag abortRequested{false};

  /// For the DIMSE reader, which clears it for each message: see DUL_read_pdvs.
  bool firstReadDone = false;

  // The rest is the upper layer's own.

  DulState state = DulState::Sta1;
  std::unique_ptr<TCPObj> transport;
  const int32_t artimTimeout;
  int32_t readTimeout = 0;  ///< for the first byte of the next header, unless there is a deadline
  /// For every byte of the PDU or message being read, so that a peer that sends a little at a time
  /// cannot hold us: see startDeadline.
  std::optional<Deadline> deadline;
  ByteBuffer input;  ///< the PDU being read, with its header
  bool bodyPending = false;
  bool isCut = false;  ///< a time-out fell inside a header or a body: no PDU boundary is known
  Bytes pdvs;          ///< the items in `input` that have not been taken
  /// Set only within DUL_read_pdvs, while the peer may end the association as it may between
  /// messages; cleared once anything but a whole A-ABORT has come. See endLevel.
  bool peerMayEnd = false;
};

/// The level of what is logged of the peer's abort or close: info while it may end the
/// association, and else error.
uint16_t endLevel(const AssocObj& handle);

/// Until now + seconds for all that is read from here on, the PDUs of a message included; without
/// seconds, the next PDU's header begins the deadline. Each PDU of a message then adds the time of
/// its share of a PDU of the greatest length, so that a peer must keep to at least one such PDU in
/// INACTIVITY_TIMEOUT.
void startDeadline(AssocObj& handle, std::optional<int32_t> seconds = std::nullopt);

/// Closes the connection without a word to the peer.
void Close_Association_Handle(AssocObj& handle) noexcept;

/// Reads and checks the next header, unless its body is pending already.
DulStatus Read_PDU_Head(AssocObj& handle);

/// The type of the PDU whose header was read last.
inline PduType pduTypeOf(const AssocObj& handle) { return PduType{handle.input.data()[0]}; }

/// Reads the pending body into the input buffer, and logs the PDU.
DulStatus Read_PDU_Body(AssocObj& handle);

/// Reads and checks the body of a P-DATA-TF: PdataArrived, with PDVs to be taken, or a failure.
DulStatus Read_Pdata(AssocObj& handle);

}  // namespace quexon

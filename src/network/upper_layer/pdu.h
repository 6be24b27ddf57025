// The layout of upper-layer PDUs (PS3.8 9.3). Their numbers are big endian.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/byte_reader.h"

namespace quexon {

enum class PduType : uint8_t {
  AssociateRq = 1,
  AssociateAc,
  AssociateRj,
  PData,
  ReleaseRq,
  ReleaseRp,
  Abort,
};

constexpr bool isPduType(uint8_t byte) {
  return byte >= uint8_t(PduType::AssociateRq) && byte <= uint8_t(PduType::Abort);
}

constexpr const char* PDU_Type_Name(PduType type) {
  constexpr const char* kNames[] = {"A-ASSOCIATE-RQ", "A-ASSOCIATE-AC", "A-ASSOCIATE-RJ",
                                    "P-DATA-TF",      "A-RELEASE-RQ",   "A-RELEASE-RP",
                                    "A-ABORT"};
  if (!isPduType(uint8_t(type))) return "Unknown Type";
  return kNames[uint8_t(type) - uint8_t(PduType::AssociateRq)];
}

/// Type, a reserved byte and the length of the body.
inline constexpr size_t kPduHeaderSize = 6;
inline constexpr size_t kPduLengthAt = 2;

/// The length of the item, the context ID and the message control header.
inline constexpr size_t kPdvHeaderSize = 6;
inline constexpr uint8_t kPdvIsCommand = 0x01;
inline constexpr uint8_t kPdvIsLast = 0x02;

/// The body of an A-ASSOCIATE-RQ or -AC before its items.
inline constexpr size_t kAssociateFixedSize = 68;
inline constexpr size_t kTitleFieldSize = 16;
inline constexpr size_t kAssociateReservedSize = 32;

/// The items and sub-items of an A-ASSOCIATE PDU (PS3.8 9.3.2, 9.3.3 and PS3.7 D.3.3).
enum class ItemType : uint8_t {
  ApplicationContext = 0x10,
  ProposedContext = 0x20,
  AnsweredContext = 0x21,
  AbstractSyntax = 0x30,
  TransferSyntax = 0x40,
  UserInformation = 0x50,
  MaximumLength = 0x51,
  ImplementationClassUid = 0x52,
  OperationsWindow = 0x53,
  RoleSelection = 0x54,
  ImplementationVersion = 0x55,
  ExtendedNegotiation = 0x56,
  CommonExtendedNegotiation = 0x57,
  UserIdentity = 0x58,
  UserIdentityAnswer = 0x59,
};

/// An item as its header describes it. The body is failed when it runs past its container.
struct PduItem {
  explicit PduItem(ByteReader& container)
      : type(static_cast<ItemType>(container.u8())),
        length((container.skip(1), container.u16())),
        body(container.nested(length)) {}

  const ItemType type;
  const uint16_t length;
  ByteReader body;
};

/// PS3.8 table 9-21.
struct Rejection {
  static constexpr uint8_t kPermanent = 1, kTransient = 2;
  static constexpr uint8_t kByUser = 1, kByAcse = 2, kByPresentation = 3;
  static constexpr uint8_t kNoReason = 1, kApplicationContext = 2, kCallingTitle = 3,
                           kCalledTitle = 7;
  static constexpr uint8_t kProtocolVersion = 2;  ///< a reason of kByAcse

  uint8_t result = kPermanent;
  uint8_t source = kByUser;
  uint8_t reason = kNoReason;
};

/// A-ASSOCIATE-RJ, A-RELEASE-RQ, A-RELEASE-RP and A-ABORT have a body of four bytes.
inline constexpr uint8_t kFixedBodySize = 4;
using FixedPdu = std::array<uint8_t, kPduHeaderSize + kFixedBodySize>;

constexpr FixedPdu Encode_Fixed_PDU(PduType type, uint8_t result = 0, uint8_t source = 0,
                                    uint8_t reason = 0) {
  return {uint8_t(type), 0, 0, 0, 0, kFixedBodySize, 0, result, source, reason};
}

/// What says where the data of a PDV belong.
struct PdvKind {
  uint8_t contextId = 0;
  bool isCommand = false;
  bool isLast = false;
};

/// The headers of a P-DATA-TF PDU that holds one PDV.
using PdataHeader = std::array<uint8_t, kPduHeaderSize + kPdvHeaderSize>;

inline PdataHeader Encode_PDATA_Header(PdvKind kind, size_t dataSize) {
  const auto pduLength = static_cast<uint32_t>(kPdvHeaderSize + dataSize);
  PdataHeader header{uint8_t(PduType::PData)};
  store(&header[kPduLengthAt], pduLength, ByteOrder::Big);
  store(&header[kPduHeaderSize], pduLength - uint32_t{sizeof pduLength}, ByteOrder::Big);
  header[header.size() - 2] = kind.contextId;
  header.back() = (kind.isCommand ? kPdvIsCommand : 0) | (kind.isLast ? kPdvIsLast : 0);
  return header;
}

}  // namespace quexon

// Writing and reading the A-ASSOCIATE-RQ and -AC (PS3.8 9.3.2, 9.3.3).
#pragma once

#include <optional>
#include <string_view>

#include "foundation/memory/byte_buffer.h"
#include "network/upper_layer/dul_status.h"
#include "network/upper_layer/parameters.h"

namespace quexon {

/// The whole PDU; none when an item is too long for its 16-bit length.
std::optional<ByteBuffer> Encode_Associate_PDU(PduType type, const AssocParmsObj& parameters);

/// A received PDU, item by item. Its texts and bytes lie in that PDU; a text ends before any NUL.
struct AssocReqObj {
  struct Context {
    uint8_t id = 0;
    ContextResult result{};
    std::string_view abstractSyntax;
    Vector<std::string_view> transferSyntaxes;
  };
  struct RoleSelection {
    std::string_view sopClass;
    Roles roles;
  };
  struct ExtendedNegotiation {
    std::string_view sopClass;
    Bytes information;
  };
  struct CommonNegotiation {
    std::string_view sopClass;
    std::string_view serviceClass;
    Vector<std::string_view> relatedClasses;
  };
  struct Identity {
    uint8_t type = 0;
    uint8_t responseRequested = 0;
    Bytes primary;
    Bytes secondary;
  };

  PduType type{};
  uint16_t protocolVersion = 0;
  std::string_view calledTitle;
  std::string_view callingTitle;
  std::string_view applicationContext;
  Vector<Context> contexts;
  size_t contextItems = 0;  ///< as many as came, of which `contexts` keeps kMaxContexts at most

  std::optional<uint32_t> maximumLength;
  std::optional<std::string_view> implementationClassUid;
  std::optional<std::string_view> implementationVersion;
  std::optional<OperationsWindow> window;
  Vector<RoleSelection> roleSelections;
  Vector<ExtendedNegotiation> extendedNegotiations;
  Vector<CommonNegotiation> commonNegotiations;
  std::optional<Identity> identity;
  std::optional<Bytes> serverResponse;
};

/// Ok, or UnknownPduType or DeformedPdu (logged). The bytes are the whole PDU with its header.
DulStatus QXI_parseAssociate(Bytes pdu, AssocReqObj& record);

/// Parses the PDU and copies a request, or the answer to the request that they hold, into the
/// parameters.
DulStatus Retrieve_Associate_Info(Bytes pdu, AssocParmsObj& parameters);

}  // namespace quexon

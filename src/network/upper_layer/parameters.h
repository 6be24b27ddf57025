// The parameters of an A-ASSOCIATE exchange. One record holds the request and then the answer.
#pragma once

#include <cstdint>

#include "foundation/memory/containers.h"
#include "foundation/memory/pool.h"
#include "network/upper_layer/pdu.h"
#include "quexon/association.h"
#include "quexon/service_lists.h"

namespace quexon {

struct SopObj;

inline constexpr size_t kMaxContexts = 128;
inline constexpr size_t kMaxProposedSyntaxes = 26;
inline constexpr size_t kMaxUidLength = 64;
inline constexpr size_t kMaxVersionNameLength = 16;
inline constexpr size_t kMaxHostNameLength = 39;

/// Bit 0 stands for version 1, the only one.
inline constexpr uint16_t kProtocolVersion = 1;

/// The calling host of a peer whose name was not found.
inline constexpr char kUnknownHost[] = "unknown";

inline constexpr char kStorageServiceClass[] = "1.2.840.10008.4.2";

/// PS3.8 table 9-18.
enum class ContextResult : uint8_t {
  Accepted,
  UserRejection,
  NoReason,
  AbstractSyntaxRejected,
  TransferSyntaxRejected,
  NoAnswer = 221,  ///< ours: the A-ASSOCIATE-AC did not mention the context
};

/// Each is 1, 0 or QX_ROLE_UNSPECIFIED (PS3.7 D.3.3.4).
struct Roles {
  uint8_t scu = QX_ROLE_UNSPECIFIED;
  uint8_t scp = QX_ROLE_UNSPECIFIED;
  friend bool operator==(Roles, Roles) = default;
};

inline constexpr Roles kNoRoleSelection{};
inline constexpr Roles kNeitherRole{0, 0};
inline constexpr Roles kScuRole{1, 0};
inline constexpr Roles kScpRole{0, 1};
inline constexpr Roles kBothRoles{1, 1};

/// PS3.7 D.3.3.3; 0 is no limit.
struct OperationsWindow {
  uint16_t invoked = QX_NO_OPERATIONS_WINDOW;
  uint16_t performed = QX_NO_OPERATIONS_WINDOW;
};

struct Implementation {
  String classUid;
  String version;
};

struct PresContext {
  /// A requestor has a slot for each service of its list, also for one that it cannot propose.
  bool isEmptySlot() const { return id == 0; }
  bool isAccepted() const { return !isEmptySlot() && result == ContextResult::Accepted; }

  uint8_t id = 0;
  String abstractSyntax;
  Vector<String> proposedSyntaxes;
  ContextResult result = ContextResult::Accepted;
  String acceptedSyntax;
  Vector<uint8_t> extendedInfo;
  bool answerIsSet = false;  ///< extendedInfo is the application's answer for this association
  Roles roles;
  String serviceClassUid;
  Vector<String> relatedClasses;
  const SopObj* matchedService = nullptr;  ///< the service that an acceptor took the context for
};

struct UserIdentity {
  QX_USER_IDENTITY_TYPE type = QX_IDENTITY_NONE;
  uint8_t responseRequested = 0;
  Vector<uint8_t> primary;
  Vector<uint8_t> secondary;
  Vector<uint8_t> serverResponse;
  bool hasServerResponse = false;  ///< an acceptor sends one, or a requestor has received one
};

struct AssocParmsObj : PooledRecord<Pool::AssocParmsObj> {
  String calledTitle;
  String callingTitle;
  String applicationContext;
  uint16_t protocolVersion = kProtocolVersion;
  Vector<PresContext> contexts;

  /// These two are of the PDU that is to be sent, or was received last.
  uint32_t maximumPduLength = 0;
  Implementation implementation;

  Implementation peerImplementation;
  OperationsWindow window;
  UserIdentity identity;
  Rejection rejection;  ///< of a received A-ASSOCIATE-RJ

  String callingHost;
  String callingAddress;  ///< an acceptor's only
  String calledHost;      ///< a requestor's only, as is the port
  int32_t calledPort = 0;
};

}  // namespace quexon

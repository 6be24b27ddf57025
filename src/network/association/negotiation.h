// The decisions of a negotiation: what a requestor proposes and makes of the answer, and what an
// acceptor makes of a request.
#pragma once

#include <optional>

#include "foundation/config/config.h"
#include "network/association/session.h"
#include "quexon/association.h"

namespace quexon {

/// IMPLEMENTATION_CLASS_UID and IMPLEMENTATION_VERSION.
inline Implementation ownImplementation() {
  return {String(configString(IMPLEMENTATION_CLASS_UID)),
          String(configString(IMPLEMENTATION_VERSION))};
}

/// Fills the session's parameters from its service list; false when that cannot be proposed
/// (logged).
bool BuildAssociateRQ(SesObj& session, const RemAppObj& remote);

/// Checks the answer and records the accepted contexts. Answers why it is of no use, if it is not.
std::optional<String> CheckAssociateAC(SesObj& session, const RemAppObj& remote);

struct Refusal {
  Rejection rejection;
  String reason;
};

enum class TitleCheck : bool { Skip, Apply };

/// Turns the request in the session's parameters into the answer, and records the accepted
/// contexts.
std::optional<Refusal> ValidateAssociation(SesObj& session, TitleCheck titleCheck);

}  // namespace quexon

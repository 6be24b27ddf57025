// Answering an association request. The caller holds the claim.
#pragma once

#include "network/association/session.h"

namespace quexon {

/// Sends the A-ASSOCIATE-AC of the session's parameters and frees them. QX_ERR_SYSTEM, with nothing
/// sent, when they do not fit the PDU; QX_ERR_ASSOCIATION_ABORTED when the session is gone. The log
/// line of that begins with the prefix.
QXStatus sendAcceptance(SesObj& session, const char* logPrefix = "");

/// Sends the A-ASSOCIATE-RJ and destroys the session; false when the sending failed (logged).
bool RejectAssociation(SesObj& session, Rejection rejection);

}  // namespace quexon

// Serving an association that asks for verification only. The DIMSE layer defines it.
#pragma once

#include "network/association/session.h"

namespace quexon {

/// Answers the C-ECHO requests of a session that the acceptor has accepted and holds the claim of,
/// until the peer releases it or something fails. The acceptor aborts what is then left of it.
void HandleEchoSession(SesObj& session);

}  // namespace quexon

// What the log shows of a negotiation.
#pragma once

#include "network/upper_layer/parameters.h"

namespace quexon {

enum class Phase : bool { Request, Response };

/// All of the parameters, at trace level T3.
void LogAssociationParameters(const AssocParmsObj& parameters, Phase phase);

/// The line that names the calling host.
void logCallingAddress(uint16_t level, const AssocParmsObj& parameters);

/// The warnings for a received A-ASSOCIATE-RJ.
void LogAssociateReject(Rejection rejection);

/// The warnings for a context that the acceptor has refused.
void logRefusedContext(const PresContext& context);

}  // namespace quexon

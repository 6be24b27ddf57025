// The extended negotiation bytes that an application has registered (PS3.7 D.3.3.5).
#pragma once

#include "foundation/application.h"
#include "foundation/services.h"
#include "network/upper_layer/parameters.h"

namespace quexon {

/// A copy of the bytes for the service; empty when there are none.
Vector<uint8_t> FindExtInfo(const AppObj& application, const SopObj& service);

/// Replaces what the requestor offered by the application's answers.
void answerExtendedNegotiation(const AppObj& application, AssocParmsObj& parameters);

}  // namespace quexon

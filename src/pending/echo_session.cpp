// Stands in for src/network/dimse, which replaces this file. Until then the acceptor aborts an
// association for verification right after accepting it.
#include "network/association/echo_session.h"

namespace quexon {

void HandleEchoSession(SesObj&) {}

}  // namespace quexon

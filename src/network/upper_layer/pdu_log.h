// The dump of PDUs at trace level T9.
#pragma once

#include "foundation/bytes.h"

namespace quexon {

enum class PduDirection : bool { Sent, Received };

/// Shows the fields that lie within the bytes, which begin with a PDU header; of a P-DATA-TF
/// only the header of the first PDV. Passcodes, tickets, assertions and their answers are masked. A
/// type byte other than 1 to 7 gives one line that says so.
void QXlog_PDU(Bytes pdu, PduDirection direction) noexcept;

}  // namespace quexon

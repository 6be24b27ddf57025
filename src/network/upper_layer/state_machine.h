// The events of the upper-layer protocol machine (PS3.8 9.2), for the calls of upper_layer.h.
// An event that has no action in the present state is logged and answers WrongOrder.
#pragma once

#include <optional>
#include <span>

#include "network/upper_layer/assoc_obj.h"
#include "network/upper_layer/parameters.h"
#include "network/upper_layer/upper_layer.h"

namespace quexon {

DulStatus A_Associate_Request_Event(AssocObj& handle, const AssocParmsObj& parameters,
                                    std::optional<QXSocket> given, SecureTransport secure);
DulStatus Transport_Conn_Confirm_Event(AssocObj& handle, Bytes requestPdu);
DulStatus Connection_Indication_Event(AssocObj& handle);
DulStatus A_Associate_Accept_Event(AssocObj& handle, Bytes answerPdu);
DulStatus A_Associate_Reject_Event(AssocObj& handle, Rejection rejection);
DulStatus P_DATA_Request_Event(AssocObj& handle, std::span<const OutgoingPdv> pdvs);
DulStatus A_Release_Request_Event(AssocObj& handle);
DulStatus A_Release_Response_Event(AssocObj& handle);
DulStatus A_Abort_Request_Event(AssocObj& handle);

/// These two close the handle in any state and answer ProviderAborted.
DulStatus Transport_Conn_Closed_Event(AssocObj& handle);
DulStatus ARTIM_Timer_Expired_Event(AssocObj& handle);

/// After a PDU of unknown type, or one that could not be read or parsed: tells the peer with an
/// A-ABORT where the state asks for it, and closes the handle. ProviderAborted.
DulStatus Unknown_PDU_Event(AssocObj& handle);

/// The event of the PDU whose header has been read. Parameters are needed in Sta2 and Sta5.
DulStatus process_PDU(AssocObj& handle, AssocParmsObj* parameters);

}  // namespace quexon

// Objects as text for people: listings, and the dumps of DIMSE messages in the log.
#pragma once

#include <cstdint>

#include "message/object/msg_obj.h"

namespace quexon {

/// The work of the three list calls. Without a file that can be created: the standard output.
void listObject(int32_t id, const char* fileName) noexcept;

enum class Direction : bool { Sent, Received };

/// Log the command group at T7 and the whole message at T2; each costs one test when off.
void QXlog_Command_Group_Elements(MsgObj& message, Direction direction, uint8_t contextId);
void QXlog_Message(MsgObj& message, Direction direction, uint8_t contextId);

}  // namespace quexon

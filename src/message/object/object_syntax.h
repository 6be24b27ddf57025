// The transfer syntax that belongs to an object.
#pragma once

#include "foundation/result.h"
#include "message/object/msg_obj.h"

namespace quexon {

/// The work of QX_Get_Message_Transfer_Syntax and QX_Set_Message_Transfer_Syntax.
Result<QX_TRANSFER_SYNTAX> objectSyntax(MsgObj& object);
QXStatus setObjectSyntax(MsgObj& object, QX_TRANSFER_SYNTAX syntax);

}  // namespace quexon

// Reading the attributes of content items.
#pragma once

#include "foundation/result.h"
#include "message/object/msg_obj.h"
#include "quexon/sr_content.h"

namespace quexon {

/// The work of QX_SRH_Get_NodeType.
Result<QX_SR_NODE_TYPE> nodeTypeOf(int32_t nodeId);

/// Fails as the read of the sequence's first value does.
Result<MsgObj&> firstItemOf(int32_t id, Tag sequence);

}  // namespace quexon

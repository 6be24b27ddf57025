#include "message/upcalls.h"

namespace quexon {

QXStatus QXI_DecodeStoredStream(MsgObj&, Tag) { return QX_ERR_NOT_SUPPORTED; }
QXStatus QXI_DecodeValueFromBuffer(MsgObj&, TagObj&, Bytes) { return QX_ERR_NOT_SUPPORTED; }
QXStatus QXI_InitDirectoryInfo(MsgObj&) { return QX_ERR_NOT_SUPPORTED; }

}  // namespace quexon

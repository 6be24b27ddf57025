// Writing a file object as a Part 10 file.
#pragma once

#include "foundation/application.h"
#include "media/stream/output.h"

namespace quexon {

/// The work of QX_Write_File, for files and DICOMDIRs. The application may be null.
QXStatus DICOMDIR_To_Stream(const AppObj* application, MsgObj& file, uint32_t pad, BlockSink sink);

}  // namespace quexon

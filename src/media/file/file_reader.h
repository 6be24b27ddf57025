// Reading a Part 10 file into a file object.
#pragma once

#include "media/stream/decoder.h"

namespace quexon {

struct FileReadOptions {
  Tag stopTag = kLastTag;
  bool bypassCallbackValues = false;
  bool bypassStopValue = false;
};

/// The work of the QX_Open_File calls, for files and DICOMDIRs. A failure has been logged.
DecodeOutcome Stream_To_File(const AppObj& application, MsgObj& file,
                             const FileReadOptions& options, BlockSource source);

}  // namespace quexon

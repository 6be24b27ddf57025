// What the imaging engine says about an operation, and the text of it in the log.
#pragma once

#include <cstdint>

namespace quexon {

enum class CodecStatus : int32_t {
  None = 0,
  BadData = -1008,
  UnexpectedEnd = -1013,
  BadComponents = -1015,
  BadSubsampling = -1017,
  BadWidthOrHeight = -1020,
  NotBaseline = -1101,
  MarkerOrder = -1102,
  FrameHeader = -1103,
  ScanHeader = -1105,
  Restart = -1108,
  Decode = -1111,
  BadBitCount = -1201,
  DimensionsDisagree = -1416,
  BadEnd = -1530,
  BadHuffmanTable = -1536,
  BadQuantizationTable = -1537,
  NotLossless = -1538,
  BadPredictor = -1545,
  BadPointTransform = -1546,
  Internal = -1548,
  NoMemory = -2004,
  ModuleNotFound = -2101,
  NotJpeg2000 = -2500,
};

/// The text stays valid until the calling thread's next call.
const char* getPegasusErrorText(CodecStatus status);

}  // namespace quexon

/// Returns the status of the expression unless it is CodecStatus::None.
#define QX_RETURN_IF_FAULT(...)                                                               \
  do {                                                                                        \
    if (const CodecStatus fault_ = (__VA_ARGS__); fault_ != CodecStatus::None) return fault_; \
  } while (false)

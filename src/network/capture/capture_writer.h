// The built-in capture table, which writes each IPv4 connection as a TCP conversation to a file.
#pragma once

#include "quexon/capture.h"

namespace quexon {

extern const NetworkCaptureCallbacks kCaptureWriter;

}  // namespace quexon

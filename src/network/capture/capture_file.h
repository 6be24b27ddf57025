// A capture file in the NetXRay 1.1 format, holding TCP segments in IPv4 and Ethernet frames.
#pragma once

#include "foundation/bytes.h"
#include "foundation/memory/containers.h"
#include "platform/file.h"
#include "platform/socket.h"

namespace quexon {

/// The flags of RFC 793.
enum TcpFlags : uint8_t { kTcpFin = 0x01, kTcpSyn = 0x02, kTcpPush = 0x08, kTcpAck = 0x10 };

inline constexpr size_t kLongestSegment = 32000;

struct TcpSegment {
  platform::Ipv4Endpoint source;
  platform::Ipv4Endpoint destination;
  uint32_t sequence;
  uint32_t acknowledgment;
  uint8_t flags;
  Bytes data;
};

/// Failures are logged.
class CaptureFile {
 public:
  /// Creates or empties the file. Only its owner can read it: it holds credentials.
  bool QXI_StartNewCapFile(String name, uint32_t startTime);
  void close() { file_.close(); }

  bool isOpen() const { return file_.isOpen(); }
  const String& name() const { return name_; }

  /// Without the file's header.
  uint64_t bytesWritten() const { return bytesWritten_; }

  /// The time is in microseconds since the start time.
  bool append(const TcpSegment& segment, uint64_t time);

 private:
  bool writeOrLog(uint64_t offset, Bytes bytes, const char* function, const char* what);

  platform::File file_;
  String name_;
  uint64_t bytesWritten_ = 0;
  uint32_t frames_ = 0;
};

}  // namespace quexon

#include "network/capture/capture_file.h"

#include <algorithm>
#include <array>

#include "foundation/log/log.h"
#include "foundation/log/log_file.h"

namespace quexon {
namespace {

using namespace std::string_view_literals;

// The file's header, little endian.
constexpr size_t kFileHeaderSize = 128;
constexpr std::string_view kSignature =
    "XCP\0"
    "001.100\0"sv;
constexpr size_t kStartTimeAt = 12;
constexpr size_t kFrameCountAt = 16;
// Where the frames begin and end. Readers of the format stop at the end that these name.
constexpr size_t kFirstFrameAt = 24;
constexpr size_t kEndOfFramesAt = 28;
constexpr size_t kLineSpeedAt = 60;
constexpr uint32_t kLineSpeed = 10'000'000;

// What precedes the data of each frame: a little-endian record header, then the network's headers.
constexpr size_t kRecordSize = 28;
constexpr size_t kEthernetSize = 14;
constexpr size_t kIpSize = 20;
constexpr size_t kTcpSize = 20;
constexpr size_t kIpAt = kRecordSize + kEthernetSize;
constexpr size_t kTcpAt = kIpAt + kIpSize;
constexpr size_t kFrameLengthAt = 10;
constexpr size_t kIpChecksumAt = kIpAt + 10;
constexpr size_t kAddressesAt = kIpAt + 12;
constexpr size_t kTcpChecksumAt = kTcpAt + 16;
using Headers = std::array<uint8_t, kTcpAt + kTcpSize>;

constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kIpVersionAndLength = 0x4500;
constexpr uint16_t kIpIdentification = 1443;
constexpr uint8_t kTimeToLive = 100;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kTcpHeaderLength = 0x50;
constexpr uint16_t kTcpWindow = 30000;

/// Writes the numbers one after the other in network byte order.
template <class... Numbers>
void storeAll(uint8_t* at, Numbers... numbers) {
  ((store(at, numbers, ByteOrder::Big), at += sizeof numbers), ...);
}

/// The sum of big-endian 16-bit words (RFC 1071). A segment is too short to overflow it.
uint32_t wordSum(Bytes bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i) sum += i % 2 == 0 ? bytes[i] << 8 : bytes[i];
  return sum;
}

uint16_t checksumOf(uint32_t sum) {
  while (sum > UINT16_MAX) sum = (sum & UINT16_MAX) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

Headers headersOf(const TcpSegment& segment, uint64_t time) {
  const auto tcpLength = static_cast<uint16_t>(kTcpSize + segment.data.size());
  const auto ipLength = static_cast<uint16_t>(kIpSize + tcpLength);
  constexpr uint16_t kZero = 0;

  Headers headers{};
  store(headers.data(), time);
  store(&headers[kFrameLengthAt], static_cast<uint16_t>(kEthernetSize + ipLength));
  storeAll(&headers[kIpAt - sizeof kEtherTypeIpv4], kEtherTypeIpv4);
  storeAll(&headers[kIpAt], kIpVersionAndLength, ipLength, kIpIdentification, kZero, kTimeToLive,
           kProtocolTcp, kZero, segment.source.address, segment.destination.address);
  storeAll(&headers[kTcpAt], segment.source.port, segment.destination.port, segment.sequence,
           segment.acknowledgment, kTcpHeaderLength, segment.flags, kTcpWindow);

  const Bytes all = headers;
  storeAll(&headers[kIpChecksumAt], checksumOf(wordSum(all.subspan(kIpAt, kIpSize))));
  // The pseudo header is the two addresses, which lie just before the TCP header, and two numbers.
  storeAll(&headers[kTcpChecksumAt], checksumOf(wordSum(all.subspan(kAddressesAt)) + kProtocolTcp +
                                                tcpLength + wordSum(segment.data)));
  return headers;
}

}  // namespace

bool CaptureFile::QXI_StartNewCapFile(String name, uint32_t startTime) {
  name_ = std::move(name);
  bytesWritten_ = 0;
  frames_ = 0;
  // The capture holds user identities in clear: it is the user's alone, and a link planted in its
  // place must not choose the file that it overwrites.
  if (!file_.open(name_.c_str(), platform::OpenMode::CreateSecret)) {
    sayCannotOpen("capture file", name_.c_str(), platform::lastError());
    QXlog_Function("QXI_StartNewCapFile", QX_LOG_ERROR, "Unable to open %s", name_.c_str());
    return false;
  }
  std::array<uint8_t, kFileHeaderSize> header{};
  copyBytes(header.data(), asBytes(kSignature));
  store(&header[kStartTimeAt], startTime);
  store(&header[kFirstFrameAt], static_cast<uint32_t>(kFileHeaderSize));
  store(&header[kEndOfFramesAt], static_cast<uint32_t>(kFileHeaderSize));
  store(&header[kLineSpeedAt], kLineSpeed);
  if (!writeOrLog(0, header, "QXI_StartNewCapFile", "write to")) close();
  return isOpen();
}

bool CaptureFile::append(const TcpSegment& segment, uint64_t time) {
  constexpr char kName[] = "QXI_CAP_writePacket";
  const Headers headers = headersOf(segment, time);
  const uint64_t end = kFileHeaderSize + bytesWritten_;
  if (!writeOrLog(end, headers, kName, "write ptk header in") ||
      !writeOrLog(end + headers.size(), segment.data, kName, "write pkt data in")) {
    return false;
  }
  bytesWritten_ += headers.size() + segment.data.size();
  ++frames_;
  std::array<uint8_t, kEndOfFramesAt + sizeof(uint32_t) - kFrameCountAt> counts{};
  store(&counts[0], frames_);
  store(&counts[kFirstFrameAt - kFrameCountAt], static_cast<uint32_t>(kFileHeaderSize));
  const uint64_t framesEnd = std::min<uint64_t>(kFileHeaderSize + bytesWritten_, UINT32_MAX);
  store(&counts[kEndOfFramesAt - kFrameCountAt], static_cast<uint32_t>(framesEnd));
  return writeOrLog(kFrameCountAt, counts, kName, "update file header in");
}

bool CaptureFile::writeOrLog(uint64_t offset, Bytes bytes, const char* function, const char* what) {
  if (file_.writeAt(offset, bytes)) return true;
  QXlog_Function(function, QX_LOG_ERROR, "Unable to %s %s", what, name_.c_str());
  return false;
}

}  // namespace quexon

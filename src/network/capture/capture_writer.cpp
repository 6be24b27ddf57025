#include "network/capture/capture_writer.h"

#include <algorithm>

#include "foundation/library_state.h"
#include "foundation/log/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "network/capture/capture_file.h"
#include "platform/clock.h"

namespace quexon {
namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;
constexpr int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr uint64_t kKilobyte = 1024;
constexpr int32_t kSmallestLimitKilobytes = 32;
constexpr uint32_t kLowestInitialSequence = 1000;
constexpr uint32_t kHighestInitialSequence = 32000;

int64_t epochSeconds() { return platform::epochMicroseconds() / kMicrosecondsPerSecond; }

/// Guarded by S.captureSemaphore.
struct Writer {
  String fileName;
  uint64_t sizeLimit = 0;  ///< 0: none
  int32_t numberOfFiles = 1;
  bool rewrite = false;
  int32_t lastFileNumber = 0;
  CaptureFile sharedFile;
  uint32_t lastInitialSequence = kLowestInitialSequence;
  int64_t startTime = 0;
  int64_t lastSecond = 0;
  uint32_t packetInSecond = 0;

  bool usesNumberedFiles() const { return numberOfFiles != 1 && sizeLimit > 0; }

  /// Packets of one second are told apart by a microsecond each.
  uint64_t nextTimeStamp() {
    const int64_t now = epochSeconds();
    packetInSecond = std::exchange(lastSecond, now) == now ? packetInSecond + 1 : 0;
    return std::max<int64_t>(now - startTime, 0) * kMicrosecondsPerSecond + packetInSecond;
  }

  uint32_t nextInitialSequence() {
    if (++lastInitialSequence > kHighestInitialSequence)
      lastInitialSequence = kLowestInitialSequence;
    return lastInitialSequence;
  }
};

constinit LibraryState<Writer> writer;

std::optional<platform::Ipv4Endpoint> endpointOf(const void* address) {
  return platform::ipv4EndpointOf(*static_cast<const platform::SocketAddress*>(address));
}

class Conversation : public BufferRecord {
 public:
  Conversation(const void* requester, const void* acceptor) {
    const auto first = endpointOf(requester), second = endpointOf(acceptor);
    if (!first || !second) return;
    requester_.endpoint = *first;
    acceptor_.endpoint = *second;
    enabled_ = QXI_CAP_openNextFile();
  }

  bool open() {
    return QXI_CAP_writePacket(requester_, kTcpSyn) &&
           QXI_CAP_writePacket(acceptor_, kTcpSyn | kTcpAck) &&
           QXI_CAP_writePacket(requester_, kTcpAck);
  }

  bool close() {
    return QXI_CAP_writePacket(requester_, kTcpFin | kTcpAck) &&
           QXI_CAP_writePacket(acceptor_, kTcpAck) &&
           QXI_CAP_writePacket(acceptor_, kTcpFin | kTcpAck) &&
           QXI_CAP_writePacket(requester_, kTcpAck);
  }

  bool carry(const void* source, Bytes data) {
    Side& sender = endpointOf(source) == requester_.endpoint ? requester_ : acceptor_;
    while (!data.empty()) {
      const Bytes segment = data.first(std::min(data.size(), kLongestSegment));
      if (!QXI_CAP_writePacket(sender, kTcpPush | kTcpAck, segment)) return false;
      data = data.subspan(segment.size());
    }
    return true;
  }

 private:
  struct Side {
    platform::Ipv4Endpoint endpoint;
    uint32_t nextSequence = 0;
  };

  bool QXI_CAP_openNextFile() {
    const Lock lock(S.captureSemaphore);
    const auto startTime = static_cast<uint32_t>(writer->startTime);
    if (!writer->usesNumberedFiles()) {
      CaptureFile& file = writer->sharedFile;
      return (file.isOpen() && file.name() == writer->fileName) ||
             file.QXI_StartNewCapFile(writer->fileName, startTime);
    }
    if (writer->lastFileNumber >= writer->numberOfFiles) {
      if (!writer->rewrite) return false;
      writer->lastFileNumber = 0;
    }
    String name = writer->fileName;
    name.insert(name.size() - QXI_SplitPath(name).extension.size(),
                formatText("%.3d", ++writer->lastFileNumber));
    return ownFile_.QXI_StartNewCapFile(std::move(name), startTime);
  }

  /// False when writing failed; a packet that is dropped for want of a file or of room is no
  /// failure.
  bool QXI_CAP_writePacket(Side& source, uint8_t flags, Bytes data = {}) {
    if (!enabled_) return true;
    const Lock lock(S.captureSemaphore);
    CaptureFile& file = ownFile_.isOpen() ? ownFile_ : writer->sharedFile;
    const bool isFull = writer->sizeLimit > 0 && file.bytesWritten() > writer->sizeLimit;
    if (!file.isOpen() || isFull) return true;

    const Side& destination = &source == &requester_ ? acceptor_ : requester_;
    if (flags & kTcpSyn) source.nextSequence = writer->nextInitialSequence();
    enabled_ = file.append({source.endpoint, destination.endpoint, source.nextSequence,
                            destination.nextSequence, flags, data},
                           writer->nextTimeStamp());
    source.nextSequence +=
        static_cast<uint32_t>(data.size()) + ((flags & (kTcpSyn | kTcpFin)) != 0);
    return enabled_;
  }

  Side requester_;
  Side acceptor_;
  CaptureFile ownFile_;
  bool enabled_ = false;
};

int32_t QX_CALL QXI_CAP_initialization(void*, int32_t kilobytes, const char* fileName,
                                       int32_t numberOfFiles, int32_t rewrite) try {
  const Lock lock(S.captureSemaphore);
  writer->fileName = nativePath(fileName);
  writer->sizeLimit = kilobytes > 0 ? std::max(kilobytes, kSmallestLimitKilobytes) * kKilobyte : 0;
  writer->numberOfFiles = std::max(numberOfFiles, 1);
  writer->rewrite = rewrite != 0;
  writer->startTime = epochSeconds();
  return kDone;
} catch (const std::bad_alloc&) {
  return kFailed;
}

void QX_CALL QXI_CAP_shutdown(void*) {
  const Lock lock(S.captureSemaphore);
  writer->sharedFile.close();
}

void* QX_CALL QXI_CAP_newConnection(void*, const void* requester, const void* acceptor) try {
  return new Conversation(requester, acceptor);
} catch (const std::bad_alloc&) {
  return nullptr;
}

void QX_CALL QXI_CAP_freeConnection(void*, void* connection) {
  delete static_cast<Conversation*>(connection);
}

int32_t QX_CALL QXI_CAP_connectionOpened(void*, void* connection, const void*, const void*) {
  return connection && static_cast<Conversation*>(connection)->open() ? kDone : kFailed;
}

int32_t QX_CALL QXI_CAP_connectionClosed(void*, void* connection, const void*, const void*) {
  return connection && static_cast<Conversation*>(connection)->close() ? kDone : kFailed;
}

int32_t QX_CALL QXI_CAP_dataSent(void*, void* connection, const void* source, const void*,
                                 const void* bytes, int32_t length) {
  auto* conversation = static_cast<Conversation*>(connection);
  return conversation && conversation->carry(source, asBytes(bytes, length)) ? kDone : kFailed;
}

}  // namespace

const NetworkCaptureCallbacks kCaptureWriter = {
    nullptr,
    QXI_CAP_initialization,
    QXI_CAP_shutdown,
    QXI_CAP_newConnection,
    QXI_CAP_freeConnection,
    QXI_CAP_connectionOpened,
    QXI_CAP_connectionClosed,
    QXI_CAP_dataSent,
};

}  // namespace quexon

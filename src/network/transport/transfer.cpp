// Reading and writing on a connection.

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/log/log.h"
#include "network/transport/transport.h"
#include "platform/clock.h"

namespace quexon {
namespace {

using platform::Readiness;
using platform::WaitResult;

constexpr int32_t kDefaultWriteTimeout = 15;
constexpr int32_t kLastWordsTimeout = 1;
constexpr size_t kDroppedBlock = 4096;

int32_t inactivityTimeout() { return configInt(INACTIVITY_TIMEOUT); }

int32_t writeTimeout() {
  const int32_t timeout = configInt(WRITE_TIMEOUT);
  return timeout < 1 ? kDefaultWriteTimeout : timeout;
}

/// A PDU of the greatest length that peers are offered by default, near enough.
constexpr size_t kPacedWriteUnit = 64 << 10;

/// A write may take WRITE_TIMEOUT, and as much again for each kPacedWriteUnit that it carries, so
/// that a peer that reads a little at a time cannot hold it.
Deadline writeDeadline(size_t size) {
  const int32_t timeout = writeTimeout();
  Deadline deadline(timeout);
  deadline.extend(int64_t{timeout} * platform::kMillisecondsPerSecond *
                  static_cast<int64_t>(size / kPacedWriteUnit));
  return deadline;
}

/// The deadlines of a write: its budget bounds a peer that reads slowly, and WRITE_TIMEOUT without
/// a byte moved one that reads nothing.
class WriteDeadlines {
 public:
  explicit WriteDeadlines(size_t size) : budget_(writeDeadline(size)), idle_(writeTimeout()) {}

  void noteProgress() { idle_ = Deadline(writeTimeout()); }

  const Deadline& next() const {
    return idle_.millisecondsLeft() < budget_.millisecondsLeft() ? idle_ : budget_;
  }

 private:
  const Deadline budget_;
  Deadline idle_;
};

size_t sizeOf(std::span<const Bytes> pieces) {
  size_t size = 0;
  for (const Bytes piece : pieces) size += piece.size();
  return size;
}

/// How much of a run one call of the secure transport is asked to move.
uint32_t secureLength(size_t size) {
  return static_cast<uint32_t>(std::min<size_t>(size, INT32_MAX));
}

/// Takes bytes off the front, and with them every piece that is then empty.
void consume(std::span<Bytes>& pieces, size_t count) {
  while (!pieces.empty() && count >= pieces.front().size()) {
    count -= pieces.front().size();
    pieces = pieces.subspan(1);
  }
  if (count > 0) pieces.front() = pieces.front().subspan(count);
}

/// A receive that fails for another reason than the peer's close is the wait failing: the same
/// lines as when a wait came before it.
void logWaitFailure(bool isFirst) {
  const SocketError error;
  if (isFirst) {
    QXlog_Function("TL_Read", QX_LOG_ERROR, "Select error in TL_Read: (%d)%s", error.code,
                   error.text);
  } else {
    QXlog_Function("TL_Read", QX_LOG_T7, "Network error while reading message: (%d)%s", error.code,
                   error.text);
  }
}

}  // namespace

TlStatus TCPObj::TL_Read(MutableBytes target, Deadline firstByte, std::optional<Deadline> rest) {
  if (abortRequested_) return TlStatus::TimedOut;
  return secure_ ? readSecure(target, firstByte, rest) : readPlain(target, firstByte, rest);
}

/// After a byte, the next one waits until `rest`, or INACTIVITY_TIMEOUT from the first byte when
/// there is none, and never longer than INACTIVITY_TIMEOUT: however much came before, a peer that
/// stops is stalled then. A time-out below 1 leaves `rest` alone.
Deadline nextByte(std::optional<Deadline>& rest) {
  const int32_t inactivity = inactivityTimeout();
  const Deadline idle(inactivity);
  if (!rest) rest = idle;
  return inactivity < 1 ? *rest : earlier(*rest, idle);
}

// A receive is the wait: it waits a slice at most, so that an abort request is seen in time, and
// less when less is left, so that a deadline is kept to the millisecond.
TlStatus TCPObj::readPlain(MutableBytes target, Deadline firstByte, std::optional<Deadline> rest) {
  size_t count = 0;
  Deadline wait = firstByte;
  while (count < target.size()) {
    if (abortRequested_) return count == 0 ? TlStatus::TimedOut : TlStatus::Broken;
    const int64_t left = wait.millisecondsLeft();
    const std::optional<size_t> received = platform::receiveBytes(
        socket(), target.subspan(count),
        static_cast<int32_t>(std::min<int64_t>(left, kWaitSliceMilliseconds)), receiveTimeout_);
    if (received.value_or(0) > 0) {
      capture_.noteReceived(target.subspan(count, *received));
      count += *received;
      if (count < target.size()) wait = nextByte(rest);
      continue;
    }
    const int error = received ? 0 : platform::lastSocketError();
    if (error != platform::kWouldBlock) {
      const bool isPeerClose = received || error == platform::kConnectionReset;
      if (!isPeerClose) logWaitFailure(count == 0);
      return count == 0 && isPeerClose ? TlStatus::Closed : TlStatus::Broken;
    }
    if (left > 0) continue;
    if (count == 0) return TlStatus::TimedOut;
    QXlog_Function("TL_Read", QX_LOG_T7, "Network is too slow.  Inactivity timeout occurred.");
    return abortRequested_ ? TlStatus::Broken : TlStatus::Stalled;
  }
  return TlStatus::Ok;
}

// The secure transport is given slices of a second, so that an abort request is seen within one;
// the last part of a second is a poll and a wait on the socket, so that no deadline is late. The
// poll comes first, since the secure transport may hold bytes that the socket no longer shows.
TlStatus TCPObj::readSecure(MutableBytes target, Deadline firstByte, std::optional<Deadline> rest) {
  Deadline wait = firstByte;
  for (MutableBytes left = target; !left.empty();) {
    const bool isFirst = left.size() == target.size();
    if (abortRequested_) return isFirst ? TlStatus::TimedOut : TlStatus::Broken;
    const int32_t slice = wait.millisecondsLeft() >= platform::kMillisecondsPerSecond ? 1 : 0;
    const uint32_t length = secureLength(left.size());
    uint32_t count = length;
    const int32_t answer =
        secure_->read(secureChannel_, secureContext_, left.data(), length, &count, slice);
    if (answer == QX_SECURE_TIMED_OUT) {
      const int64_t remaining = wait.millisecondsLeft();
      if (remaining == 0) return isFirst ? TlStatus::TimedOut : TlStatus::Stalled;
      if (remaining < platform::kMillisecondsPerSecond &&
          waitForSocket(socket(), Readiness::Readable, wait, abortRequested_) ==
              WaitResult::Failed) {
        logWaitFailure(isFirst);
        return TlStatus::Broken;
      }
      continue;
    }
    if (answer != QX_SECURE_OK || count == 0 || count > length || abortRequested_) {
      return TlStatus::Broken;
    }
    capture_.noteReceived(left.first(count));
    left = left.subspan(count);
    if (left.empty()) break;
    // A peer that sends a little at a time is stalled once the deadline of the rest has passed.
    if (rest && rest->millisecondsLeft() == 0) return TlStatus::Stalled;
    wait = nextByte(rest);
  }
  return TlStatus::Ok;
}

bool TCPObj::TL_Write(const char* caller, std::span<Bytes> pieces) {
  Bytes whole = pieces.empty() ? Bytes() : pieces.front();
  if (!secure_ && !capture_.isRecorded()) return writePlain(caller, pieces);
  if (pieces.size() > 1) {
    joined_.clear();
    for (const Bytes piece : pieces) joined_.append(piece);
    whole = joined_.bytes();
  }
  return secure_ ? writeSecure(caller, whole) : writePlain(caller, {&whole, 1});
}

bool TCPObj::writePlain(const char* caller, std::span<Bytes> pieces) {
  WriteDeadlines deadlines(sizeOf(pieces));
  for (consume(pieces, 0); !pieces.empty();) {
    if (abortRequested_) return false;
    const std::optional<size_t> count = platform::sendBytes(socket(), pieces);
    if (count.value_or(0) > 0) {
      halfWritten_ = true;
      if (pieces.size() == 1) capture_.noteSent(pieces.front().first(*count));
      consume(pieces, *count);
      deadlines.noteProgress();
    } else if (!count && platform::lastSocketError() != platform::kWouldBlock) {
      const SocketError error;
      QXlog_Function(caller, QX_LOG_ERROR, "Error in TL_Write: (%d)%s", error.code, error.text);
      return false;
    } else if (!awaitRoom(caller, deadlines.next())) {
      return false;
    }
  }
  halfWritten_ = false;
  return true;
}

bool TCPObj::awaitRoom(const char* caller, Deadline deadline) {
  const WaitResult result = waitForSocket(socket(), Readiness::Writable, deadline, abortRequested_);
  if (result == WaitResult::NotReady) QXlog_Function(caller, QX_LOG_ERROR, "Timeout in TL_Write()");
  if (result == WaitResult::Failed) {
    const SocketError error;
    QXlog_Function(caller, QX_LOG_ERROR, "Select error in TL_Write: (%d)%s", error.code,
                   error.text);
  }
  return result == WaitResult::Ready;
}

bool TCPObj::writeSecure(const char* caller, Bytes bytes) {
  WriteDeadlines deadlines(bytes.size());
  while (!bytes.empty()) {
    if (abortRequested_) return false;
    halfWritten_ = true;
    const uint32_t length = secureLength(bytes.size());
    uint32_t count = length;
    const Deadline& deadline = deadlines.next();
    const int32_t answer = secure_->write(secureChannel_, secureContext_, bytes.data(), length,
                                          &count, deadline.secondsLeft());
    if (answer != QX_SECURE_OK || count == 0 || count > length) {
      QXlog_Function(
          caller, QX_LOG_ERROR, "TCP init error, %s",
          answer == QX_SECURE_TIMED_OUT ? "timeout in SS_Write()" : "SS_Write() failure");
      return false;
    }
    capture_.noteSent(bytes.first(count));
    bytes = bytes.subspan(count);
    deadlines.noteProgress();
    // The secure transport waits as long as it is told; a deadline that has passed ends the write.
    if (!bytes.empty() && deadlines.next().millisecondsLeft() == 0) {
      QXlog_Function(caller, QX_LOG_ERROR, "TCP init error, timeout in SS_Write()");
      return false;
    }
  }
  halfWritten_ = false;
  return true;
}

bool TCPObj::writeLastWords(Bytes bytes) {
  if (halfWritten_) return false;
  uint32_t count = secureLength(bytes.size());
  const bool written = secure_ ? secure_->write(secureChannel_, secureContext_, bytes.data(), count,
                                                &count, kLastWordsTimeout) == QX_SECURE_OK &&
                                     count == bytes.size()
                               : platform::sendBytes(socket(), {&bytes, 1}) == bytes.size();
  if (written) capture_.noteSent(bytes);
  return written;
}

// A close with input unread resets the connection, and a reset may destroy what the peer has yet
// to read of our last PDU: the end of the stream goes after it, and what still comes is dropped.
void TCPObj::finishClosing(Deadline deadline) {
  if (!socket_) return;
  if (secure_) {
    std::array<uint8_t, 1> ignored;
    TL_Read(ignored, deadline, deadline);
    return;
  }
  platform::stopSending(socket());
  std::array<uint8_t, kDroppedBlock> dropped;
  for (;;) {
    const int64_t left = deadline.millisecondsLeft();
    const std::optional<size_t> received = platform::receiveBytes(
        socket(), dropped, static_cast<int32_t>(std::min<int64_t>(left, kWaitSliceMilliseconds)),
        receiveTimeout_);
    if (received.value_or(0) > 0) {
      capture_.noteReceived(std::span(dropped).first(*received));
      continue;
    }
    if (received || platform::lastSocketError() != platform::kWouldBlock || left == 0) return;
  }
}

}  // namespace quexon

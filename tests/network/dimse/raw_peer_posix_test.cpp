// DIMSE reading against a peer that is played byte by byte and misbehaves once the association
// has been accepted: it stalls, vanishes in mid-PDU, or sends garbage or huge lengths.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/images.h"
#include "support/network_test.h"
#include "support/pdus.h"
#include "support/raw_socket.h"
#include "support/streams.h"
#include "support/values.h"

// The fault filter logs from the signal handler, as the fault guard promises; ThreadSanitizer would
// end each such child with a report that this is unsafe.
extern "C" const char* __tsan_default_options() { return "report_signal_unsafe=0"; }

namespace quexon::test {
namespace {

using namespace pdus;
using testing::HasSubstr;

std::string le16(uint32_t value) { return bytes({int(value & 255), int(value >> 8 & 255)}); }
std::string le32(uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

/// An element in Implicit VR Little Endian (PS3.5 7.1.3).
std::string element(uint32_t tag, const std::string& value) {
  return le16(tag >> 16) + le16(tag & 0xFFFF) + le32(static_cast<uint32_t>(value.size())) + value;
}

std::string us(uint16_t value) { return le16(value); }
std::string uid(std::string text) { return text.size() % 2 ? text + '\0' : text; }

constexpr int kCommand = 1;
constexpr int kLast = 2;

/// The command group of a C-STORE-RQ with a data set.
std::string storeCommand() {
  return element(QX_ATT_AFFECTED_SOP_CLASS_UID, uid(kCtStorage)) +
         element(QX_ATT_COMMAND_FIELD, us(C_STORE_RQ)) + element(QX_ATT_MESSAGE_ID, us(7)) +
         element(QX_ATT_PRIORITY, us(0)) + element(QX_ATT_COMMAND_DATA_SET_TYPE, us(0)) +
         element(QX_ATT_AFFECTED_SOP_INSTANCE_UID, uid("1.2.3.9"));
}

const std::string kDataSet = element(QX_ATT_PATIENT_NAME, "Doe^Jane") +
                             element(QX_ATT_PIXEL_DATA, std::string(4000, '\x5A'));

std::string commandPdu() { return pdata(pdv(1, kCommand | kLast, storeCommand())); }

/// A whole C-STORE-RQ, command and data set.
std::string wholeStore() { return commandPdu() + pdata(pdv(1, kLast, kDataSet)); }

class DimseRawPeer : public NetworkTest {
 protected:
  DimseRawPeer() {
    addToApplicationsProfile("[CT]\nSERVICES_SUPPORTED = 1\nSERVICE_1 = STANDARD_CT\n");
  }

  /// Connects, has the association accepted, and then sends the bytes; the peer ends its side of
  /// the connection after them unless it stalls.
  void associateAndSend(const std::string& bytes, bool stalls) {
    peer = RawSocket::connectTo(port);
    peer.send(Associate{proposed(1, kCtStorage)}.request());
    ASSERT_OK(QX_Wait_For_Association("CT", kPatience, &application, &association));
    ASSERT_OK(QX_Accept_Association(association));
    ASSERT_EQ(peer.receivePdu().substr(0, 1), "\x02");
    peer.send(bytes);
    if (!stalls) return peer.finishSending();
    // A stalling peer still hears the abort, and then closes, so that no one waits for it.
    hangUp = std::jthread([this] {
      peer.receivePdu();
      peer.finishSending();
    });
  }

  /// How long a read takes to give up on a peer that has stopped.
  std::chrono::steady_clock::duration stalledRead() {
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QX_Read_Message(association, kPatience, &message, &service, &command),
              QX_ERR_TIMED_OUT_IN_TRANSFER);
    return std::chrono::steady_clock::now() - start;
  }

  /// Once the library has given up on the peer.
  void endPeer() {
    if (hangUp.joinable()) hangUp.join();
    peer = RawSocket();
  }

  RawSocket peer;
  std::jthread hangUp;
  int32_t application = -1;
  int32_t association = -1;
};

struct BadPeerCase {
  const char* what;
  std::string bytes;
  bool stalls;
  QXStatus status;
  /// The element that the decoder failed on is logged; a stall never is.
  bool logsDecodeFailure = false;
};

TEST_F(DimseRawPeer, BadPeersCostOneAssociationEach) {
  // Every byte is sent before the read, so a single look tells a stall.
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 0));
  const std::string whole = wholeStore();
  const std::string head = commandPdu();
  const std::string firstHalf = pdata(pdv(1, 0, kDataSet.substr(0, 2000)));
  const std::string command = storeCommand();
  const BadPeerCase cases[] = {
      {"stalls between command PDVs", pdata(pdv(1, kCommand, command.substr(0, 20))), true,
       QX_ERR_TIMED_OUT_IN_TRANSFER},
      {"stalls before the data set", head, true, QX_ERR_TIMED_OUT_IN_TRANSFER},
      {"stalls in the data set", head + firstHalf, true, QX_ERR_TIMED_OUT_IN_TRANSFER},
      {"stalls in a PDU header", head + whole.substr(head.size(), 3), true,
       QX_ERR_TIMED_OUT_IN_TRANSFER},
      {"stalls in a PDU", whole.substr(0, whole.size() - 100), true, QX_ERR_TIMED_OUT_IN_TRANSFER},
      {"vanishes in a PDU header", head + firstHalf + whole.substr(head.size(), 3), false,
       QX_ERR_NETWORK_SHUTDOWN},
      {"vanishes in a PDU", whole.substr(0, whole.size() - 100), false, QX_ERR_NETWORK_SHUTDOWN},
      {"vanishes between PDVs", head + firstHalf, false, QX_ERR_NETWORK_SHUTDOWN},
      {"sends garbage", "GET / HTTP/1.1\r\n\r\n", false, QX_ERR_NETWORK_SHUTDOWN},
      {"claims a huge PDU", bytes({4, 0}) + be32(0xFFFFFFF0) + be32(0xFFFFFFEC) + "\1\3", true,
       QX_ERR_NETWORK_SHUTDOWN},
      {"claims a PDV longer than its PDU", pdu(4, be32(4000) + bytes({1, 3}) + "abc"), true,
       QX_ERR_NETWORK_SHUTDOWN},
      {"claims a huge element",
       pdata(pdv(1, kCommand | kLast, le32(0x00000000) + le32(0xFFFFFFF0))), true,
       QX_ERR_PEER_MESSAGE, true},
      {"sends a data set on another context", head + pdata(pdv(3, kLast, kDataSet)), true,
       QX_ERR_PEER_MESSAGE},
  };
  int32_t message = -1;
  char* service = nullptr;
  uint16_t read = 0;
  std::vector<std::string> runs;
  const auto readFrom = [&](const BadPeerCase& bad, bool streamed) {
    associateAndSend(bad.bytes, bad.stalls);
    runs.clear();
    clearLog();
    return streamed
               ? QX_Read_To_Stream(association, 2, &service, &read, nullptr, &runs, collectRuns)
               : QX_Read_Message(association, 2, &message, &service, &read);
  };
  // The first failures allocate what later ones reuse.
  EXPECT_EQ(readFrom(cases[0], false), cases[0].status);
  endPeer();
  const size_t descriptors = openDescriptors();
  uint64_t before = 0, after = 0;
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &before));

  for (const bool streamed : {false, true}) {
    for (const BadPeerCase& bad : cases) {
      const std::string what = std::string(bad.what) + (streamed ? ", streamed" : "");
      const QXStatus status = readFrom(bad, streamed);
      EXPECT_EQ(status, bad.status) << what;
      EXPECT_EQ(message, -1) << what;
      if (bad.logsDecodeFailure || bad.status == QX_ERR_TIMED_OUT_IN_TRANSFER) {
        const auto summary = HasLine("(0000,0000): Error during QX_Stream_To_Message:");
        EXPECT_THAT(logLines(), bad.logsDecodeFailure ? summary : testing::Not(summary)) << what;
      }
      // A cut object is never reported whole.
      EXPECT_TRUE(runs.size() < 2 || !runs[1].ends_with("<last>")) << what;
      EXPECT_EQ(QX_Abort_Association(&association), QX_ERR_ASSOCIATION_ID) << what;
      endPeer();
    }
  }
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(openDescriptors(), descriptors);

  // The next association works.
  associateAndSend(whole, false);
  ASSERT_OK(QX_Read_Message(association, kPatience, &message, &service, &read));
  EXPECT_EQ(read, C_STORE_RQ);
  QX_Free_Message(&message);
  ASSERT_OK(QX_Abort_Association(&association));
}

// PS3.8 9.2: once the association is established, a PDU that cannot be used is answered with an
// A-ABORT before the close, and the read fails as for a closed connection.
TEST_F(DimseRawPeer, InvalidPdusAreAbortedBeforeTheClose) {
  const std::string sent[] = {
      pdu(9, "what"),
      pdu(5, "12345"),
      pdu(4, be32(4000) + bytes({1, 3}) + "abc"),
      commandPdu() + pdu(0x81, std::string(300, 'x')),
  };
  for (const std::string& bytes : sent) {
    associateAndSend(bytes, false);
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    EXPECT_EQ(QX_Read_Message(association, kPatience, &message, &service, &command),
              QX_ERR_NETWORK_SHUTDOWN);
    EXPECT_EQ(peer.receivePdu(), pdus::abort(2, 2));
    EXPECT_EQ(peer.receivePdu(), "");
    endPeer();
  }
}

// A message must come at the pace of a PDU of the greatest length in INACTIVITY_TIMEOUT: a peer
// that sends a PDU now and then, each well in time but with nothing in it, is dropped.
TEST_F(DimseRawPeer, MessageSentSlowlyIsDroppedAtItsDeadline) {
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 1));
  associateAndSend(commandPdu(), true);
  std::atomic<bool> isDripping = true;
  std::jthread dripper([&](const std::stop_token& stop) {
    for (int i = 0; i < 50 && !stop.stop_requested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      peer.send(pdata(pdv(1, 0, "")));
    }
    isDripping = false;
  });
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  EXPECT_EQ(QX_Read_Message(association, kPatience, &message, &service, &command),
            QX_ERR_TIMED_OUT_IN_TRANSFER);
  EXPECT_TRUE(isDripping);
  dripper.request_stop();
  dripper.join();
  endPeer();
}

// A message that stops anywhere ends at INACTIVITY_TIMEOUT, whatever came before: after a burst of
// a megabyte, which earns the message a long deadline, and inside a PDU header that trickles in.
TEST_F(DimseRawPeer, StallEndsAtTheInactivityTimeoutWhateverCameBefore) {
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, kPatience));
  std::string burst = commandPdu();
  for (int i = 0; i < 16; ++i) burst += pdata(pdv(1, 0, std::string(64000, '\x5A')));
  const struct {
    const char* what;
    std::string atOnce;
    std::string trickled;  // a byte each 600 ms
  } cases[] = {
      {"after a burst", burst, ""},
      {"in a header", "", commandPdu()},
  };
  for (const auto& [what, atOnce, trickled] : cases) {
    SCOPED_TRACE(what);
    associateAndSend("", true);
    std::jthread sender([&](const std::stop_token& stop) {
      peer.send(atOnce);
      for (size_t i = 0; i < trickled.size() && !stop.stop_requested(); ++i) {
        peer.send(trickled.substr(i, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      }
    });
    EXPECT_LT(stalledRead(), std::chrono::milliseconds(1000 + 1500));
    sender.request_stop();
    sender.join();
    endPeer();
  }
}

// A peer that stops between the PDUs of a message and stays connected is aborted after
// INACTIVITY_TIMEOUT, and the read returns then: the wait for the peer's close holds no caller.
TEST_F(DimseRawPeer, StalledPeerEndsTheReadWhenTheAbortIsSent) {
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, kPatience));
  peer = RawSocket::connectTo(port);
  peer.send(Associate{proposed(1, kCtStorage)}.request());
  ASSERT_OK(QX_Wait_For_Association("CT", kPatience, &application, &association));
  ASSERT_OK(QX_Accept_Association(association));
  ASSERT_EQ(peer.receivePdu().substr(0, 1), "\x02");
  peer.send(commandPdu());
  EXPECT_LT(stalledRead(), std::chrono::seconds(1 + 2));
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
}

// Without a hard close, the connection ends in an orderly close after an A-ABORT, also while the
// peer is still sending: the library stops sending and drops what comes, where closing with input
// unread would reset the connection, and a reset may destroy what the peer has yet to read.
TEST_F(DimseRawPeer, AbortIsFollowedByAnOrderlyCloseWhileThePeerStillSends) {
  ASSERT_OK(QX_Set_Bool_Config_Value(HARD_CLOSE_TCP_IP_CONNECTION, 0));
  peer = RawSocket::connectTo(port);
  peer.send(Associate{proposed(1, kCtStorage)}.request());
  ASSERT_OK(QX_Wait_For_Association("CT", kPatience, &application, &association));
  ASSERT_OK(QX_Accept_Association(association));
  ASSERT_EQ(peer.receivePdu().substr(0, 1), "\x02");
  std::jthread sender([this] { peer.send(pdu(9, "unknown") + std::string(1 << 20, '\x5A')); });
  std::jthread reader([this] {
    // The peer reads only once the library has had time to close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.receivePdu(), pdus::abort(2, 2));
    char more = 0;
    EXPECT_EQ(recv(peer.descriptor(), &more, 1, 0), 0) << std::strerror(errno);
    peer.finishSending();
  });
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  EXPECT_NE(QX_Read_Message(association, kPatience, &message, &service, &command), QX_OK);
}

struct EndCase {
  const char* what;
  std::string bytes;
  QXStatus status;
  /// Logged at info level by the layer that sees the end first, where the peer may end.
  const char* news;
  bool isInsideMessage = false;
};

// A peer may end the association whenever no message is on its way: the reads answer how it ended,
// and no layer logs an error for it. Once part of a message has come, each end is an error.
TEST_F(DimseRawPeer, AnEndBetweenMessagesIsNoError) {
  ASSERT_OK(QX_Set_Log_Destination(INFO_MESSAGE, QX_LOG_TO_MEMORY));
  const std::string someOfACommand = pdata(pdv(1, kCommand, storeCommand().substr(0, 20)));
  const EndCase cases[] = {
      {"release", releaseRequest(), QX_ERR_ASSOCIATION_CLOSED, nullptr},
      {"abort", pdus::abort(), QX_ERR_ASSOCIATION_ABORTED, "Peer aborted Association"},
      {"close", "", QX_ERR_NETWORK_SHUTDOWN, "Transport unexpectedly closed"},
      {"abort inside a command", someOfACommand + pdus::abort(), QX_ERR_ASSOCIATION_ABORTED,
       "Peer aborted Association", true},
      {"close inside the first header", commandPdu().substr(0, 3), QX_ERR_NETWORK_SHUTDOWN,
       "Transport unexpectedly closed", true},
  };
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  std::vector<std::string> runs;
  for (const bool streamed : {false, true}) {
    for (const EndCase& end : cases) {
      associateAndSend(end.bytes, false);
      clearLog();
      const std::string what = std::string(end.what) + (streamed ? ", streamed" : "");
      EXPECT_EQ(streamed ? QX_Read_To_Stream(association, kPatience, &service, &command, nullptr,
                                             &runs, collectRuns)
                         : QX_Read_Message(association, kPatience, &message, &service, &command),
                end.status)
          << what;
      const auto anError = HasLine(" E: ");
      EXPECT_THAT(logLines(), end.isInsideMessage ? anError : testing::Not(anError)) << what;
      if (end.news) {
        const std::string level = end.isInsideMessage ? " E: " : " I: ";
        EXPECT_THAT(logLines(), HasLine(level + end.news)) << what;
      }
      endPeer();
    }
  }
}

// The peer owes the answer to a request of ours: its abort is an error.
TEST_F(DimseRawPeer, AnAbortWhileARequestAwaitsItsAnswerIsAnError) {
  auto acceptor = serve("CT", [](int32_t accepted) {
    ASSERT_OK(QX_Accept_Association(accepted));
    int32_t request = readMessageOf(accepted, C_STORE_RQ);
    QX_Free_Message(&request);
    ASSERT_OK(QX_Abort_Association(&accepted));
  });
  ASSERT_OK(open(&association, "CT"));
  int32_t request = openCtImage(Image{.rows = 8, .columns = 8, .bitsAllocated = 16}, "1.2.3.4");
  ASSERT_OK(QX_Send_Request_Message(association, request));
  QX_Free_Message(&request);
  EXPECT_EQ(failedRead(association), QX_ERR_ASSOCIATION_ABORTED);
  acceptor.get();
  EXPECT_THAT(logLines(), HasLine(" E: Peer aborted Association"));
}

// Zero bytes are elements (0000,0000) without a value, each a duplicate of the one before: two
// warnings for every eight bytes, which would run through a log file of 1,000 lines many times.
TEST_F(DimseRawPeer, CommandFullOfOneFaultLeavesTheEarlierLinesInTheLog) {
  constexpr size_t kZeros = 8000;
  const std::filesystem::path logFile = configDir() / "halvo.log";
  ASSERT_OK(QX_Set_Log_Destination(WARNING_MESSAGE, QX_LOG_TO_MEMORY | QX_LOG_TO_FILE));
  QXlog(QX_LOG_WARNING, "logged before the message");
  associateAndSend(pdata(pdv(1, kCommand | kLast, std::string(kZeros, '\0'))), false);
  clearLog();
  int32_t message = -1;
  char* service = nullptr;
  uint16_t read = 0;
  EXPECT_EQ(QX_Read_Message(association, kPatience, &message, &service, &read),
            QX_ERR_PEER_MESSAGE);

  const std::string counted =
      std::to_string(kZeros / 8 - 2) + " more like this in the same message: ";
  EXPECT_THAT(logLines(), HasLine(counted + "Tag (0000,0000) is duplicated"));
  EXPECT_THAT(logLines(), HasLine(counted + "Tag (0000,0000) new value will be used"));
  EXPECT_LT(logLines().size(), 12u);
  EXPECT_THAT(readFile(logFile), HasSubstr("logged before the message"));
  // The next message starts its count afresh.
  endPeer();
  QX_Abort_Association(&association);
  associateAndSend(pdata(pdv(1, kCommand | kLast, std::string(24, '\0'))), false);
  clearLog();
  EXPECT_EQ(QX_Read_Message(association, kPatience, &message, &service, &read),
            QX_ERR_PEER_MESSAGE);
  EXPECT_THAT(logLines(), HasLine("Tag (0000,0000) is duplicated"));
  EXPECT_THAT(logLines(),
              HasLine("1 more like this in the same message: Tag (0000,0000) is duplicated"));
  endPeer();
}

// A later call that continues a message awaits the rest of its data set anew, even when each
// further PDV gets no time.
TEST_F(DimseRawPeer, ContinuationAwaitsTheRestOfTheDataSet) {
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 0));
  constexpr size_t kFirstPart = 100;
  associateAndSend(commandPdu() + pdata(pdv(1, 0, kDataSet.substr(0, kFirstPart))), true);
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  ASSERT_OK(QX_Read_Message_To_Tag(association, kPatience, QX_ATT_PATIENT_NAME, &message, &service,
                                   &command));
  std::jthread rest([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    peer.send(pdata(pdv(1, kLast, kDataSet.substr(kFirstPart))));
  });
  ASSERT_OK(QX_Continue_Read_Message(association, &message));
  EXPECT_EQ(bytesOf(message, QX_ATT_PIXEL_DATA), std::string(4000, '\x5A'));
  rest.join();
  QX_Free_Message(&message);
  ASSERT_OK(QX_Abort_Association(&association));
  endPeer();
}

/// A secure transport that is plain TCP, except that its next read faults when told to.
struct FaultingTransport {
  static inline bool faultsNext = false;

  static int32_t QX_CALL start(QXSocket socket, int32_t, void*, void** channel) {
    *channel = reinterpret_cast<void*>(static_cast<intptr_t>(socket));
    return QX_SECURE_OK;
  }
  static int socketOf(void* channel) {
    return static_cast<int>(reinterpret_cast<intptr_t>(channel));
  }
  static int32_t QX_CALL read(void* channel, void*, void* buffer, uint32_t length, uint32_t* count,
                              int32_t timeout) {
    if (std::exchange(faultsNext, false)) {
      *static_cast<volatile char*>(
          mmap(nullptr, 1, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
    }
    pollfd ready{socketOf(channel), POLLIN, 0};
    if (poll(&ready, 1, timeout < 0 ? -1 : timeout * 1000) != 1) return QX_SECURE_TIMED_OUT;
    const ssize_t received = recv(socketOf(channel), buffer, length, 0);
    *count = received > 0 ? static_cast<uint32_t>(received) : 0;
    return received > 0 ? QX_SECURE_OK : -1;
  }
  static int32_t QX_CALL write(void* channel, void*, const void* buffer, uint32_t length,
                               uint32_t* count, int32_t) {
    const ssize_t sent = send(socketOf(channel), buffer, length, MSG_NOSIGNAL);
    *count = sent > 0 ? static_cast<uint32_t>(sent) : 0;
    return sent > 0 ? QX_SECURE_OK : -1;
  }
  static void QX_CALL close(void*, void*) {}
};

using DimseRawPeerDeathTest = DimseRawPeer;

// With the fault handler allowed, a fault in the transfer of message data fails that read only.
TEST_F(DimseRawPeerDeathTest, FaultInAGuardedReadFailsTheRead) {
  const auto child = [&] {
    QX_Set_Bool_Config_Value(ALLOW_LIBRARY_EXCEPTION_HANDLER, 1);
    QX_Set_Library_Exception_Handler(nullptr);
    constexpr SecureSocketFunctions kFaulting{FaultingTransport::start, FaultingTransport::read,
                                              FaultingTransport::write, FaultingTransport::close};
    const RawSocket listener = RawSocket::listener();
    peer = RawSocket::connectTo(listener.localPort());
    const RawSocket own = listener.accept();
    peer.send(Associate{proposed(1, kCtStorage)}.request());
    if (QX_Process_Secure_Association_Request(own.descriptor(), "CT", &application, &association,
                                              &kFaulting, nullptr) != QX_OK ||
        QX_Accept_Association(association) != QX_OK) {
      std::_Exit(2);
    }
    peer.receivePdu();
    FaultingTransport::faultsNext = true;
    peer.send(commandPdu());
    peer.finishSending();
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    const QXStatus status = QX_Read_Message(association, kPatience, &message, &service, &command);
    const bool logged = testing::Value(logLines(), HasLine("Severe system error in TL reading"));
    std::_Exit(status == QX_ERR_SYSTEM && logged ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

// PDVs of odd length are refused by other implementations too, but a data set that a peer splits
// into many small even PDVs, one PDU each, arrives whole.
TEST_F(DimseRawPeer, SmallPdvsArriveWhole) {
  std::string split = commandPdu();
  for (size_t at = 0; at < kDataSet.size(); at += 6) {
    const bool isLast = at + 6 >= kDataSet.size();
    split += pdata(pdv(1, isLast ? kLast : 0, kDataSet.substr(at, 6)));
  }
  associateAndSend(split, false);
  std::vector<std::string> runs;
  char* service = nullptr;
  uint16_t command = 0;
  ASSERT_OK(
      QX_Read_To_Stream(association, kPatience, &service, &command, nullptr, &runs, collectRuns));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], kDataSet + "<last>");
  ASSERT_OK(QX_Abort_Association(&association));
}

}  // namespace
}  // namespace quexon::test

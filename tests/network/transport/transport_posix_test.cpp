/*
 * Plays the remote peers with raw sockets and checks what the library does with listeners, pending
 * connections and accepted sockets. A peer usually connects and sends first, so that the wait
 * which follows finds its connection in the backlog. The secure part runs the same exchange
 * through Scrambler, whose four functions stand between the library and the socket and record the
 * order in which they are called.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/network_test.h"
#include "support/pdus.h"
#include "support/peer_process.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

using namespace pdus;
using Transport = NetworkTest;

const std::string kRequest = Associate{proposed(1, kCtStorage)}.request();

// As long as the setting names the fixture's port, both calls answer with the same socket. The
// rest changes the setting and follows the listener from one port to the other.
TEST_F(Transport, DefaultListenerFollowsItsSettingAndRetriesAFailedBind) {
  QXSocket byDefault = QX_INVALID_SOCKET, byPort = QX_INVALID_SOCKET;
  ASSERT_OK(QX_Get_Listen_Socket(&byDefault));
  ASSERT_OK(QX_Get_Listen_Socket_For_Port(port, &byPort));
  EXPECT_EQ(byDefault, byPort);

  // Occupies a port so that the bind to a known number has to fail.
  RawSocket occupant = RawSocket::listener();
  const int32_t next = occupant.localPort();
  ASSERT_OK(QX_Set_Int_Config_Value(TCPIP_LISTEN_PORT, next));
  EXPECT_EQ(QX_Get_Listen_Socket(&byDefault), QX_ERR_SYSTEM);
  EXPECT_THAT(logLines(), HasLine("Port " + std::to_string(next) + " already in use"));
  EXPECT_EQ(QX_Get_Listen_Socket_For_Port(next, &byPort), QX_ERR_PORT_NUMBER);
  // The former port refuses connections although the new bind failed: the old listener is given up
  // before the new one exists.
  EXPECT_FALSE(RawSocket::connectTo(port).isOpen());
  // Replacing the occupant frees its port. The setting is not written again, so the next call has
  // to try the bind anew.
  occupant = RawSocket();
  EXPECT_OK(QX_Get_Listen_Socket(&byDefault));
  EXPECT_TRUE(RawSocket::connectTo(next).isOpen());
  // Ports have 16 bits: 65536 cut down to them would be 0, so the number has to be refused before
  // it is narrowed.
  EXPECT_EQ(QX_Wait_For_Connection_On_Port(0, 65536, &byPort), QX_ERR_PORT_NUMBER);
}

// The shipped backlog holds a burst of peers that connect before the application has taken any of
// them; each is then taken in turn.
TEST_F(Transport, ShippedBacklogHoldsABurstOfPeers) {
  constexpr int kPeers = 200;
  // Keeps the peers open to the end of the test; a temporary would close its connection before it
  // is taken.
  std::vector<RawSocket> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(RawSocket::connectTo(port));
    ASSERT_TRUE(peers.back().isOpen()) << i;
  }
  for (int i = 0; i < kPeers; ++i) {
    QXSocket socket = QX_INVALID_SOCKET;
    ASSERT_OK(QX_Wait_For_Connection_On_Port(kPatience, port, &socket)) << i;
    close(static_cast<int>(socket));
  }
}

// A process out of descriptors cannot take a connection, which stays in the backlog: the wait goes
// on, logs the cause once, and takes the connection once a descriptor is free again. The log file
// was opened with the listener, before the descriptors ran out, and so holds the cause too.
TEST_F(Transport, WaitOutlastsAShortageOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers open descriptors of their own to check memory, and report what they cannot.
  GTEST_SKIP() << "a process without descriptors cannot be checked by the sanitizers";
#endif
  // Both peers connect first, since a connection needs a descriptor too. The second one shows at
  // the end that the listener goes on working.
  const RawSocket first = RawSocket::connectTo(port);
  const RawSocket second = RawSocket::connectTo(port);
  ASSERT_TRUE(first.isOpen() && second.isOpen());
  std::vector<int> filling;
  // Copies a descriptor until the process has none left. EMFILE confirms that the limit of the
  // process ended the loop and not another error.
  for (int copy; (copy = dup(STDERR_FILENO)) >= 0;) filling.push_back(copy);
  ASSERT_EQ(errno, EMFILE);
  QXSocket socket = QX_INVALID_SOCKET;
  EXPECT_EQ(QX_Wait_For_Connection_On_Port(1, port, &socket), QX_ERR_TIMED_OUT);
  EXPECT_EQ(QX_Wait_For_Connection_On_Port(1, port, &socket), QX_ERR_TIMED_OUT);
  auto wait = std::async(std::launch::async,
                         [&] { return QX_Wait_For_Connection_On_Port(kPatience, port, &socket); });
  // Gives the other thread time to meet the shortage before the copies are closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const int copy : filling) close(copy);
  ASSERT_OK(wait.get());
  close(static_cast<int>(socket));
  const auto& lines = logLines();
  // 24 is EMFILE on Linux. Three waits run during the shortage, and together they may log one
  // line.
  EXPECT_EQ(std::ranges::count_if(lines,
                                  [](const std::string& line) {
                                    return line.find("accept error: (24)") != std::string::npos;
                                  }),
            1);
  // Read after the copies are closed, because opening the file takes a descriptor as well.
  EXPECT_THAT(readFile(configDir() / "halvo.log"), testing::HasSubstr("accept error: (24)"));
  ASSERT_OK(QX_Wait_For_Connection_On_Port(kPatience, port, &socket));
  close(static_cast<int>(socket));
}

// The waiting thread creates the listener itself. The loop asks for it until it exists, since a
// close that came earlier would find no such port.
TEST_F(Transport, ClosingAPortEndsTheWaitOfAnotherThread) {
  const int32_t other = unusedPort();
  QXSocket socket = QX_INVALID_SOCKET, listening = QX_INVALID_SOCKET;
  auto wait = std::async(std::launch::async, [&] {
    return QX_Wait_For_Connection_On_Address(-1, other, kLoopback, &socket);
  });
  while (QX_Get_Listen_Socket_For_Port(other, &listening) != QX_OK) std::this_thread::yield();
  // The listener is bound to kLoopback, so the same port number on another address does not name
  // it.
  EXPECT_EQ(QX_Close_Listen_Port_On_Address(other, "127.0.0.2"), QX_ERR_PORT_NUMBER);
  EXPECT_OK(QX_Close_Listen_Port(other));
  EXPECT_EQ(wait.get(), QX_ERR_ABORTED_IN_NEGOTIATION);
}

TEST_F(Transport, HandedOutSocketStaysTheApplications) {
  const RawSocket peer = RawSocket::connectTo(port);
  peer.send(kRequest);
  // Ends the sending direction alone; the peer still receives the rejection below.
  peer.finishSending();
  QXSocket socket = QX_INVALID_SOCKET;
  ASSERT_OK(QX_Wait_For_Connection(kPatience, &socket));
  int32_t application = -1, association = -1;
  ASSERT_OK(QX_Process_Association_Request(socket, "STORAGE_SERVICES", &application, &association));
  ASSERT_OK(QX_Reject_Association(association, QX_REJECT_CALLING_TITLE));
  // Result 1 is permanent, source 1 the service user, and reason 3 the calling title that was not
  // recognized.
  EXPECT_EQ(peer.receivePdu(), reject(1, 1, 3));
  // F_GETFD answers -1 for a closed descriptor, so this one comparison shows that the socket
  // outlived the association and that it is closed on exec.
  EXPECT_EQ(fcntl(socket, F_GETFD), FD_CLOEXEC);
  close(socket);
}

/// Inverts every byte, and moves at most seven at a time.
struct Scrambler {
  // Small enough to split even a rejection, which has 10 bytes and goes out as 7 and 3.
  static constexpr uint32_t kMost = 7;

  static std::string scrambled(std::string bytes) {
    for (char& byte : bytes) byte = static_cast<char>(~byte);
    return bytes;
  }

  // The context becomes the channel, through which read, write and close find this object again.
  static int32_t start(QXSocket socket, int32_t side, void* context, void** channel) {
    auto& self = *static_cast<Scrambler*>(*channel = context);
    self.socket = socket;
    self.events += side == QX_SECURE_ACCEPTED ? "accepted " : "connected ";
    return self.startAnswer;
  }

  static int32_t read(void* channel, void*, void* buffer, uint32_t length, uint32_t* count,
                      int32_t) {
    // Waits for data first: a recv that fails, as it does at once on an empty non-blocking socket,
    // would be taken below for the end of the stream.
    pollfd request{static_cast<Scrambler*>(channel)->socket, POLLIN, 0};
    poll(&request, 1, kPatience * 1000);
    std::string bytes(std::min(length, kMost), '\0');
    *count = static_cast<uint32_t>(
        std::max<ssize_t>(recv(request.fd, bytes.data(), bytes.size(), 0), 0));
    // The string keeps its full length and its unread rest is inverted too, so no more than *count
    // bytes are copied.
    scrambled(bytes).copy(static_cast<char*>(buffer), *count);
    return QX_SECURE_OK;
  }

  static int32_t write(void* channel, void*, const void* buffer, uint32_t length, uint32_t* count,
                       int32_t) {
    *count = std::min(length, kMost);
    const std::string bytes = scrambled({static_cast<const char*>(buffer), *count});
    // The comparison gives 1 for a failed send and 0 otherwise. Without MSG_NOSIGNAL a peer that
    // has gone would end the process with SIGPIPE.
    return send(static_cast<Scrambler*>(channel)->socket, bytes.data(), *count, MSG_NOSIGNAL) < 0;
  }

  // Notes the call and leaves the socket open.
  static void close(void* channel, void*) { static_cast<Scrambler*>(channel)->events += "closed "; }

  QXSocket socket = QX_INVALID_SOCKET;
  int32_t startAnswer = QX_SECURE_OK;
  std::string events;
};

constexpr SecureSocketFunctions kScrambling = {Scrambler::start, Scrambler::read, Scrambler::write,
                                               Scrambler::close};

TEST_F(Transport, SecureTransportCarriesEveryByteInSpiteOfShortCounts) {
  Scrambler scrambler;
  int32_t association = -1;
  // Waits with a limit of 0, so each peer has to connect before this is called.
  const auto wait = [&] {
    return QX_Wait_For_Secure_Association_On_Port("STORAGE_SERVICES", 0, server, port, &association,
                                                  &kScrambling, &scrambler);
  };
  RawSocket peer = RawSocket::connectTo(port);
  peer.send(Scrambler::scrambled(kRequest));
  peer.finishSending();
  ASSERT_OK(wait());
  ASSERT_OK(QX_Reject_Association(association, QX_REJECT_CALLED_TITLE));
  // Asks for more bytes than a rejection has, so that anything sent after it would show.
  EXPECT_EQ(Scrambler::scrambled(peer.receive(100)), reject(1, 1, 7));

  // A read that reports success and no bytes is the end of the stream.
  peer = RawSocket::connectTo(port);
  // One byte is missing, which makes the library read on until it meets the end.
  peer.send(Scrambler::scrambled(kRequest.substr(0, kRequest.size() - 1)));
  peer.finishSending();
  EXPECT_EQ(wait(), QX_ERR_ABORTED_IN_NEGOTIATION);

  scrambler.startAnswer = 1;
  // The listener's backlog completes the TCP connection, so the refusal by start is what fails the
  // call.
  EXPECT_EQ(QX_Open_Secure_Association(client, &association, "SERVER", &port, kLoopback,
                                       "STORAGE_SERVICES", &kScrambling, &scrambler),
            QX_ERR_CONNECT_FAILED);
  // Each accepted channel is closed once, also after the broken request. A channel whose start
  // failed is not closed: nothing follows "connected ".
  EXPECT_EQ(scrambler.events, "accepted closed accepted closed connected ");
}

}  // namespace
}  // namespace quexon::test

// The library against a peer that is played byte by byte, and is not always well-behaved.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/images.h"
#include "support/network_test.h"
#include "support/pdus.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

using namespace pdus;
using testing::HasSubstr;
using testing::Not;

const Associate kCtRequest{proposed(1, kCtStorage)};

class RawPeer : public NetworkTest {
 protected:
  // Fixes the implementation UID and version, so that tests can compare whole PDUs byte for byte.
  RawPeer() {
    addToSystemProfile("ASSOC_PARMS",
                       "IMPLEMENTATION_CLASS_UID = 1.2.3\nIMPLEMENTATION_VERSION = V1");
    addToApplicationsProfile(
        "[CT]\nSERVICES_SUPPORTED = 1\nSERVICE_1 = STANDARD_CT\n"
        "[CT_AS_SCU]\nSERVICES_SUPPORTED = 1\nSERVICE_1 = STANDARD_CT\nROLE_1 = SCU\n");
  }

  /// Sends the bytes and the end of the stream, and lets the library deal with them.
  QXStatus offer(const std::string& bytes, const char* serviceList = "CT") {
    peer = RawSocket::connectTo(port);
    const std::jthread sender([&] {
      peer.send(bytes);
      peer.finishSending();
    });
    return QX_Wait_For_Association(serviceList, 0, &application, &association);
  }

  // Returns the first PDU sent back, be it an acceptance or a rejection. After an acceptance the
  // A-ABORT is still unread, and a test can fetch it with another receivePdu().
  std::string acceptanceOf(const Associate& request, const char* serviceList = "CT") {
    if (offer(request.request(), serviceList) == QX_OK) {
      EXPECT_OK(QX_Accept_Association(association));
      EXPECT_OK(QX_Abort_Association(&association));
    }
    return peer.receivePdu();
  }

  /// Opens an association to a peer that has sent these bytes and the end of the stream.
  QXStatus openAgainst(const std::string& answer, const char* serviceList = "CT") {
    const RawSocket listener = RawSocket::listener();
    const int32_t peerPort = listener.localPort();
    RawSocket own = RawSocket::connectTo(peerPort);
    peer = listener.accept();
    peer.send(answer);
    peer.finishSending();
    return QX_Open_Association_With_Socket(client, &association, "SERVER", &peerPort, kLoopback,
                                           serviceList, own.release());
  }

  // Kept as a member so that the connection outlives offer() and openAgainst(), and tests can read
  // what the library sent.
  RawSocket peer;
  int32_t application = -1;
  int32_t association = -1;
};

TEST_F(RawPeer, RequestHasTheBytesOfTheStandard) {
  ASSERT_OK(QX_Set_Long_Config_Value(PDU_MAXIMUM_LENGTH, 8192));
  // Gives UIDs of odd length a trailing zero byte. The expected bytes show it on the contexts, the
  // application context and the implementation UID, but not on the UID inside the role item.
  ASSERT_OK(QX_Set_Bool_Config_Value(INSURE_EVEN_UID_LENGTH, 1));
  ASSERT_OK(openAgainst(Associate{answered(1, 0)}.answer() + releaseAnswer(), "CT_AS_SCU"));
  // Made by count, because the literal "\0" would convert to an empty string.
  const std::string pad(1, '\0');
  const Associate expected{
      proposed(1, kCtStorage + pad,
               {kExplicit + pad, kImplicit + pad, "1.2.840.10008.1.2.2" + pad}),
      item(0x51, be32(8192)) + item(0x52, "1.2.3" + pad) + role(kCtStorage, 1, 0) +
          item(0x55, "V1"),
      "SERVER", kApplicationContext + pad};
  EXPECT_EQ(peer.receivePdu(), expected.request());
  EXPECT_OK(QX_Close_Association(&association));
  EXPECT_EQ(association, -1);
  EXPECT_EQ(peer.receivePdu(), releaseRequest());
}

// After a release each side closes with the end of its stream, as the shipped profile has it: a
// reset there makes peers log a failure of an association that ended well.
TEST_F(RawPeer, ReleaseEndsWithAnOrderlyClose) {
  ASSERT_OK(openAgainst(Associate{answered(1, 0)}.answer() + releaseAnswer()));
  EXPECT_OK(QX_Close_Association(&association));
  peer.receivePdu();  // the request
  EXPECT_EQ(peer.receivePdu(), releaseRequest());
  char byte = 0;
  errno = 0;
  // recv() returns 0 for an orderly end of the stream and -1 for a reset. errno is cleared
  // beforehand so that the message printed on failure belongs to this call.
  EXPECT_EQ(::recv(peer.descriptor(), &byte, 1, 0), 0) << std::strerror(errno);
}

TEST_F(RawPeer, AnswerHasTheBytesOfTheStandard) {
  ASSERT_OK(QX_Set_Long_Config_Value(PDU_MAXIMUM_LENGTH, 4096));
  // Each context meets a different outcome. In context 1 the explicit syntax wins although the
  // implicit one comes first, and its padding is gone in the answer. Context 3 gets result 3 for
  // an unknown abstract syntax, 5 gets result 4 for unusable transfer syntaxes, and 7 is accepted
  // although the list CT does not name verification.
  Associate request{proposed(1, kCtStorage, {kImplicit, kExplicit + '\0'}) +
                    proposed(3, kMrStorage) + proposed(5, kCtStorage, {"1.2.840.10008.1.2.5"}) +
                    proposed(7, kVerification)};
  // The request is longer than any P-DATA-TF may be.
  request.userItems += item(0x53, be16(0) + be16(7)) + item(0x60, std::string(9000, 'x'));
  const Associate expected{
      answered(1, 0, kExplicit) + answered(3, 3, "") + answered(5, 4, "") + answered(7, 0),
      item(0x51, be32(4096)) + item(0x52, "1.2.3") + item(0x53, be16(1) + be16(1))};
  EXPECT_EQ(acceptanceOf(request), expected.answer());
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
  EXPECT_EQ(application, server);
}

TEST_F(RawPeer, RolesAreGrantedWhereWeTakeTheOppositeOne) {
  constexpr int kNone = QX_ROLE_UNSPECIFIED;
  // The peer is granted SCU if it asked for it and we are SCP, and SCP if we are SCU. In the third
  // row it asks for both and we are SCU only: SCU becomes 1 and 0 = 0, SCP 1 and 1 = 1. Without a
  // role item the peer is SCU, so a local side that is only SCU refuses the context. A local 0, 0
  // leaves the role item unanswered and accepts the default.
  const struct {
    int askedScu, askedScp, localScu, localScp, grantedScu, grantedScp;
    bool accepted;
  } cases[] = {
      {1, 0, 1, 0, 0, 0, false},
      {1, 0, 0, 1, 1, 0, true},
      {1, 1, 1, 0, 0, 1, true},
      {1, 1, 1, 1, 1, 1, true},
      {1, 1, 0, 0, kNone, kNone, true},
      {0, 1, 1, 1, 0, 1, true},
      {0, 1, kNone, kNone, 0, 0, false},
      {0, 0, 1, 1, 0, 0, false},
      {kNone, kNone, 1, 0, kNone, kNone, false},
      {kNone, kNone, 0, 1, kNone, kNone, true},
  };
  // MR is always acceptable, which keeps the association alive when CT is refused. With no
  // acceptable context the whole request would be rejected, and there would be no role item to
  // look at.
  const char* const services[] = {"ct", "mr", nullptr};
  ASSERT_OK(QX_NewServiceFromName("mr", "STANDARD_MR", nullptr, 0, 1));
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    ASSERT_OK(QX_NewServiceFromName("ct", "STANDARD_CT", nullptr, row.localScu, row.localScp));
    ASSERT_OK(QX_NewProposedServiceList("list", services));
    Associate request{proposed(1, kCtStorage) + proposed(3, kMrStorage)};
    if (row.askedScu != kNone) request.userItems += role(kCtStorage, row.askedScu, row.askedScp);
    const std::string answer = acceptanceOf(request, "list");
    EXPECT_THAT(answer, HasSubstr(row.accepted ? answered(1, 0) : answered(1, 1, "")));
    // An answered context does not repeat its abstract syntax, so the CT UID can appear in the
    // answer only through a role item.
    if (row.grantedScu == kNone) {
      EXPECT_THAT(answer, Not(HasSubstr(kCtStorage)));
    } else {
      EXPECT_THAT(answer, HasSubstr(role(kCtStorage, row.grantedScu, row.grantedScp)));
    }
    // The next row registers the same two names with other roles, so both must be gone by then.
    ASSERT_OK(QX_FreeService("ct"));
    ASSERT_OK(QX_FreeServiceList("list"));
  }
}

TEST_F(RawPeer, UnacceptableRequestsAreRejectedWithTheirReason) {
  // With echo support on, the library would serve the verification request itself instead of
  // rejecting it.
  ASSERT_OK(QX_Set_Bool_Config_Value(AUTO_ECHO_SUPPORT, 0));
  const std::string ct = kCtRequest.contexts, user = kCtRequest.userItems;
  const std::pair<Associate, std::string> cases[] = {
      {{ct, user, "SERVER", kApplicationContext, 2}, reject(1, 2, 2)},
      {{ct, user, "SERVER", "%n%s%s"}, reject(1, 1, 2)},
      {{ct, user, "OTHER"}, reject(1, 1, 7)},
      {{proposed(1, kMrStorage)}, reject(1, 1, 1)},
      {{proposed(1, kVerification)}, reject(1, 1, 1)},
      {{ct, user, "HALVO_ECHO"}, reject(1, 1, 1)},
  };
  for (const auto& [request, rejection] : cases) {
    // A rejected request is not reported to the caller: the wait goes on and here ends at its
    // timeout of 0.
    EXPECT_EQ(offer(request.request()), QX_ERR_TIMED_OUT);
    EXPECT_EQ(peer.receivePdu(), rejection);
  }
  // The application context comes from the peer and must be logged as text, with its percent signs
  // untouched.
  EXPECT_THAT(logLines(), HasLine("Unacceptable Application_context_name: %n%s%s"));
  ASSERT_OK(QX_Set_String_Config_Value(ACCEPT_LIST_OF_APPLICATION_TITLES, "OTHER"));
  // The same request for the title "OTHER" that was rejected with reason 7 above now gets through.
  EXPECT_OK(offer(cases[2].first.request()));
}

TEST_F(RawPeer, EchoTitlesAreServedInsideAndNeverHandedOut) {
  for (const char* title : {"ANY_ECHO", "HALVO_ECHO"}) {
    // Two contexts for the same service: looking for the second in the answer shows that it is not
    // lost behind the first.
    const Associate request{proposed(1, kVerification) + proposed(3, kVerification), "", title};
    EXPECT_EQ(offer(request.request()), QX_ERR_TIMED_OUT);
    EXPECT_THAT(peer.receivePdu(), HasSubstr(answered(3, 0)));
    // Still the initial value: the echo was answered within the wait, with no application told of
    // it.
    EXPECT_EQ(application, -1);
  }
}

TEST_F(RawPeer, UnknownStorageClassIsAcceptedOnlyWhenAllowed) {
  Associate request{proposed(1, "1.2.3.4")};
  // The item names the storage service class for the unknown UID and an empty list of related
  // classes. Even so, the setting below decides whether the context is accepted.
  request.userItems += item(0x57, counted("1.2.3.4") + counted("1.2.840.10008.4.2") + counted(""));
  EXPECT_EQ(acceptanceOf(request), reject(1, 1, 1));
  ASSERT_OK(QX_Set_Bool_Config_Value(ACCEPT_STORAGE_SERVICE_CONTEXTS, 1));
  EXPECT_THAT(acceptanceOf(request), HasSubstr(answered(1, 0)));
}

// A full request of 128 contexts is answered whole, each ID once.
TEST_F(RawPeer, RequestOfTheMostContextsIsAnsweredWhole) {
  Associate request;
  for (int i = 0; i < 127; ++i) request.contexts += proposed(1 + i * 2, kMrStorage);
  // The one usable syntax stands last, after 26 unknown ones, in the last context, so the
  // acceptance depends on the request being read to its end. The 127 contexts before it use the
  // IDs 1 to 253, and this one uses 255.
  std::vector<std::string> syntaxes(26, "1.2.3");
  syntaxes.push_back(kImplicit);
  request.contexts += proposed(255, kCtStorage, syntaxes);
  EXPECT_THAT(acceptanceOf(request), HasSubstr(answered(255, 0)));
}

TEST_F(RawPeer, RequestFullOfUnknownItemsLogsThemOnceWithTheirCount) {
  Associate request{proposed(1, kCtStorage)};
  // The types alternate between 0x60 and 0x80, yet they count as one kind of message: the first is
  // logged in full and the other 1999 are summed up under its text.
  for (int i = 0; i < 2000; ++i) request.userItems += item(0x60 + i % 2 * 0x20, "");
  EXPECT_THAT(acceptanceOf(request), HasSubstr(answered(1, 0)));
  EXPECT_THAT(logLines(), HasLine("Ignoring unknown User Data PDU type (60), Length (0)"));
  EXPECT_THAT(logLines(), HasLine("1999 more like this in the same message: Ignoring unknown User "
                                  "Data PDU type (60), Length (0)"));
  EXPECT_LT(logLines().size(), 10u);
}

// PS3.8 9.2: an invalid PDU is answered with an A-ABORT before the close; a peer that has gone
// hears nothing.
/// Contexts of CT Image Storage with the IDs 1, 3 ... and then 1, 3 ... again beyond 255.
std::string manyContexts(int count) {
  std::string contexts;
  // The 129th context has i = 128 and so the ID 1 again. The log complains of the number of
  // contexts there, not of the repeated ID.
  for (int i = 0; i < count; ++i) contexts += proposed(1 + i % 128 * 2, kCtStorage);
  return contexts;
}

TEST_F(RawPeer, MalformedRequestsAreAbortedAndCostOneConnectionEach) {
  ASSERT_OK(QX_Set_Log_Destination(T9_MESSAGE, QX_LOG_TO_MEMORY));
  // Keeps the valid CT context and replaces the user items, so that the fault under test is the
  // only one in the request.
  const auto with = [](const std::string& items) {
    return Associate{kCtRequest.contexts, items}.request();
  };
  const std::string whole = kCtRequest.request();
  // Pairs the bytes sent with a line that names the cause, as the status is the same for all rows.
  // Some rows sit at a limit: a body of 67 bytes is one short of the fixed part, and a length of
  // 16 MiB passes the size check and fails only when the stream ends early.
  const struct {
    std::string sent;
    const char* line;
    bool isAnswered = true;  ///< false when the peer has gone before the request was whole
  } cases[] = {
      {"", "Error on Read_Transport call", false},
      {"GET / HTTP/1.1\r\n\r\n", "Unknown PDU type"},
      {whole.substr(0, 40), "Error on Read_PDU call", false},
      {bytes({1, 0}) + be32(0xFFFFFFFF), "PDU is too large"},
      {bytes({1, 0}) + be32(16 << 20) + "x", "Error on Read_PDU call", false},
      {pdu(1, std::string(67, ' ')), "length should be at least 68. Actual value: 67"},
      {pdu(7, "12345"), "A-ABORT PDU - length should be 4"},
      {pdu(1, kCtRequest.body() + item(0x11, "")), "Unknown PDU type received: 11"},
      {pdu(1, kCtRequest.body() + bytes({0x10, 0, 0, 9}) + "short"), "Error on parse_uid_subitem"},
      {Associate{item(0x20, "\1")}.request(), "Error on parse_pres_context call"},
      {Associate{proposed(1, std::string(65, '1'))}.request(),
       "item name exceeds maximum length (64)"},
      {Associate{proposed(0, kCtStorage)}.request(), "Deformed PDU"},
      // PS3.8 9.3.2.2: at most 128 contexts, each with an odd ID of its own.
      {Associate{proposed(2, kCtStorage)}.request(), "proposes the even presentation context ID 2"},
      {Associate{proposed(3, kCtStorage) + proposed(3, kCtStorage)}.request(),
       "proposes twice the presentation context ID 3"},
      {Associate{manyContexts(129)}.request(), "proposes 129 presentation contexts, more than 128"},
      {with(item(0x51, be32(7))), "cannot be less than 8 bytes"},
      {with(item(0x52, "1") + item(0x52, "1")), "Implementation Class UID already received"},
      {with(role(kCtStorage, 2, 0)), "Invalid value for SCU-role: 2"},
      {with(item(0x54, be16(30) + "1.2")), "Parsing error encountered"},
      {with(item(0x56, be16(4) + "1")), "Parsing error encountered"},
      {with(item(0x57, counted("1") + counted("2") + counted(be16(9) + "3"))), "Parsing error"},
      {with(item(0x58, bytes({2, 0}) + counted("u") + be16(9) + "~~")),
       "incorrect length or field"},
      {with(bytes({0x58, 0, 9, 9, 3, 0}) + counted("~~")), "Parsing error encountered"},
  };
  // One good association and one log line come before the counting, so that memory and descriptors
  // acquired on first use are part of the baseline. The peer's own socket is open at both counts
  // and cancels out.
  ASSERT_OK(offer(whole));
  ASSERT_OK(QX_Abort_Association(&association));
  QXlog(QX_LOG_ERROR, "The log file is open from here on.");
  const size_t descriptors = openDescriptors();
  uint64_t before = 0, after = 0;
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &before));
  for (const auto& [sent, line, isAnswered] : cases) {
    // Without this, a line left by an earlier row could satisfy the check.
    clearLog();
    EXPECT_EQ(offer(sent), QX_ERR_ABORTED_IN_NEGOTIATION) << line;
    // The tildes stand for passcode bytes in a malformed identity item. They must stay out of the
    // log even though tracing is on.
    EXPECT_THAT(logLines(), AllOf(HasLine(line), Not(HasLine("~"))));
    EXPECT_EQ(peer.receivePdu(), isAnswered ? pdus::abort() : "") << line;
    // An empty result means that nothing follows the abort, or that nothing was sent at all.
    EXPECT_EQ(peer.receivePdu(), "") << line;
  }
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(openDescriptors(), descriptors);

  // An acceptance is well formed but is no way to open a connection. The good request after it
  // shows that the port still serves.
  EXPECT_EQ(offer(kCtRequest.answer()), QX_ERR_ABORTED_IN_NEGOTIATION);
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
  EXPECT_OK(offer(whole));
}

TEST_F(RawPeer, SilentAndStalledPeersTimeOut) {
  // Zero means that the time is up at once, not that there is no limit: the waits below have no
  // timeout of their own and still return.
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, 0));
  ASSERT_OK(QX_Set_Int_Config_Value(ASSOC_REPLY_TIMEOUT, 0));
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 1));
  for (const size_t sent : {0, 30}) {
    peer = RawSocket::connectTo(port);
    // The stream is left open, so the library sees silence and not an end of file.
    peer.send(kCtRequest.request().substr(0, sent));
    EXPECT_EQ(QX_Wait_For_Association("CT", -1, &application, &association),
              QX_ERR_ABORTED_IN_NEGOTIATION);
  }
  EXPECT_THAT(logLines(), HasLine("ARTIM timeout before receiving Associate-RQ"));
  // Nobody is waiting on the port now. The connection is still made through the listen queue, but
  // no reply ever comes.
  EXPECT_EQ(open(&association, "CT"), QX_ERR_ABORTED_IN_NEGOTIATION);
  EXPECT_THAT(logLines(), HasLine("Error on process_PDU call: Transport read timeout"));
}

// ARTIM runs from the connection until the whole request has come: a peer that sends it a little
// at a time, each piece well within INACTIVITY_TIMEOUT, is dropped all the same.
TEST_F(RawPeer, RequestSentSlowlyIsDroppedWhenArtimEnds) {
  ASSERT_OK(QX_Set_Int_Config_Value(ARTIM_TIMEOUT, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, 5));
  const std::string request = kCtRequest.request();
  for (const size_t head : {size_t{0}, size_t{10}}) {
    SCOPED_TRACE(head);
    peer = RawSocket::connectTo(port);
    peer.send(request.substr(0, head));
    // Declared before the thread so that it is still alive when the thread is joined at the end of
    // the loop body.
    std::atomic<bool> isDripping = true;
    std::jthread dripper([&](const std::stop_token& stop) {
      for (size_t sent = head; sent < request.size() && !stop.stop_requested(); ++sent) {
        // One byte each 200 ms makes about five within the ARTIM second. The request has at least
        // 74 bytes, so even with 10 sent ahead the rest would take over 12 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.send(request.substr(sent, 1));
      }
      isDripping = false;
    });
    EXPECT_EQ(QX_Wait_For_Association("CT", -1, &application, &association),
              QX_ERR_ABORTED_IN_NEGOTIATION);
    // Still true only if the library gave up before the request was complete.
    EXPECT_TRUE(isDripping);
    dripper.request_stop();
  }
  EXPECT_THAT(logLines(), HasLine("ARTIM timeout before receiving Associate-RQ"));
}

/// A secure transport that is plain TCP, but writes a kilobyte at a time, a little slowly.
struct SlowWriter {
  // The channel pointer holds the socket number itself, so nothing is allocated and close() has
  // nothing to free.
  static int socketOf(void* channel) {
    return static_cast<int>(reinterpret_cast<intptr_t>(channel));
  }
  static int32_t QX_CALL start(QXSocket socket, int32_t, void*, void** channel) {
    *channel = reinterpret_cast<void*>(static_cast<intptr_t>(socket));
    return QX_SECURE_OK;
  }
  static int32_t QX_CALL read(void* channel, void*, void* buffer, uint32_t length, uint32_t* count,
                              int32_t) {
    const ssize_t received = recv(socketOf(channel), buffer, length, 0);
    *count = received > 0 ? static_cast<uint32_t>(received) : 0;
    // The end of the stream and a failed read both come back as an error with a count of 0.
    return received > 0 ? QX_SECURE_OK : -1;
  }
  static int32_t QX_CALL write(void* channel, void*, const void* buffer, uint32_t length,
                               uint32_t* count, int32_t timeout) {
    // Reports the timeout once the library has no time left to give; otherwise each call would go
    // on making a little progress.
    if (timeout == 0) return QX_SECURE_TIMED_OUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // At most 1024 bytes after a pause of 50 ms, so 64 KiB take 64 calls and about 3.2 seconds.
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a signal that
    // ends the process.
    const ssize_t sent =
        send(socketOf(channel), buffer, std::min<uint32_t>(length, 1024), MSG_NOSIGNAL);
    *count = sent > 0 ? static_cast<uint32_t>(sent) : 0;
    return sent > 0 ? QX_SECURE_OK : -1;
  }
  static void QX_CALL close(void*, void*) {}
};

// A write has WRITE_TIMEOUT and as much again for each 64 KiB: a connection that takes a little
// at a time, each piece well in time, is dropped all the same.
TEST_F(RawPeer, SlowWriteIsDroppedAtItsDeadline) {
  // A write of 64 KiB is thus allowed 1 + 1 seconds, less than the 3.2 that SlowWriter needs for
  // it.
  ASSERT_OK(QX_Set_Int_Config_Value(WRITE_TIMEOUT, 1));
  constexpr SecureSocketFunctions kSlow{SlowWriter::start, SlowWriter::read, SlowWriter::write,
                                        SlowWriter::close};
  const RawSocket listener = RawSocket::listener();
  int32_t peerPort = listener.localPort();
  RawSocket own = RawSocket::connectTo(peerPort);
  peer = listener.accept();
  peer.send(Associate{answered(1, 0), item(0x51, be32(4096))}.answer());
  ASSERT_OK(QX_Open_Secure_Association_With_Socket(
      client, &association, "SERVER", &peerPort, kLoopback, "CT", own.release(), &kSlow, nullptr));
  size_t drained = 0;
  // Reads all that arrives, so the slowness comes from SlowWriter alone and not from a full socket
  // buffer.
  std::jthread drain([&] {
    for (std::string bytes; !(bytes = peer.receive(4096)).empty();) drained += bytes.size();
  });
  const Image image{.rows = 2048, .columns = 2048};
  int32_t message = openCtImage(image, "1.2.3.4");
  EXPECT_NE(QX_Send_Request_Message(association, message), QX_OK);
  EXPECT_THAT(logLines(), HasLine("timeout in SS_Write()"));
  QX_Free_Message(&message);
  QX_Abort_Association(&association);
  // Has to follow the abort, which ends the stream and with it the thread's loop. Only after the
  // join may drained be read, as it is not atomic.
  drain.join();
  // Less than a quarter of the image got through, so the transfer was cut off and did not just
  // fail at its end.
  EXPECT_LT(drained, image.pixels().size() / 4);
}

// A peer that takes no byte fails a write after WRITE_TIMEOUT, however long the write may take
// while bytes move.
TEST_F(RawPeer, WriteToAPeerThatReadsNothingFailsAtWriteTimeout) {
  ASSERT_OK(QX_Set_Int_Config_Value(WRITE_TIMEOUT, 1));
  const RawSocket listener = RawSocket::listener();
  int32_t peerPort = listener.localPort();
  RawSocket own = RawSocket::connectTo(peerPort);
  peer = listener.accept();
  // A maximum length of 0 means no limit, so the peer does not force the image into small PDUs.
  peer.send(Associate{answered(1, 0), item(0x51, be32(0))}.answer());
  ASSERT_OK(QX_Open_Association_With_Socket(client, &association, "SERVER", &peerPort, kLoopback,
                                            "CT", own.release()));
  const Image image{.rows = 4096, .columns = 2048};
  int32_t message = openCtImage(image, "1.2.3.4");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(QX_Send_Request_Message(association, message), QX_OK);
  // One second of WRITE_TIMEOUT and two of slack. If the allowance for size counted here, the
  // 8,388,608 pixels would add at least 128 seconds even at one byte each.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1 + 2));
  EXPECT_THAT(logLines(), HasLine("Timeout in TL_Write()"));
  QX_Free_Message(&message);
  QX_Abort_Association(&association);
}

TEST_F(RawPeer, UnusableAnswersFailTheOpen) {
  const std::string user = kCtRequest.userItems;
  // The last column is what the library sends after its request: nothing to a peer that rejected
  // or aborted, abort(2, 2) for a PDU that does not belong in the negotiation, and a plain abort
  // for an acceptance that it could read but not use.
  const struct {
    std::string answer;
    QXStatus status;
    const char* line;
    std::string lastSent;
  } cases[] = {
      {reject(1, 2, 1), QX_ERR_NEGOTIATION_FAILED, "|   Result reason 1: No reason given", ""},
      {pdus::abort(), QX_ERR_ABORTED_IN_NEGOTIATION, "Peer aborted Association", ""},
      {pdata(pdv(1, 3, "ab")), QX_ERR_ABORTED_IN_NEGOTIATION, "UL Provider aborted",
       pdus::abort(2, 2)},
      {pdu(9, "what"), QX_ERR_ABORTED_IN_NEGOTIATION, "Unknown PDU type", pdus::abort(2, 2)},
      {Associate{answered(3, 0)}.answer(), QX_ERR_NEGOTIATION_FAILED, "|  Empty Value",
       pdus::abort()},
      {Associate{answered(1, 0, "1.2.3")}.answer(), QX_ERR_NEGOTIATION_FAILED, "NOT proposed",
       pdus::abort()},
      {Associate{answered(1, 0), user, "OTHER"}.answer(), QX_ERR_NEGOTIATION_FAILED,
       "Expected: SERVER, Actual: OTHER", pdus::abort()},
      {Associate{answered(1, 0), role(kCtStorage, 0, 0)}.answer(), QX_ERR_NEGOTIATION_FAILED,
       "SCU role not supported by acceptor", pdus::abort()},
  };
  for (const auto& row : cases) {
    clearLog();
    EXPECT_EQ(openAgainst(row.answer, "CT_AS_SCU"), row.status) << row.line;
    EXPECT_EQ(association, -1);
    EXPECT_THAT(logLines(), HasLine(row.line));
    // Skips the request, so that the next PDU is the library's reaction to the answer.
    peer.receivePdu();
    EXPECT_EQ(peer.receivePdu(), row.lastSent) << row.line;
  }
}

TEST_F(RawPeer, CloseEndsTheAssociationWhateverComesBack) {
  // A release request that crosses ours, or data still on its way, does not spoil the close. An
  // abort or the end of the stream in place of the release answer does.
  const std::pair<std::string, QXStatus> cases[] = {{releaseRequest(), QX_OK},
                                                    {pdata(pdv(1, 3, "ab")), QX_OK},
                                                    {pdus::abort(), QX_ERR_ASSOCIATION_ABORTED},
                                                    {"", QX_ERR_ASSOCIATION_ABORTED}};
  for (const auto& [reply, status] : cases) {
    // The title comes back in lower case and is still taken as "SERVER": in an answer the case
    // does not count.
    ASSERT_OK(openAgainst(Associate{answered(1, 0), "", "server"}.answer() + reply));
    // The close overwrites association, so the copy is needed to show that the id itself is no
    // longer valid.
    int32_t copy = association;
    EXPECT_EQ(QX_Close_Association(&association), status);
    EXPECT_EQ(QX_Close_Association(&copy), QX_ERR_ASSOCIATION_ID);
  }
}

TEST_F(RawPeer, AbortFromAnotherThreadEndsAWaitingOpenAndAWaitingClose) {
  const RawSocket listener = RawSocket::listener();
  // Sends open() to this listener instead of the library's own port.
  port = listener.localPort();
  auto call = std::async(std::launch::async, [&] { return open(&association, "CT"); });
  peer = listener.accept();
  // Once the request has arrived, the other thread is known to be waiting for the answer.
  peer.receivePdu();
  // The first association gets the number 10000. It is written out because association is not set
  // while the open is still running, and reading it would race with the other thread.
  int32_t id = 10000;
  // An association that is still being opened cannot be closed, only aborted.
  EXPECT_EQ(QX_Close_Association(&id), QX_ERR_SYSTEM);
  EXPECT_OK(QX_Abort_Association(&id));
  EXPECT_EQ(call.get(), QX_ERR_ABORTED_IN_NEGOTIATION);
  EXPECT_EQ(peer.receivePdu(), pdus::abort());

  call = std::async(std::launch::async, [&] {
    EXPECT_OK(open(&association, "CT"));
    return QX_Close_Association(&association);
  });
  peer = listener.accept();
  peer.receivePdu();
  peer.send(Associate{answered(1, 0)}.answer());
  // The release request shows that the other thread has moved on from the open to the waiting
  // close.
  EXPECT_EQ(peer.receivePdu(), releaseRequest());
  // The busy association is left to its thread, which still has what it needs of the application.
  EXPECT_OK(QX_Release_Application(&client));
  id = 10001;
  EXPECT_OK(QX_Abort_Association(&id));
  EXPECT_EQ(call.get(), QX_ERR_ASSOCIATION_ABORTED);
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
}

TEST_F(RawPeer, ReleasingTheApplicationAbortsAndResetCloses) {
  ASSERT_OK(offer(kCtRequest.request()));
  // offer() assigns to peer, so the first connection is moved out to stay open and readable.
  const RawSocket first = std::move(peer);
  ASSERT_OK(offer(kCtRequest.request()));
  ASSERT_OK(QX_Release_Application(&server));
  EXPECT_EQ(first.receivePdu(), pdus::abort());
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
  EXPECT_EQ(QX_Accept_Association(association), QX_ERR_ASSOCIATION_ID);

  // The server application is gone, so the request has to call the client's title to be taken.
  ASSERT_OK(offer(Associate{kCtRequest.contexts, "", "CLIENT"}.request()));
  const size_t descriptors = openDescriptors();
  ASSERT_OK(QX_Library_Reset());
  // At least the listening socket and that of the open association must be closed. Others may go
  // too, hence no exact count.
  EXPECT_LE(openDescriptors(), descriptors - 2);
  EXPECT_FALSE(RawSocket::connectTo(port).isOpen());
}

}  // namespace
}  // namespace quexon::test

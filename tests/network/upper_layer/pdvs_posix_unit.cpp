// The calls through which the DIMSE layer moves its data.
#include <thread>

#include "foundation/memory/memory.h"
#include "network/association/session.h"
#include "network/upper_layer/upper_layer.h"
#include "support/network_test.h"
#include "support/pdus.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

using namespace pdus;

// Holds one accepted association whose remote side is a raw socket, so that a test can send exact
// bytes to the DUL calls and see exactly what they answer. The handle is reached through the
// session, which is kept here beyond the end of the connection.
class Pdvs : public NetworkTest {
 protected:
  // The constructor runs before SetUp, so the settings are in the profile by then. With an
  // inactivity limit of 0, a PDU that stops halfway is reported at once instead of being waited
  // for.
  Pdvs() { addToSystemProfile("DUL_PARMS", "INACTIVITY_TIMEOUT = 0\nWRITE_TIMEOUT = 1"); }

  void SetUp() override {
    // A fatal failure in the base only leaves the base's SetUp; without this check establish()
    // would run all the same.
    ASSERT_NO_FATAL_FAILURE(NetworkTest::SetUp());
    establish();
  }

  // Also called within tests: a release or an error closes the handle, and the next case needs a
  // new peer and session.
  void establish() {
    peer = RawSocket::connectTo(port);
    peer.send(Associate{proposed(1, kCtStorage)}.request());
    ASSERT_OK(QX_Wait_For_Association_On_Port("STORAGE_SERVICES", 0, server, port, &association));
    ASSERT_OK(QX_Accept_Association(association));
    // Takes the acceptance off the stream, so that the next PDU a test receives is one it caused
    // itself.
    peer.receivePdu();
    session = QXI_sessionPtr(association);
  }

  void TearDown() override { session.reset(); }

  // Usable after the layer has closed the connection too, because session still holds the object;
  // tests ask it isOpen() then.
  AssocObj& handle() { return *session->handle; }

  RawSocket peer;
  int32_t association = -1;
  SessionPtr session;
};

TEST_F(Pdvs, GatheredWritesArriveWholeThroughAFullSocket) {
  // 8,000,000 bytes are far more than socket buffers usually take, so the writer has to wait for
  // room and go on from the middle of a PDV.
  std::string data(16'000 * 500, '\0'), expected;
  // 16,000 is 63 * 251 + 187, so neighbouring pieces begin with different bytes and a swapped or
  // repeated one is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  std::vector<OutgoingPdv> pdvs = {{{1, true, true}, asBytes("command"), {}}};
  expected += pdata(pdv(1, 3, "command"));
  // The border between the two parts of a piece moves by 7 each time, from 0 in the first, whose
  // leading part is empty, to 3,493 in the last. Both parts have to arrive as one PDV.
  for (size_t at = 0, split = 0; at < data.size(); at += 16'000, split += 7) {
    const Bytes piece = asBytes(data).subspan(at, 16'000);
    pdvs.push_back({{1, false, false}, piece.first(split), piece.subspan(split)});
    expected += pdata(pdv(1, 0, data.substr(at, 16'000)));
  }
  // A fragment without data: it carries nothing but the mark of the last one, control byte 2.
  pdvs.push_back({{1, false, true}});
  expected += pdata(pdv(1, 2, ""));

  ASSERT_OK(QX_Set_Int_Config_Value(WRITE_TIMEOUT, kPatience));
  // Reads in another thread, since the writer cannot finish before somebody empties the socket.
  auto received = std::async(std::launch::async, [&] { return peer.receive(expected.size()); });
  EXPECT_EQ(DUL_write_pdvs(handle(), pdvs), DulStatus::Ok);
  // EXPECT_EQ would print both strings, millions of bytes, on a difference.
  EXPECT_TRUE(received.get() == expected);

  // Now nobody reads.
  ASSERT_OK(QX_Set_Int_Config_Value(WRITE_TIMEOUT, 1));
  // How many writes still fit depends on the system's buffers, so it writes until one fails.
  DulStatus status = DulStatus::Ok;
  while (status == DulStatus::Ok) status = DUL_write_pdvs(handle(), pdvs);
  EXPECT_EQ(status, DulStatus::ProviderAborted);
  EXPECT_THAT(logLines(), HasLine("Timeout in TL_Write()"));
}

TEST_F(Pdvs, AreHandedOutInTurnAndATimeOutLosesNoByte) {
  // Control byte 3 marks a command and its last fragment, 0 data with more to come. Context 5 was
  // never proposed; this layer hands it out unchecked.
  const std::string two = pdata(pdv(1, 3, "ab") + pdv(5, 0, "cdef"));
  EXPECT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::ReadTimeout);
  EXPECT_FALSE(handle().isInsidePdu());
  // Six bytes are exactly the PDU header: the length is known, but no byte of the body is there.
  // The next read has to continue from here and not look for a header again.
  peer.send(two.substr(0, 6));
  EXPECT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::ReadTimeout);
  EXPECT_TRUE(handle().isInsidePdu());
  peer.send(two.substr(6) + releaseRequest());
  ASSERT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::PdataArrived);

  // The initializers run from left to right, so first really gets the earlier PDV.
  const ReceivedPdv first = handle().takePdv(), second = handle().takePdv();
  EXPECT_TRUE(first.isCommand && first.isLast && asText(first.data) == "ab");
  EXPECT_TRUE(!second.isCommand && !second.isLast && second.contextId == 5);
  EXPECT_EQ(asText(second.data), "cdef");
  EXPECT_FALSE(handle().hasPdv());

  ASSERT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::ReleaseRequested);
  peer.finishSending();
  DUL_release_response(handle());
  EXPECT_EQ(peer.receivePdu(), releaseAnswer());
  EXPECT_FALSE(handle().isOpen());
}

// Each PDU is read whole wherever the peer's segments end, and nothing beyond it: what is not read
// yet stays on the socket, which is what an application selects on (AssocInfo.socket).
TEST_F(Pdvs, AreReadOneByOneWhereverSegmentsEnd) {
  const std::string first = pdata(pdv(1, 3, "ab"));
  const std::string stream = first + pdata(pdv(3, 2, "cdef")) + releaseRequest();
  // The first PDU has 14 bytes: 6 of header, 4 of PDV length, 2 for context and control, and "ab".
  // The cuts thus fall at 17, within the header at 14 to 19, and at 23, three bytes into the body.
  const std::pair<size_t, const char*> cuts[] = {
      {stream.size(), "all in one"},
      {first.size() + 3, "inside the second header"},
      {first.size() + 9, "inside the second body"},
  };
  // The second part is sent separately, and a limit of 0 could give up before it arrives.
  ASSERT_OK(QX_Set_Int_Config_Value(INACTIVITY_TIMEOUT, kPatience));
  for (const auto& [cut, what] : cuts) {
    peer.send(stream.substr(0, cut));
    ASSERT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::PdataArrived) << what;
    EXPECT_EQ(asText(handle().takePdv().data), "ab") << what;
    // At least three bytes after the first PDU have been sent in each case. Had the read taken
    // them along, the socket would look empty to select.
    EXPECT_EQ(platform::waitFor(handle().transport->socket(), platform::Readiness::Readable, 0),
              platform::WaitResult::Ready)
        << what;
    if (cut < stream.size()) peer.send(stream.substr(cut));
    ASSERT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::PdataArrived) << what;
    const ReceivedPdv second = handle().takePdv();
    EXPECT_TRUE(second.contextId == 3 && asText(second.data) == "cdef") << what;
    EXPECT_FALSE(handle().hasPdv()) << what;
    ASSERT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::ReleaseRequested) << what;
    peer.finishSending();
    DUL_release_response(handle());
    EXPECT_EQ(peer.receivePdu(), releaseAnswer()) << what;
    establish();
  }
}

TEST_F(Pdvs, MalformedOrUnexpectedPdusCloseTheHandle) {
  // In turn: a byte left over after the PDV; a length of 1, too short for context and control; a
  // length that plus its own 4 bytes wraps to 3 in 32 bits, just what "xyz" has; a PDU length that
  // plus the 6 of the header wraps to 0; a body two bytes short; and a well-formed PDU that does
  // not belong in this state.
  const std::pair<std::string, const char*> cases[] = {
      {pdata(pdv(1, 3, "ab") + "x"), "PDV Lengths don't add up"},
      {pdata(be32(1) + "x" + pdv(1, 3, "")), "PDV Lengths don't add up"},
      {pdata(be32(0xFFFFFFFF) + "xyz"), "PDV Lengths don't add up"},
      {bytes({4, 0}) + be32(0xFFFFFFFA), "Called with too small buffer"},
      {pdata(pdv(1, 3, "abcd")).substr(0, 14), "Error on Read_PDU_Body call"},
      {releaseAnswer(), "Reason: 0x02"},
  };
  ASSERT_OK(QX_Set_Log_Destination(T9_MESSAGE, QX_LOG_TO_MEMORY));
  for (const auto& [sent, line] : cases) {
    // Several cases expect the same line, so one left by an earlier case would hide a missing one.
    clearLog();
    peer.send(sent);
    // Without the end of the stream the shortened body would be a time-out and not an error.
    peer.finishSending();
    EXPECT_EQ(DUL_read_pdvs(handle(), 0), DulStatus::ProviderAborted) << line;
    EXPECT_THAT(logLines(), HasLine(line));
    // The first case has a good PDV before the stray byte; it is not handed out either.
    EXPECT_FALSE(handle().isOpen() || handle().hasPdv());
    establish();
  }
}

TEST_F(Pdvs, AbortRequestEndsAnEndlessRead) {
  // Declared outside the lambda because a jthread joins when it is destroyed, which would
  // otherwise happen before runNetworkCall returns.
  std::jthread aborter;
  const QXStatus status = runNetworkCall(association, "test", [&](SesObj&) {
    // Works on a copy, since the abort gets a pointer to the id and association is still needed
    // for the lookup below.
    aborter = std::jthread([id = association]() mutable { EXPECT_OK(QX_Abort_Association(&id)); });
    EXPECT_EQ(DUL_read_pdvs(handle(), -1), DulStatus::AbortRequested);
    return QX_OK;
  });
  // The lambda answers QX_OK; runNetworkCall reports the abort in its place.
  EXPECT_EQ(status, QX_ERR_ASSOCIATION_ABORTED);
  EXPECT_EQ(peer.receivePdu(), pdus::abort());
  EXPECT_EQ(QXI_sessionPtr(association), nullptr);
}

TEST_F(Pdvs, MetaContextHasARecordForEachOfItsServices) {
  const char* const services[] = {"meta", nullptr};
  ASSERT_OK(QX_NewServiceFromName("meta", "DETACHED_PATIENT_MANAGEMENT_META", nullptr, 0, 1));
  ASSERT_OK(QX_NewProposedServiceList("list", services));
  peer = RawSocket::connectTo(port);
  peer.send(Associate{proposed(9, "1.2.840.10008.3.1.2.1.4")}.request());
  ASSERT_OK(QX_Wait_For_Association_On_Port("list", 0, server, port, &association));
  session = QXI_sessionPtr(association);
  // One proposed context, id 9, becomes three records; the second is the Detached Patient
  // Management class.
  ASSERT_EQ(session->contexts.size(), 3u);
  EXPECT_EQ(session->contexts[1].sopClassUid, "1.2.840.10008.3.1.2.1.1");

  char name[40];
  EXPECT_EQ(QX_Get_Meta_ServiceName(association, name, sizeof name),
            QX_ERR_PRIVATE_BLOCK_NOT_FOUND);
  // Puts in a received request for context 9 directly, without a message from the peer; before
  // that there was no name to answer.
  session->receivedRequests.push_back({1, session->contexts[1].service, 9});
  // The name has 32 characters and needs a 33rd for the closing null.
  EXPECT_EQ(QX_Get_Meta_ServiceName(association, name, 32), QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER);
  ASSERT_OK(QX_Get_Meta_ServiceName(association, name, 33));
  EXPECT_STREQ(name, "DETACHED_PATIENT_MANAGEMENT_META");
}

class LackOfMemory : public NetworkTest {
 protected:
  LackOfMemory() { setEnvironment("QX3_MALLOC", "1"); }
};

// Lets the first heap request fail, then the second and so on, until an attempt ends before its
// failure is due. By then every request made on the way has failed once.
TEST_F(LackOfMemory, AtAnyStepOfAcceptingLeavesNothingBehind) {
  const auto attempt = [&](uint32_t failing) {
    const RawSocket peer = RawSocket::connectTo(port);
    peer.send(Associate{proposed(1, kCtStorage), role(kCtStorage, 1, 0)}.request());
    peer.finishSending();
    int32_t id = -1;
    failHeapRequest(failing);
    // A failure may strike in either call, so neither result is checked; what exists afterwards
    // must still be abortable.
    if (QX_Wait_For_Association_On_Port("STORAGE_SERVICES", 0, server, port, &id) == QX_OK) {
      QX_Accept_Association(id);
      EXPECT_OK(QX_Abort_Association(&id));
    }
    // Turns the failing off before the clean-up, and tells from the answer whether the chosen
    // request was ever made.
    const bool wasReached = !failHeapRequest(0);
    // The connection is still waiting when the failure came before it was taken.
    if (QX_Wait_For_Association_On_Port("STORAGE_SERVICES", 0, server, port, &id) == QX_OK) {
      EXPECT_OK(QX_Abort_Association(&id));
    }
    return wasReached;
  };
  // A run without failure, so that what is created once and kept is not counted as a leak.
  attempt(0);
  QXlog(QX_LOG_ERROR, "The log file and the memory log exist from here on.");
  const size_t descriptors = openDescriptors();
  uint64_t before = 0, after = 0;
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &before));
  uint32_t failing = 1;
  while (attempt(failing)) ++failing;
  // Had no request failed, the loop would have ended at 1 and the comparisons below would prove
  // nothing.
  EXPECT_GT(failing, 10u);
  ASSERT_OK(QXI_Memory_Usage(nullptr, nullptr, &after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
}  // namespace quexon::test

// Negotiation with DCMTK.
#include "support/network_test.h"
#include "support/peer_process.h"

namespace quexon::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using DcmtkNegotiation = NetworkTest;

TEST_F(DcmtkNegotiation, StorescpAcceptsAndReleases) {
  port = unusedPort();
  // The two options set up later checks: --prefer-big makes storescp choose explicit big endian
  // where it is proposed, and -pdu is the maximum length that the association must report.
  const PeerProcess peer({"storescp", "-d", "--prefer-big", "-pdu", "8192", std::to_string(port)});
  ASSERT_TRUE(peer.listensOn(port));
  int32_t association = -1;
  ASSERT_OK(QX_Open_Association_With_Identity(client, &association, "ANY", &port, "localhost",
                                              "STORAGE_SERVICES", nullptr, nullptr,
                                              QX_IDENTITY_USERNAME, 0, "alice", 5, nullptr, 0));
  AssocInfo info;
  ASSERT_OK(QX_Get_Association_Info(association, &info));
  // storescp is expected to accept every context, so the count equals the number of services in
  // the list that was proposed.
  EXPECT_EQ(info.acceptedContexts, QXI_GetServiceNumbers("STORAGE_SERVICES")->count);
  EXPECT_EQ(info.remoteMaximumPduLength, 8192u);
  EXPECT_THAT(info.remoteImplementationVersion, HasSubstr("DCMTK"));
  ServiceInfo service;
  ASSERT_OK(QX_Get_First_Acceptable_Service(association, &service));
  EXPECT_EQ(service.transferSyntax, EXPLICIT_BIG_ENDIAN);
  EXPECT_OK(QX_Close_Association(&association));
  EXPECT_THAT(peer.output(), AllOf(ContainsRegex("Calling Application Name: +CLIENT"),
                                   HasSubstr("alice"), HasSubstr("Association Release")));
}

TEST_F(DcmtkNegotiation, StorescpRefuses) {
  port = unusedPort();
  const PeerProcess peer({"storescp", "--refuse", std::to_string(port)});
  ASSERT_TRUE(peer.listensOn(port));
  int32_t association = -1;
  EXPECT_EQ(open(&association, "STORAGE_SERVICES"), QX_ERR_NEGOTIATION_FAILED);
  EXPECT_THAT(logLines(), HasLine("Result code 1: Permanent Rejection"));
}

TEST_F(DcmtkNegotiation, EchoscuUnderstandsOurAnswers) {
  ASSERT_OK(QX_Set_Bool_Config_Value(ACCEPT_ANY_HOSTNAME, 0));
  auto acceptor = serve("VERIFICATION_SERVICES", [](int32_t id) {
    AssocInfo info;
    EXPECT_OK(QX_Get_Association_Info(id, &info));
    // The second echoscu below proposes this many contexts. Context IDs are the odd numbers from
    // 1, so the last of 128 is 2 * 128 - 1 = 255, which its output must show as accepted.
    EXPECT_EQ(info.acceptedContexts, 128u);
    EXPECT_STREQ(info.remoteTitle, "ECHOSCU");
    EXPECT_OK(QX_Accept_Association(id));
    EXPECT_OK(QX_Abort_Association(&id));
  });
  // This caller asks for a title other than SERVER and must be turned away. The handler's checks
  // fit the next caller, with its 128 contexts.
  PeerProcess misdirected({"echoscu", "-aec", "OTHER", kLoopback, std::to_string(port)});
  misdirected.wait();
  EXPECT_THAT(misdirected.output(), HasSubstr("Called AE Title Not Recognized"));

  // With -pts 3 each context carries three transfer syntaxes, so the acceptor has a choice to
  // make, and explicit little endian is the expected one.
  PeerProcess peer({"echoscu", "-d", "-aec", "SERVER", "-ppc", "128", "-pts", "3", kLoopback,
                    std::to_string(port)});
  // The output is examined after the program has ended, when its log is complete.
  peer.wait();
  EXPECT_THAT(peer.output(), AllOf(ContainsRegex("Context ID: +255 \\(Accepted\\)"),
                                   HasSubstr("Accepted Transfer Syntax: =LittleEndianExplicit"),
                                   HasSubstr("Association Accepted")));
}

}  // namespace
}  // namespace quexon::test

// DIMSE messages with DCMTK, as requestor and as acceptor.
#include "support/images.h"
#include "support/network_test.h"
#include "support/peer_process.h"
#include "support/programs.h"
#include "support/streams.h"

namespace quexon::test {
namespace {

using testing::HasSubstr;

// Adds service lists to the applications profile before a test opens or serves an association, and
// can run a storescp that stores files. Tests that need no stored file start a peer of their own.
class DcmtkDimse : public NetworkTest {
 protected:
  DcmtkDimse() {
    addToApplicationsProfile(kCtInOneSyntaxEach);
    // The number at the end of a key ties a syntax list to its service: SYNTAX_LIST_1 limits the
    // CT service to one list, while the echo service names none.
    addToApplicationsProfile(R"(
[CT_AND_ECHO]
SERVICES_SUPPORTED = 2
SERVICE_1 = STANDARD_CT
SYNTAX_LIST_1 = ONLY_IMPLICIT
SERVICE_2 = STANDARD_ECHO
)");
  }

  /// Starts storescp, which keeps what it receives in received/, and opens an association to it.
  QXStatus openToStorescp(int32_t* association, const char* serviceList) {
    // The port is set before open, which takes no port of its own.
    port = unusedPort();
    // storescp expects its output directory to exist when it starts.
    std::filesystem::create_directory("received");
    // Kept in the fixture, because a local process object would be destroyed on return, while the
    // caller still needs the peer for its association.
    storescp.emplace(
        std::vector<std::string>{"storescp", "+xa", "-od", "received", std::to_string(port)});
    // Answers a status instead of asserting, so that the caller's ASSERT_OK ends the test.
    if (!storescp->listensOn(port)) return QX_ERR_SYSTEM;
    return open(association, serviceList, "STORESCP");
  }

  std::optional<PeerProcess> storescp;
};

/// Pixel data whose bytes show a slip or a swap.
const Image kImage{.rows = 4, .columns = 6};

// A service list that offers one transfer syntax, and the two ways to name that syntax when
// checking the result.
struct StoreCase {
  const char* serviceList;
  const char* syntaxName;  ///< as dcmdump shows it
  QX_TRANSFER_SYNTAX syntax;
};

class DcmtkStore : public DcmtkDimse, public testing::WithParamInterface<StoreCase> {};

TEST_P(DcmtkStore, StorescpWritesWhatWasSent) {
  int32_t association = -1;
  ASSERT_OK(openToStorescp(&association, GetParam().serviceList));

  int32_t message = openCtImage(kImage, "1.2.826.0.1.3680043.9.7");
  // RLE changes the pixel data itself, so the message is converted before it is sent. For the
  // other syntaxes the same message goes out unconverted, and the association's syntax decides how
  // it is encoded.
  int32_t sent = GetParam().syntax == RLE ? converted(message, RLE) : message;
  ASSERT_OK(QX_Send_Request_Message(association, sent));
  const int32_t response = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  EXPECT_OK(QX_Close_Association(&association));

  // storescp names a file after the modality and the SOP instance UID, so this has to match the
  // UID given to openCtImage.
  const std::string file = "received/CT.1.2.826.0.1.3680043.9.7";
  // dcmconv runs only if dcmdrle fails. Either way plain.dcm holds uncompressed pixel data, which
  // can be compared with the image that was sent.
  runProgram("dcmdrle " + file + " plain.dcm || dcmconv " + file + " plain.dcm");
  // The first dcmdump shows the syntax and name in the file as received. The second writes the
  // pixel data of the plain copy to plain.dcm.0.raw, which is read below.
  const std::string output = runProgram("dcmdump -s +P 0002,0010 +P 0010,0010 +W . " + file +
                                        " && dcmdump +W . plain.dcm");
  EXPECT_THAT(output, AllOf(HasSubstr(std::string("(0002,0010) UI ") + GetParam().syntaxName),
                            HasSubstr("Doe^Jane")));
  EXPECT_EQ(readFile("plain.dcm.0.raw"), kImage.pixels());
}

INSTANTIATE_TEST_SUITE_P(
    Syntaxes, DcmtkStore,
    testing::Values(StoreCase{"CT_IMPLICIT", "=LittleEndianImplicit", IMPLICIT_LITTLE_ENDIAN},
                    StoreCase{"CT_EXPLICIT", "=LittleEndianExplicit", EXPLICIT_LITTLE_ENDIAN},
                    StoreCase{"CT_BIG", "=BigEndianExplicit", EXPLICIT_BIG_ENDIAN},
                    StoreCase{"CT_DEFLATED", "=DeflatedLittleEndianExplicit",
                              DEFLATED_EXPLICIT_LITTLE_ENDIAN},
                    StoreCase{"CT_RLE", "=RLELossless", RLE}));

TEST_F(DcmtkDimse, StorescpAnswersEcho) {
  port = unusedPort();
  const PeerProcess peer({"storescp", std::to_string(port)});
  ASSERT_TRUE(peer.listensOn(port));
  int32_t association = -1;
  ASSERT_OK(open(&association, "CT_AND_ECHO", "STORESCP"));
  int32_t echo = -1;
  ASSERT_OK(QX_Open_Message(&echo, "STANDARD_ECHO", C_ECHO_RQ));
  ASSERT_OK(QX_Send_Request_Message(association, echo));
  const int32_t response = readMessageOf(association, C_ECHO_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  // Ties the response to this request: a success status alone could belong to another message.
  EXPECT_EQ(textOf(response, QX_ATT_MESSAGE_ID_BEING_RESPONDED_TO),
            textOf(echo, QX_ATT_MESSAGE_ID));
  EXPECT_OK(QX_Close_Association(&association));
}

TEST_F(DcmtkDimse, EchoscuIsAnswered) {
  auto acceptor = serve("VERIFICATION_SERVICES", [](int32_t association) {
    // A failing ASSERT_OK returns from the handler alone, not from the test, so the test also
    // checks the exit code of echoscu.
    ASSERT_OK(QX_Accept_Association(association));
    answerThenExpectClosed(association, "STANDARD_ECHO", C_ECHO_RQ, C_ECHO_RSP);
  });
  PeerProcess peer({"echoscu", "-aec", "SERVER", kLoopback, std::to_string(port)});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  acceptor.get();
}

TEST_F(DcmtkDimse, StorescuWithIdentityIsStored) {
  // Two rows of two 8-bit samples make the 4 bytes of pixel data. The high bit is 7, one less than
  // the 8 bits stored.
  writeFile("image.dump",
            "(0008,0016) UI =CTImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.9.8]\n"
            "(0010,0010) PN [Doe^John]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
            "(0028,0010) US 2\n(0028,0011) US 2\n(0028,0100) US 8\n(0028,0101) US 8\n"
            "(0028,0102) US 7\n(0028,0103) US 0\n(7fe0,0010) OB 01\\02\\03\\04\n");
  runProgram("dump2dcm +te image.dump image.dcm");
  auto acceptor = serve("STORAGE_SERVICES", [](int32_t association) {
    AssocInfo info;
    EXPECT_OK(QX_Get_Association_Info(association, &info));
    // The type follows from echoing neither option alone: storescu is given both --user and
    // --password.
    EXPECT_EQ(info.identityType, QX_IDENTITY_USERNAME_AND_PASSCODE);
    ASSERT_OK(QX_Accept_Association(association));
    int32_t store = readMessageOf(association, C_STORE_RQ);
    EXPECT_EQ(textOf(store, QX_ATT_PATIENT_NAME), "Doe^John");
    // None of the four bytes is zero, which would end the literal early and shorten the
    // comparison.
    EXPECT_EQ(bytesOf(store, QX_ATT_PIXEL_DATA), "\x01\x02\x03\x04");
    // The response must go out before the wait for the close, since storescu releases the
    // association only after it has its answer.
    respond(association, "STANDARD_CT", C_STORE_RSP, 0);
    QX_Free_Message(&store);
    expectClosed(association);
  });
  PeerProcess peer({"storescu", "-aec", "SERVER", "--user", "alice", "--password", "secret",
                    kLoopback, std::to_string(port), "image.dcm"});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  acceptor.get();
}

TEST_F(DcmtkDimse, FindscuGetsMatches) {
  auto acceptor = serve("QUERY_RETRIEVE_SERVICES", [](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t find = readMessageOf(association, C_FIND_RQ);
    // The wildcard must arrive unchanged. The handler does no matching of its own and answers with
    // a fixed name.
    EXPECT_EQ(textOf(find, QX_ATT_PATIENT_NAME), "Doe*");
    // FF00H is the pending status and carries one match; the response with status 0 that follows
    // ends the query, and findscu waits for it.
    respond(association, "STUDY_ROOT_QR_FIND", C_FIND_RSP, 0xFF00, "Doe^Jane");
    respond(association, "STUDY_ROOT_QR_FIND", C_FIND_RSP, 0);
    QX_Free_Message(&find);
    expectClosed(association);
  });
  PeerProcess peer({"findscu", "-S", "-aec", "SERVER", "-k", "QueryRetrieveLevel=STUDY", "-k",
                    "PatientName=Doe*", kLoopback, std::to_string(port)});
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_THAT(peer.output(), HasSubstr("Doe^Jane"));
  acceptor.get();
}

}  // namespace
}  // namespace quexon::test

namespace quexon::test {
namespace {

// The three fields have to agree on one transfer syntax: the list that the acceptor supports, the
// option with which dump2dcm writes the file and the one with which storescu proposes it.
struct StreamCase {
  const char* serviceList;
  const char* fileOption;
  const char* proposal;
};

class DcmtkStreamed : public DcmtkDimse, public testing::WithParamInterface<StreamCase> {};

TEST_P(DcmtkStreamed, ReadToStreamGivesThePart10File) {
  writeFile("image.dump",
            "(0008,0016) UI =CTImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.9.9]\n"
            "(0010,0010) PN [Doe^John]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
            "(0028,0010) US 2\n(0028,0011) US 2\n(0028,0100) US 8\n(0028,0101) US 8\n"
            "(0028,0102) US 7\n(0028,0103) US 0\n(7fe0,0010) OB 01\\02\\03\\04\n");
  runProgram(std::string("dump2dcm ") + GetParam().fileOption + " image.dump image.dcm");
  // The handler fills this through a reference, so it is declared before the acceptor and read
  // only after acceptor.get().
  std::vector<std::string> runs;
  auto acceptor = serve(GetParam().serviceList, [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    storeIntoRuns(association, runs);
    expectClosed(association);
  });
  PeerProcess peer({"storescu", GetParam().proposal, "-aec", "SERVER", kLoopback,
                    std::to_string(port), "image.dcm"});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  acceptor.get();
  ASSERT_EQ(runs.size(), 2u);
  // Each run must end with the marker "<last>", which is no part of the file. Its 6 characters are
  // cut off before the runs are joined in order.
  for (std::string& run : runs) {
    ASSERT_TRUE(run.ends_with("<last>"));
    run.resize(run.size() - 6);
  }
  writeFile("streamed.dcm", runs[0] + runs[1]);
  const std::string output = runProgram("dcmdump +W . streamed.dcm");
  // ImplementationClassUID belongs to the file meta information, so finding it shows that the
  // stream held the header as well as the data set.
  EXPECT_THAT(output, AllOf(HasSubstr("Doe^John"), HasSubstr("ImplementationClassUID")));
  EXPECT_EQ(readFile("streamed.dcm.0.raw"), "\x01\x02\x03\x04");
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, DcmtkStreamed,
                         testing::Values(StreamCase{"CT_EXPLICIT", "+te", "-xe"},
                                         StreamCase{"CT_DEFLATED", "+td", "-xd"}));

struct StreamedSendCase {
  const char* serviceList;
  const char* writeFile;  ///< how DCMTK makes the file that is sent
  const char* syntaxName;
};

class DcmtkStreamedSend : public DcmtkDimse,
                          public testing::WithParamInterface<StreamedSendCase> {};

// DCMTK writes the file, the library sends it through the application's function, storescp stores
// what it received and dcmdump reads that.
TEST_P(DcmtkStreamedSend, StorescpStoresTheFileAsWritten) {
  writeFile("image.dump",
            "(0008,0016) UI =CTImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.9.10]\n"
            "(0008,0020) DA [20240229]\n(0010,0010) PN [Doe^John]\n(0028,0002) US 1\n"
            "(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 2\n(0028,0011) US 2\n"
            "(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
            "(7fe0,0010) OB 01\\02\\03\\04\n");
  runProgram(GetParam().writeFile);
  // With blocks of 14 bytes, values are bound to cross block ends: the SOP instance UID alone has
  // 24 bytes.
  FileSupply supply{.file = readFile("image.dcm"), .blockSize = 7 * 2};
  int32_t association = -1;
  ASSERT_OK(openToStorescp(&association, GetParam().serviceList));
  ASSERT_OK(QX_Send_Request(association, "image.dcm", &supply, FileSupply::give));
  // A count other than one, such as from a second pass over the file, fails the test.
  EXPECT_EQ(supply.restarts, 1);
  const int32_t response = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  EXPECT_OK(QX_Close_Association(&association));

  const std::string file = "received/CT.1.2.826.0.1.3680043.9.10";
  runProgram("dcmdrle " + file + " plain.dcm || dcmconv " + file + " plain.dcm");
  const std::string output = runProgram("dcmdump -s +P 0002,0010 +P 0008,0020 +P 0010,0010 " +
                                        file + " && dcmdump +W . plain.dcm");
  EXPECT_THAT(output, AllOf(HasSubstr(std::string("(0002,0010) UI ") + GetParam().syntaxName),
                            HasSubstr("20240229"), HasSubstr("Doe^John")));
  // dcmdump begins its warnings with "W: ", so a file that it reads but complains about in this
  // output fails too.
  EXPECT_THAT(output, Not(HasSubstr("W: ")));
  EXPECT_EQ(readFile("plain.dcm.0.raw"), "\x01\x02\x03\x04");
}

// The RLE case takes two steps, as the dump is first written uncompressed and then compressed by
// dcmcrle. Its plain.dcm is replaced later by the decoded copy of what storescp received, and that
// copy is the one compared.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, DcmtkStreamedSend,
    testing::Values(
        StreamedSendCase{"CT_IMPLICIT", "dump2dcm +ti image.dump image.dcm",
                         "=LittleEndianImplicit"},
        StreamedSendCase{"CT_EXPLICIT", "dump2dcm +te image.dump image.dcm",
                         "=LittleEndianExplicit"},
        StreamedSendCase{"CT_BIG", "dump2dcm +tb image.dump image.dcm", "=BigEndianExplicit"},
        StreamedSendCase{"CT_DEFLATED", "dump2dcm +td image.dump image.dcm",
                         "=DeflatedLittleEndianExplicit"},
        StreamedSendCase{"CT_RLE",
                         "dump2dcm +te image.dump plain.dcm && dcmcrle plain.dcm image.dcm",
                         "=RLELossless"}));

}  // namespace
}  // namespace quexon::test

// Query and retrieve against DCMTK's dcmqrscp, as requestor. The library fills its database with
// C-STORE, then finds, moves to an acceptor of its own, and gets on the same association.
#include <map>
#include <optional>

#include "support/images.h"
#include "support/network_test.h"
#include "support/peer_process.h"
#include "support/programs.h"
#include "support/values.h"

namespace quexon::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr char kArchive[] = "QRSCP";
constexpr uint16_t kPending = 0xFF00;
constexpr uint16_t kPendingWithWarnings = 0xFF01;

constexpr char kFirstStudy[] = "1.2.826.0.1.3680043.9.20";
constexpr char kSecondStudy[] = "1.2.826.0.1.3680043.9.21";

struct StoredImage {
  const char* study;
  const char* instance;
  const char* patient;
  char mark;  ///< changes the pixels, so that no image passes for another
};

const StoredImage kStored[] = {
    {kFirstStudy, "1.2.826.0.1.3680043.9.20.1.1", "Doe^Jane", '\x11'},
    {kFirstStudy, "1.2.826.0.1.3680043.9.20.1.2", "Doe^Jane", '\x22'},
    {kSecondStudy, "1.2.826.0.1.3680043.9.21.1.1", "Doe^John", '\x33'},
};

const Image kImage{.rows = 4, .columns = 6};

std::string pixelsOf(const StoredImage& image) {
  std::string pixels = kImage.pixels();
  for (char& byte : pixels) byte ^= image.mark;
  return pixels;
}

/// What the test compares of an image, by its SOP Instance UID.
using Images = std::map<std::string, std::string>;

std::string summaryOf(int32_t message) {
  return textOf(message, QX_ATT_PATIENT_NAME) + " " + textOf(message, QX_ATT_STUDY_INSTANCE_UID) +
         " " + bytesOf(message, QX_ATT_PIXEL_DATA);
}

Images imagesOfStudy(const char* study) {
  Images images;
  for (const StoredImage& image : kStored) {
    if (image.study != study) continue;
    images[image.instance] = std::string(image.patient) + " " + image.study + " " + pixelsOf(image);
  }
  return images;
}

/// DCMTK pads UIDs with a space, where the standard asks for a NUL.
std::string trimmed(std::string text) {
  while (text.ends_with(' ')) text.pop_back();
  return text;
}

uint16_t statusOf(int32_t message) {
  int32_t status = -1;
  EXPECT_OK(QX_Get_Value_To_Int(message, QX_ATT_STATUS, &status));
  return static_cast<uint16_t>(status);
}

bool isPending(uint16_t status) { return status == kPending || status == kPendingWithWarnings; }

/// The final response of a retrieve.
struct Outcome {
  uint16_t status = 0;
  std::string completed;
};

/// Reads messages, keeps the image of each C-STORE-RQ and answers it, until the final response of
/// the kind given, or until the peer releases the association when there is none.
std::optional<Outcome> receive(int32_t association, Images& images,
                               std::optional<uint16_t> finalResponse) {
  for (;;) {
    int32_t message = -1;
    char* service = nullptr;
    uint16_t command = 0;
    const QXStatus read = QX_Read_Message(association, kPatience, &message, &service, &command);
    if (read == QX_ERR_ASSOCIATION_CLOSED && !finalResponse) return std::nullopt;
    EXPECT_OK(read);
    if (read != QX_OK) return Outcome{};
    std::optional<Outcome> outcome;
    if (command == C_STORE_RQ) {
      images[textOf(message, QX_ATT_SOP_INSTANCE_UID)] = summaryOf(message);
      int32_t response = -1;
      EXPECT_OK(QX_Open_Message(&response, service, C_STORE_RSP));
      EXPECT_OK(QX_Send_Response_Message(association, 0, response));
      QX_Free_Message(&response);
    } else {
      EXPECT_EQ(command, finalResponse.value_or(0));
      if (!isPending(statusOf(message))) {
        outcome = {statusOf(message), textOf(message, QX_ATT_NUMBER_OF_COMPLETED_SUBOPERATIONS)};
      }
    }
    QX_Free_Message(&message);
    if (outcome) return outcome;
  }
}

/// Sends a C-MOVE-RQ or C-GET-RQ of the first study, and expects its final response to report both
/// images done. The images that come on this association are kept.
void expectFirstStudyRetrieved(int32_t association, int32_t request, uint16_t finalResponse,
                               Images& images) {
  ASSERT_OK(QX_Send_Request_Message(association, request));
  const std::optional<Outcome> outcome = receive(association, images, finalResponse);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, 0);
  EXPECT_EQ(outcome->completed, "2");
}

class DcmtkQueryRetrieve : public NetworkTest {
 protected:
  DcmtkQueryRetrieve() {
    addToApplicationsProfile(R"(
[CT_ONLY]
SERVICES_SUPPORTED = 1
SERVICE_1 = STANDARD_CT
[FIND_AND_MOVE]
SERVICES_SUPPORTED = 2
SERVICE_1 = STUDY_ROOT_QR_FIND
SERVICE_2 = STUDY_ROOT_QR_MOVE
[GET_CT]
SERVICES_SUPPORTED = 2
SERVICE_1 = STUDY_ROOT_QR_GET
SERVICE_2 = STANDARD_CT
ROLE_2 = SCP
)");
  }

  /// Starts dcmqrscp on a database in the working directory, which knows our acceptor as SERVER,
  /// and stores the images into it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NetworkTest::SetUp());
    archivePort = unusedPort();
    storePort = unusedPort();
    std::filesystem::create_directory("database");
    writeFile("dcmqrscp.cfg", "NetworkTCPPort = " + std::to_string(archivePort) +
                                  "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
                                  "HostTable BEGIN\nours = (SERVER, 127.0.0.1, " +
                                  std::to_string(port) + ")\nstore = (STORESCP, 127.0.0.1, " +
                                  std::to_string(storePort) +
                                  ")\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
                                  "AETable BEGIN\n" +
                                  std::string(kArchive) + " " + (workDir() / "database").string() +
                                  " RW (10, 1024mb) ANY\nAETable END\n");
    // Each association is served by a child process, which ends with its association.
    archive.emplace(std::vector<std::string>{"dcmqrscp", "-c", "dcmqrscp.cfg"});
    ASSERT_TRUE(archive->listensOn(archivePort)) << archive->output();
    ASSERT_NO_FATAL_FAILURE(storeImages());
  }

  QXStatus openArchive(int32_t* association, const char* serviceList) {
    return QX_Open_Association(client, association, kArchive, &archivePort, kLoopback, serviceList);
  }

  void storeImages() {
    int32_t association = -1;
    ASSERT_OK(openArchive(&association, "CT_ONLY"));
    for (const StoredImage& image : kStored) {
      int32_t message = -1;
      ASSERT_OK(QX_Open_Message(&message, "STANDARD_CT", C_STORE_RQ));
      QX_Delete_Attribute(message, QX_ATT_PIXEL_DATA);
      describeImage(message, kImage);
      const std::string series = std::string(image.study) + ".1";
      const std::string pixels = pixelsOf(image);
      for (const auto& [tag, text] : std::initializer_list<std::pair<uint32_t, const char*>>{
               {QX_ATT_SOP_CLASS_UID, kCtClass},
               {QX_ATT_SOP_INSTANCE_UID, image.instance},
               {QX_ATT_AFFECTED_SOP_INSTANCE_UID, image.instance},
               {QX_ATT_PATIENT_NAME, image.patient},
               {QX_ATT_PATIENT_ID, image.patient},
               {QX_ATT_STUDY_INSTANCE_UID, image.study},
               {QX_ATT_SERIES_INSTANCE_UID, series.c_str()},
               {QX_ATT_MODALITY, "CT"}}) {
        ASSERT_OK(QX_Set_Value_From_String(message, tag, text));
      }
      ASSERT_OK(QX_Set_Value_From_Buffer(message, QX_ATT_PIXEL_DATA, pixels.data(),
                                         static_cast<uint32_t>(pixels.size())));
      ASSERT_OK(QX_Send_Request_Message(association, message));
      QX_Free_Message(&message);
      int32_t response = -1;
      char* service = nullptr;
      uint16_t command = 0;
      ASSERT_OK(QX_Read_Message(association, kPatience, &response, &service, &command));
      EXPECT_EQ(command, C_STORE_RSP);
      EXPECT_EQ(statusOf(response), 0);
      QX_Free_Message(&response);
    }
    EXPECT_OK(QX_Close_Association(&association));
  }

  /// A study-level request of the service for one study, or for all of the patient name.
  static int32_t studyRequest(const char* service, uint16_t command, const char* study) {
    int32_t request = -1;
    EXPECT_OK(QX_Open_Message(&request, service, command));
    EXPECT_OK(QX_Set_Value_From_String(request, QX_ATT_QUERY_RETRIEVE_LEVEL, "STUDY"));
    if (study) {
      EXPECT_OK(QX_Set_Value_From_String(request, QX_ATT_STUDY_INSTANCE_UID, study));
    } else {
      EXPECT_OK(QX_Set_Value_From_String(request, QX_ATT_PATIENT_NAME, "Doe*"));
      EXPECT_OK(QX_Set_Value_To_NULL(request, QX_ATT_STUDY_INSTANCE_UID));
    }
    return request;
  }

  int32_t archivePort = 0;
  int32_t storePort = 0;  ///< of a storescp that a C-MOVE may name as STORESCP
  std::optional<PeerProcess> archive;
};

TEST_F(DcmtkQueryRetrieve, FindGivesEachMatchingStudyAndThenTheFinalResponse) {
  int32_t association = -1;
  ASSERT_OK(openArchive(&association, "FIND_AND_MOVE"));
  int32_t find = studyRequest("STUDY_ROOT_QR_FIND", C_FIND_RQ, nullptr);
  ASSERT_OK(QX_Send_Request_Message(association, find));
  QX_Free_Message(&find);
  std::vector<std::string> matches;
  for (;;) {
    int32_t response = readMessageOf(association, C_FIND_RSP);
    ASSERT_GE(response, 0);
    const uint16_t status = statusOf(response);
    if (isPending(status)) {
      matches.push_back(trimmed(textOf(response, QX_ATT_STUDY_INSTANCE_UID)) + " " +
                        textOf(response, QX_ATT_PATIENT_NAME));
    }
    QX_Free_Message(&response);
    if (!isPending(status)) {
      EXPECT_EQ(status, 0);
      break;
    }
  }
  std::sort(matches.begin(), matches.end());
  EXPECT_THAT(matches, ElementsAre(std::string(kFirstStudy) + " Doe^Jane",
                                   std::string(kSecondStudy) + " Doe^John"));
  EXPECT_OK(QX_Close_Association(&association));
}

TEST_F(DcmtkQueryRetrieve, MoveSendsTheStudyToOurAcceptorOnASecondAssociation) {
  Images moved;
  auto acceptor = serve("CT_ONLY", [&](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    EXPECT_EQ(receive(association, moved, std::nullopt), std::nullopt);
  });
  int32_t association = -1;
  ASSERT_OK(openArchive(&association, "FIND_AND_MOVE"));
  int32_t move = studyRequest("STUDY_ROOT_QR_MOVE", C_MOVE_RQ, kFirstStudy);
  ASSERT_OK(QX_Set_Value_From_String(move, QX_ATT_MOVE_DESTINATION, "SERVER"));
  Images none;
  expectFirstStudyRetrieved(association, move, C_MOVE_RSP, none);
  QX_Free_Message(&move);
  EXPECT_OK(QX_Close_Association(&association));
  acceptor.get();
  EXPECT_EQ(moved, imagesOfStudy(kFirstStudy));
}

TEST_F(DcmtkQueryRetrieve, GetBringsTheStudyBackOnTheSameAssociation) {
  int32_t association = -1;
  ASSERT_OK(openArchive(&association, "GET_CT"));
  // The archive took the role that we offered: it sends the images, we store them.
  std::vector<std::string> roles;
  ServiceInfo info;
  QXStatus status = QX_Get_First_Acceptable_Service(association, &info);
  for (; status == QX_OK; status = QX_Get_Next_Acceptable_Service(association, &info)) {
    roles.push_back(std::string(info.serviceName) + " " + std::to_string(info.role));
  }
  EXPECT_THAT(roles, ElementsAre("STUDY_ROOT_QR_GET 0", "STANDARD_CT 1"));
  int32_t get = studyRequest("STUDY_ROOT_QR_GET", C_GET_RQ, kFirstStudy);
  Images got;
  expectFirstStudyRetrieved(association, get, C_GET_RSP, got);
  QX_Free_Message(&get);
  EXPECT_OK(QX_Close_Association(&association));
  EXPECT_EQ(got, imagesOfStudy(kFirstStudy));
}

// The requestors of the guide, run as a user runs them: a find, a find cancelled after its first
// match, a move to DCMTK's storescp and a get.
TEST_F(DcmtkQueryRetrieve, TheGuidesRequestorsFindCancelMoveAndGet) {
  setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());
  const std::string guide = std::string(GUIDE_QUERIES) + " 127.0.0.1 " +
                            std::to_string(archivePort) + " " + kArchive + " ";
  const auto countOf = [](const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) ++count;
    return count;
  };
  const std::string found = runProgram(guide + "find 'Doe*'");
  EXPECT_THAT(found, HasSubstr(std::string("match ") + kFirstStudy));
  EXPECT_THAT(found, HasSubstr(std::string("match ") + kSecondStudy));
  EXPECT_EQ(countOf(found, "match "), 2u) << found;
  EXPECT_THAT(found, testing::EndsWith("final 0x0000\n"));

  // The archive may have sent the second match before the cancel came; it then ends at once.
  const std::string cancelled = runProgram(guide + "find 'Doe*' 1");
  EXPECT_THAT(cancelled, testing::AnyOf(testing::EndsWith("final 0xFE00\n"),
                                        testing::EndsWith("final 0x0000\n")))
      << cancelled;

  std::filesystem::create_directory("moved");
  const PeerProcess storescp(
      {"storescp", "-aet", "STORESCP", "-od", "moved", std::to_string(storePort)});
  ASSERT_TRUE(storescp.listensOn(storePort));
  EXPECT_THAT(runProgram(guide + "move " + kFirstStudy + " STORESCP"),
              testing::EndsWith("final 0x0000 completed 2 failed 0\n"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("moved"),
                          std::filesystem::directory_iterator()),
            2);

  const std::string got = runProgram(guide + "get " + kFirstStudy);
  EXPECT_EQ(countOf(got, "stored 1.2.826.0.1.3680043.9.20.1."), 2u) << got;
  EXPECT_THAT(got, testing::EndsWith("final 0x0000 completed 2 failed 0\n"));
}

}  // namespace
}  // namespace quexon::test

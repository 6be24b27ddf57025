// The library against Orthanc, an archive, on loopback: send stores into it and its REST interface
// gives back what it kept, it stores into receive, C-ECHO goes both ways, and the guide's
// requestors find, move and get what it holds. Orthanc runs as a black box on a configuration that
// each test writes into its own folder.
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "support/network_test.h"
#include "support/peer_process.h"
#include "support/programs.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

/// Orthanc's title, and the title of receive, which Orthanc knows as the modality "receive".
constexpr char kArchive[] = "ORTHANC";
constexpr char kReceiver[] = "QUEXON";

/// Debian puts Orthanc's program in /usr/sbin, which a user's PATH may lack.
std::optional<fs::path> orthancProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(std::string(path ? path : "") + ":/usr/sbin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path program = fs::path(folder) / "Orthanc";
    if (!folder.empty() && fs::exists(program)) return program;
  }
  return std::nullopt;
}

std::string quoted(const std::string& text) { return '"' + text + '"'; }

std::string sample(const char* name) { return (kSamples / name).string(); }

/// The transfer syntax UID of a file, as DCMTK reads it.
std::string syntaxOf(const std::string& file) {
  return runProgram("dcmdump -q -Un +P TransferSyntaxUID '" + file + "'");
}

/// Fails the test unless pydicom finds the same attributes and pixel data in both files.
void expectSame(const std::string& original, const std::string& copy) {
  runProgram(script("example_images.py") + " same '" + original + "' '" + copy + "'");
}

/// Orthanc on free ports, with its storage, index and log in the folder "orthanc", and receive
/// storing into "received". Orthanc serves only the titles that it knows, and only from
/// 127.0.0.1; its HTTP server refuses every other address. Both end with the test, and the folder
/// with them.
class OrthancArchive : public NetworkTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NetworkTest::SetUp());
    const std::optional<fs::path> program = orthancProgram();
    if (!program) GTEST_SKIP() << "Orthanc is not installed";
    if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
    setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());

    receivePort = unusedPort();
    fs::create_directory("received");
    receiver.emplace(std::vector<std::string>{tool("receive"), kReceiver,
                                              std::to_string(receivePort), "received",
                                              "COMPRESSED_STORAGE_SERVICES"});
    ASSERT_TRUE(receiver->listensOn(receivePort)) << receiver->output();

    dicomPort = unusedPort();
    const int32_t httpPort = unusedPort();
    url = "http://127.0.0.1:" + std::to_string(httpPort);
    const fs::path folder = workDir() / "orthanc";
    fs::create_directories(folder / "storage");
    fs::create_directories(folder / "index");
    writeConfiguration(folder, httpPort);
    orthanc.emplace(std::vector<std::string>{program->string(), "--verbose",
                                             "--logfile=" + (folder / "orthanc.log").string(),
                                             (folder / "orthanc.json").string()});
    ASSERT_TRUE(orthanc->listensOn(httpPort)) << orthancLog();
    ASSERT_TRUE(orthanc->listensOn(dicomPort)) << orthancLog();
    ASSERT_THAT(rest("wait"), HasSubstr("\"DicomAet\": \"ORTHANC\"")) << orthancLog();
  }

  void writeConfiguration(const fs::path& folder, int32_t httpPort) const {
    // Orthanc wants a port for each title; only receive's is ever called.
    const auto modality = [&](const char* title) {
      return "[" + quoted(title) + ", \"127.0.0.1\", " + std::to_string(receivePort) + "]";
    };
    const std::pair<const char*, std::string> settings[] = {
        {"Name", quoted("quexon-test")},
        {"StorageDirectory", quoted((folder / "storage").string())},
        {"IndexDirectory", quoted((folder / "index").string())},
        {"HttpPort", std::to_string(httpPort)},
        {"DicomPort", std::to_string(dicomPort)},
        {"DicomAet", quoted(kArchive)},
        // Only loopback is served, so no credentials are needed.
        {"RemoteAccessAllowed", "false"},
        {"AuthenticationEnabled", "false"},
        // Nothing of the system's installation, and nothing kept for a next run.
        {"Plugins", "[]"},
        {"SaveJobs", "false"},
        {"OrthancExplorerEnabled", "false"},
        {"WebDavEnabled", "false"},
        // A test stores variants of one instance one after another.
        {"OverwriteInstances", "true"},
        // Only the titles below are served, and only from their host.
        {"DicomAlwaysAllowEcho", "false"},
        {"DicomAlwaysAllowStore", "false"},
        {"DicomCheckModalityHost", "true"},
        {"DicomModalities",
         "{\"receive\": " + modality(kReceiver) + ", \"send\": " + modality("SEND") +
             ", \"guide\": " + modality("GUIDE") + ", \"client\": " + modality("CLIENT") + "}"},
    };
    std::ofstream out(folder / "orthanc.json");
    const char* separator = "{\n";
    for (const auto& [key, value] : settings) {
      out << std::exchange(separator, ",\n") << "  " << quoted(key) << ": " << value;
    }
    out << "\n}\n";
  }

  std::string orthancLog() const { return readFile(workDir() / "orthanc/orthanc.log"); }

  /// Runs a command of orthanc_rest.py and gives what it printed.
  std::string rest(const std::string& arguments) const {
    return runProgram(script("orthanc_rest.py") + " " + url + " " + arguments);
  }

  /// Runs send with the file; a failure fails the test too.
  bool sent(const std::string& file) const {
    const std::string command = tool("send") + " 127.0.0.1 " + std::to_string(dicomPort) + " " +
                                kArchive + " '" + file + "' >sent.out 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << readFile("sent.out");
    return status == 0;
  }

  /// The one file that receive has stored since the last call.
  static fs::path takeReceived() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("received")) files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    const fs::path taken = "taken.dcm";
    fs::rename(files.front(), taken);
    return taken;
  }

  std::optional<PeerProcess> receiver;
  std::optional<PeerProcess> orthanc;
  int32_t receivePort = 0;
  int32_t dicomPort = 0;
  std::string url;
};

/// A sample file and the transfer syntax that it is in.
struct SampleCase {
  const char* file;
  const char* syntax;
};

// send proposes each file in its own syntax, and Orthanc keeps it as it came.
TEST_F(OrthancArchive, KeepsWhatSendStores) {
  const SampleCase cases[] = {
      {"CT_small.dcm", "1.2.840.10008.1.2.1"},
      {"MR_small_implicit.dcm", "1.2.840.10008.1.2"},
      {"MR_small_bigendian.dcm", "1.2.840.10008.1.2.2"},
      {"image_dfl.dcm", "1.2.840.10008.1.2.1.99"},
      {"MR_small_RLE.dcm", "1.2.840.10008.1.2.5"},
      {"SC_rgb_jpeg_dcmtk.dcm", "1.2.840.10008.1.2.4.50"},
      {"SC_rgb_jpeg_gdcm.dcm", "1.2.840.10008.1.2.4.70"},
      {"MR_small_jpeg_ls_lossless.dcm", "1.2.840.10008.1.2.4.80"},
      {"MR_small_jp2klossless.dcm", "1.2.840.10008.1.2.4.90"},
      {"waveform_ecg.dcm", "1.2.840.10008.1.2.1"},  // of many PDUs
      // Its meta information names another SOP Instance UID than its data set, whose UID the
      // request must carry.
      {"rtplan.dcm", "1.2.840.10008.1.2"},
  };
  for (const auto& [file, syntax] : cases) {
    SCOPED_TRACE(file);
    if (!sent(sample(file))) continue;
    rest("copy '" + sample(file) + "' kept.dcm");
    EXPECT_THAT(syntaxOf("kept.dcm"), HasSubstr(std::string("[") + syntax + "]"));
    expectSame(sample(file), "kept.dcm");
  }
}

// receive keeps each image in the syntax in which Orthanc sends it, which is the one that Orthanc
// stored it in.
TEST_F(OrthancArchive, StoresIntoReceive) {
  const SampleCase cases[] = {
      {"CT_small.dcm", "1.2.840.10008.1.2.1"},
      {"MR_small_bigendian.dcm", "1.2.840.10008.1.2.2"},
      {"MR_small_RLE.dcm", "1.2.840.10008.1.2.5"},
      {"SC_rgb_jpeg_dcmtk.dcm", "1.2.840.10008.1.2.4.50"},
      {"MR_small_jp2klossless.dcm", "1.2.840.10008.1.2.4.90"},
  };
  for (const auto& [file, syntax] : cases) {
    SCOPED_TRACE(file);
    rest("upload '" + sample(file) + "'");
    rest("store receive '" + sample(file) + "'");
    const fs::path received = takeReceived();
    rest("copy '" + sample(file) + "' kept.dcm");
    EXPECT_THAT(syntaxOf(received.string()), HasSubstr(std::string("[") + syntax + "]"));
    expectSame("kept.dcm", received.string());
  }
}

TEST_F(OrthancArchive, EchoGoesBothWays) {
  int32_t association = -1;
  ASSERT_OK(QX_Open_Association(client, &association, kArchive, &dicomPort, kLoopback,
                                "VERIFICATION_SERVICES"));
  int32_t echo = -1;
  ASSERT_OK(QX_Open_Message(&echo, "STANDARD_ECHO", C_ECHO_RQ));
  ASSERT_OK(QX_Send_Request_Message(association, echo));
  int32_t response = readMessageOf(association, C_ECHO_RSP);
  int32_t status = -1;
  EXPECT_OK(QX_Get_Value_To_Int(response, QX_ATT_STATUS, &status));
  EXPECT_EQ(status, 0);
  QX_Free_Message(&response);
  QX_Free_Message(&echo);
  EXPECT_OK(QX_Close_Association(&association));

  // Orthanc answers an HTTP error unless receive answered the echo with success.
  rest("echo receive");
}

// Orthanc finds the studies of the patients by name at study level, moves one to receive on an
// association of its own, and sends it back on the requestor's association for a C-GET.
TEST_F(OrthancArchive, AnswersTheGuidesRequestors) {
  for (const char* file : {"CT_small.dcm", "MR_small.dcm"}) rest("upload '" + sample(file) + "'");
  const std::string ctStudy = "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322";
  const std::string guide =
      std::string(GUIDE_QUERIES) + " 127.0.0.1 " + std::to_string(dicomPort) + " " + kArchive + " ";

  const std::string found = runProgram(guide + "find 'CompressedSamples*'");
  EXPECT_THAT(found, HasSubstr("match " + ctStudy + " CompressedSamples^CT1\n"));
  EXPECT_THAT(
      found, HasSubstr("match 1.3.6.1.4.1.5962.1.2.4.20040826185059.5457 CompressedSamples^MR1\n"));
  EXPECT_THAT(found, testing::EndsWith("final 0x0000\n"));
  EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 3) << found;

  EXPECT_THAT(runProgram(guide + "move " + ctStudy + " " + kReceiver),
              testing::EndsWith("final 0x0000 completed 1 failed 0\n"));
  const fs::path moved = takeReceived();
  rest("copy '" + sample("CT_small.dcm") + "' kept.dcm");
  expectSame("kept.dcm", moved.string());

  EXPECT_EQ(runProgram(guide + "get " + ctStudy),
            "stored 1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322\n"
            "final 0x0000 completed 1 failed 0\n");
}

// A C-GET with the shipped GET_SERVICES brings back studies of other classes than CT and MR too:
// an ultrasound image, a structured report and an RT plan.
TEST_F(OrthancArchive, GivesStudiesOfTheCommonClassesToAGet) {
  fs::copy_file(sample("MR_small.dcm"), "us.dcm");
  runProgram(
      "dcmodify -nb -m SOPClassUID=1.2.840.10008.5.1.4.1.1.6.1 -m StudyInstanceUID=1.2.3.6 "
      "us.dcm");
  const std::pair<std::string, std::string> studies[] = {
      {"us.dcm", "1.2.3.6"},
      {sample("test-SR.dcm"), "1.2.276.0.7230010.3.1.4.2139363186.7819.982086466.2"},
      {sample("rtplan.dcm"), "1.22.333.4.555555.6.7777777777777777777777777777"},
  };
  const std::string guide =
      std::string(GUIDE_QUERIES) + " 127.0.0.1 " + std::to_string(dicomPort) + " " + kArchive + " ";
  for (const auto& [file, study] : studies) {
    rest("upload '" + file + "'");
    EXPECT_THAT(runProgram(guide + "get " + study),
                testing::EndsWith("final 0x0000 completed 1 failed 0\n"))
        << file;
  }
}

}  // namespace
}  // namespace quexon::test

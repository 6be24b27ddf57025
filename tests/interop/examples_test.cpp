// The examples as a first user runs them: against DCMTK's tools, with the shipped profiles.
#include <sys/wait.h>

#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <thread>

#include "support/network_test.h"
#include "support/pdus.h"
#include "support/peer_process.h"
#include "support/programs.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

struct Ran {
  int exitStatus;
  std::string output;
};

/// Runs a shell command and gives its exit status and all that it printed.
Ran run(const std::string& command) {
  const int status = std::system(("(" + command + ") >ran.out 2>&1").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("ran.out")};
}

/// The examples start on the shipped start-up file, with their log in tools.log.
class ExampleTools : public LibraryFixture {
 protected:
  ExampleTools() {
    const fs::path startup = configDir() / "tools.ini";
    fs::copy_file(shippedDir() / "halvo.ini", startup);
    std::ofstream(startup, std::ios::app)
        << "\n[Quexon3]\nLOG_FILE = " << (workDir() / "tools.log").string() << "\n";
    setEnvironment("HALVO_INI", startup.string().c_str());
  }

  /// receive ARCHIVE on a free port, storing into the folder "received"; without a service list,
  /// with its default one.
  std::unique_ptr<PeerProcess> startReceive(const char* serviceList = "STORAGE_SERVICES",
                                            const char* folder = "received") {
    fs::create_directory(folder);
    port = unusedPort();
    std::vector<std::string> command = {tool("receive"), "ARCHIVE", std::to_string(port), folder};
    if (serviceList) command.emplace_back(serviceList);
    auto receiver = std::make_unique<PeerProcess>(command);
    EXPECT_TRUE(receiver->listensOn(port));
    return receiver;
  }

  /// The lines of the examples' logs, tools.log and the earlier ones that it moved aside, that hold
  /// the text.
  static std::vector<std::string> logLinesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(".")) {
      if (!entry.path().filename().string().starts_with("tools.")) continue;
      std::ifstream log(entry.path());
      for (std::string line; std::getline(log, line);) {
        if (line.find(text) != std::string::npos) found.push_back(line);
      }
    }
    return found;
  }

  /// The lines of the examples' log that report errors.
  static std::vector<std::string> errorLines() {
    std::vector<std::string> errors;
    std::ifstream log("tools.log");
    for (std::string line; std::getline(log, line);) {
      if (std::regex_search(line, std::regex(R"(QX3(\([^)]*\))? E: )"))) errors.push_back(line);
    }
    return errors;
  }

  static std::vector<fs::path> received() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("received")) files.push_back(entry.path());
    return files;
  }

  std::string sendTo(const std::string& file, const std::string& extra = "") const {
    return "storescu -aec ARCHIVE " + extra + " 127.0.0.1 " + std::to_string(port) + " '" + file +
           "'";
  }

  int32_t port = 0;
};

/// A wrong input of a tool, and what the tool answers: its exit status and a text that it prints.
/// The command begins with the tool's name; `environment` is put before it, as in "NAME=value".
struct WrongInput {
  std::string command;
  int exitStatus;
  std::string says;
  std::string environment = "";
};

/// A file of explicit VR little endian with another value, of even length, in the element of the
/// tag and VR ("\x28\x00\x04\x00" "CS"), which must have a short length; the group length of the
/// meta information, its first element, follows a change of its own.
std::string withValue(std::string file, std::string_view tagAndVr, const std::string& value) {
  const auto littleEndian = [](uint32_t number, size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(number >> (8 * i));
    return bytes;
  };
  constexpr size_t kPreambleAndPrefix = 132;
  const size_t at = file.find(tagAndVr, kPreambleAndPrefix);
  EXPECT_NE(at, std::string::npos) << "no such element";
  if (at == std::string::npos) return file;
  const size_t length = uint8_t(file[at + 6]) | uint8_t(file[at + 7]) << 8;
  file.replace(at + 6, 2 + length, littleEndian(value.size(), 2) + value);
  if (tagAndVr.starts_with(std::string_view("\x02\x00", 2))) {
    const size_t group = kPreambleAndPrefix + 8;
    uint32_t groupLength = 0;
    for (size_t i = 0; i < 4; ++i) groupLength |= uint32_t(uint8_t(file[group + i])) << (8 * i);
    file.replace(group, 4, littleEndian(groupLength + value.size() - length, 4));
  }
  return file;
}

void expectAnswers(const std::vector<WrongInput>& cases) {
  for (const auto& [command, exitStatus, says, environment] : cases) {
    // A receive that failed to refuse would serve for ever.
    const Ran ran = run(environment + " timeout 20 " + tool("") + command);
    EXPECT_EQ(ran.exitStatus, exitStatus) << command << "\n" << ran.output;
    EXPECT_THAT(ran.output, HasSubstr(says)) << command;
  }
}

TEST_F(ExampleTools, SaySoWhenAskedOrGivenWrongArguments) {
  port = unusedPort();
  const RawSocket busy = RawSocket::listener();
  const std::string busyPort = std::to_string(busy.localPort());
  writeFile("empty.dcm", "");
  writeFile("text.txt", "Not a DICOM file\n");
  std::vector<WrongInput> cases = {
      {"dump --help", 0, "Usage: dump FILE"},
      {"tour --help", 0, "Usage: tour"},
      {"tour now", 2, "Usage: tour"},
      {"frame --help", 0, "Usage: frame [--stored] IN OUT"},
      {"send --help", 0, "a compressed file goes only as it is"},
      {"dump -h", 0, "Usage: dump FILE"},
      {"send -h", 0, "Usage: send HOST PORT"},
      {"receive -h", 0, "Usage: receive TITLE PORT FOLDER"},
      {"convert -h", 0, "Usage: convert IN OUT"},
      {"frame -h", 0, "Usage: frame [--stored] IN OUT"},
      {"send -v 127.0.0.1 104 ARCHIVE in.dcm", 2, "-v is no option of send: see send --help"},
      {"dump --verbose in.dcm", 2, "--verbose is no option of dump"},
      {"send 127.0.0.1 104 ABCDEFGHIJKLMNOPQ in.dcm", 1,
       "ABCDEFGHIJKLMNOPQ is no called title: a title has 1 to 16 characters"},
      {"send 127.0.0.1 104 ARCHIVE empty.dcm text.txt", 1,
       "text.txt is a file, and no service list of the applications profile: send sends one "
       "FILE; send each file on its own"},
      {"receive HALVO_ECHO " + std::to_string(port) + " .", 1,
       "HALVO_ECHO is the library's own title, with which it answers C-ECHO"},
      {"convert missing.dcm out.dcm 1.2.840.10008.1.2.4.201", 1,
       "1.2.840.10008.1.2.4.201 is a transfer syntax, which the library does not support"},
      {"dump", 2, "Usage: dump FILE"},
      {"convert in.dcm", 2, "Usage: convert IN OUT TRANSFER_SYNTAX_UID"},
      {"receive ARCHIVE 104", 2, "Usage: receive TITLE PORT FOLDER"},
      {"dump missing.dcm", 1, "missing.dcm: No such file or directory"},
      {"send 127.0.0.1 " + std::to_string(port) + " ARCHIVE missing.dcm", 1,
       "missing.dcm: No such file or directory"},
      {"convert missing.dcm out.dcm 1.2.840.10008.1.2", 1,
       "missing.dcm: No such file or directory"},
      {"convert missing.dcm out.dcm 1.2.3", 1, "1.2.3 is no transfer syntax"},
      {"receive ARCHIVE " + busyPort + " .", 1,
       "Port " + busyPort + " cannot be listened on: it is in use"},
      {"receive ARCHIVE 104 missing", 1, "missing: No such file or directory"},
      {"receive ARCHIVE port .", 1, "port is no port number"},
      {"receive ARCHIVE 104 . STORAGE", 1, "STORAGE is no service list"},
      {"dump empty.dcm", 1, "empty.dcm: is empty, and so no DICOM file: End of data (4018)"},
      {"dump text.txt", 1,
       "text.txt: is no DICOM file: its 17 bytes end before the preamble of 128 bytes and "
       "\"DICM\": End of data (4018)"},
      {"frame text.txt out.pgm -1", 1, "-1 is no frame number: frames are counted from 0"},
      {"frame text.txt out.pgm abc", 1, "abc is no frame number"},
      {"dump empty.dcm", 1,
       "The start-up file that HALVO_INI names, " + workDir().string() +
           ", cannot be read: Is a directory",
       "HALVO_INI=" + workDir().string()},
  };
  if (fs::exists(kSamples)) {
    const std::string ct = (kSamples / "CT_small.dcm").string();
    writeFile("head.dcm", readFile(ct).substr(0, 100));
    writeFile("htj2k.dcm", withValue(readFile(ct), std::string("\x02\x00\x10\x00UI", 6),
                                     std::string("1.2.840.10008.1.2.4.201\0", 24)));
    writeFile("palette.dcm", withValue(readFile(ct),
                                       std::string("\x28\x00\x04\x00"
                                                   "CS",
                                                   6),
                                       "PALETTE COLOR "));
    const std::string rgb16 = (kSamples / "SC_rgb_rle_16bit.dcm").string();
    // An RLE frame whose header claims 15 segments, of which the image has one.
    runProgram("dcmcrle " + (kSamples / "MR_small.dcm").string() + " rle.dcm");
    std::string rle = readFile("rle.dcm");
    rle.replace(rle.rfind(std::string("\xfe\xff\x00\xe0", 4)) + 8, 4, std::string("\x0f\0\0\0", 4));
    writeFile("bad-rle.dcm", rle);
    const std::vector<WrongInput> ofSamples = {
        {"dump head.dcm", 1, "head.dcm: is no DICOM file: its 100 bytes end before the preamble"},
        {"frame " + (kSamples / "test-SR.dcm").string() + " out.pgm", 1,
         "test-SR.dcm: is no image: it has no Pixel Data (7FE0,0010)"},
        {"frame " + ct + " out.pgm 1", 1, "CT_small.dcm: has no frame 1: its frames are 0 to 0"},
        {"frame " + (kSamples / "SC_rgb_rle_32bit.dcm").string() + " out.ppm", 1,
         "cannot show 32 bits allocated a sample in Photometric Interpretation RGB"},
        {"frame --stored " + (kSamples / "SC_rgb_dcmtk_+eb+cy+s2.dcm").string() + " out.ppm", 1,
         "cannot give the stored values of Photometric Interpretation YBR_FULL_422"},
        // An RT Dose stores 32 bits, which neither a PGM nor the decompressors hold.
        {"frame --stored " + (kSamples / "rtdose.dcm").string() + " out.pgm", 1,
         "rtdose.dcm: cannot give 32 bits stored a sample as they are: a PGM or PPM sample holds "
         "at most 16 bits (maxval 65535)"},
        {"frame " + (kSamples / "rtdose_rle.dcm").string() + " out.pgm", 1,
         "rtdose_rle.dcm: cannot decompress 32 bits allocated a sample: the library's "
         "decompressors take only 8 or 16"},
        // A codec's refusal is headed by its reason, and followed by the image's attributes.
        {"convert " + ct + " out.dcm 1.2.840.10008.1.2.4.50", 1,
         "CT_small.dcm: cannot be written in 1.2.840.10008.1.2.4.50: BASELINE requires bits "
         "stored = 8\n  the image has Photometric Interpretation MONOCHROME2, 1 sample per "
         "pixel, 16 bits allocated\n  Callback cannot comply (4006)"},
        {"convert " + rgb16 + " out.dcm 1.2.840.10008.1.2.4.80", 1,
         "cannot be written in 1.2.840.10008.1.2.4.80: JPEG-LS: RGB requires 3 samples per pixel, "
         "8 bits allocated"},
        {"convert " + rgb16 + " out.dcm 1.2.840.10008.1.2.4.90", 1,
         "cannot be written in 1.2.840.10008.1.2.4.90: JPEG_2000 RGB requires 3 samples per "
         "pixel, 8 bits allocated"},
        {"convert " + (kSamples / "SC_ybr_full_422_uncompressed.dcm").string() +
             " out.dcm 1.2.840.10008.1.2.4.80",
         1, "cannot be written in 1.2.840.10008.1.2.4.80: JLS YBR_FULL_422 not supported"},
        {"convert " + (kSamples / "liver_1frame.dcm").string() + " out.dcm 1.2.840.10008.1.2.5", 1,
         "cannot be written in 1.2.840.10008.1.2.5: Message must contain QX_ATT_BITS_ALLOCATED, "
         "and must be 8 or 16\n  the image has Photometric Interpretation MONOCHROME2, 1 sample "
         "per pixel, 1 bit allocated"},
        {"convert bad-rle.dcm out.dcm 1.2.840.10008.1.2.1", 1,
         "bad-rle.dcm: cannot be decompressed from 1.2.840.10008.1.2.5: RLE header invalid\n"},
        {"convert palette.dcm out.dcm 1.2.840.10008.1.2.4.80", 1,
         "palette.dcm: cannot be written in 1.2.840.10008.1.2.4.80: Message must be MONOCHROME, "
         "RGB, YBR_ICT, YBR_RCT, or YBR_FULL_422\n  the image has Photometric Interpretation "
         "PALETTE COLOR"},
        {"dump htj2k.dcm", 1,
         "htj2k.dcm: is in the transfer syntax 1.2.840.10008.1.2.4.201, which the library does "
         "not support (4044)"},
        {"convert htj2k.dcm out.dcm 1.2.840.10008.1.2", 1,
         "htj2k.dcm: is in the transfer syntax 1.2.840.10008.1.2.4.201, which the library does "
         "not support"},
    };
    cases.insert(cases.end(), ofSamples.begin(), ofSamples.end());
  }
  expectAnswers(cases);
  setEnvironment("HALVO_INI", nullptr);
  EXPECT_THAT(run("cd / && " + tool("dump") + " missing.dcm").output,
              HasSubstr("No start-up file: set HALVO_INI"));
}

// send names the cause of a failure and what it concerns, the host and port, the title or the list,
// and then the status.
TEST_F(ExampleTools, SendSaysWhatWentWrongAndWithWhat) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  // A server that says nothing is given up on after ASSOC_REPLY_TIMEOUT.
  addToSystemProfile("DUL_PARMS", "ASSOC_REPLY_TIMEOUT = 2");
  setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());
  const auto echoOnly = startReceive("VERIFICATION_SERVICES", "received-echo");
  const std::string echoPort = std::to_string(port);
  const auto receiver = startReceive();
  const RawSocket silent = RawSocket::listener();
  const std::string closed = std::to_string(unusedPort());
  const std::string file = (kSamples / "CT_small.dcm").string();
  const std::string to = "127.0.0.1 " + std::to_string(port);
  expectAnswers({
      {"send 127.0.0.1 abc ARCHIVE " + file, 1,
       "abc is no port number: give one from 1 to 65535\n"},
      {"send 127.0.0.1 0 ARCHIVE " + file, 1, "0 is no port number"},
      {"send 127.0.0.1 " + closed + " ARCHIVE " + file, 1,
       "Nothing listens at 127.0.0.1 port " + closed +
           ": the connection is refused\nFailed to connect to remote host (4112)\n"},
      {"send " + to + " WRONG " + file, 1,
       "The server at 127.0.0.1 port " + std::to_string(port) +
           " rejected the association to WRONG (permanent): Called AE Title Not Recognized\n"
           "Association negotiation failed (4003)\n"},
      {"send 127.0.0.1 " + std::to_string(silent.localPort()) + " ARCHIVE " + file, 1,
       "did not answer the association request within 2 s (ASSOC_REPLY_TIMEOUT): timed out\n"
       "Connection aborted before association negotiation was completed (4115)\n"},
      {"send " + to + " ARCHIVE " + file + " NO_SUCH_LIST", 1,
       "NO_SUCH_LIST is no service list of the applications profile\n"},
      // A server that takes none of the class, and a list that does not propose it.
      {"send 127.0.0.1 " + echoPort + " ARCHIVE " + file, 1,
       "rejected the association to ARCHIVE (permanent): No Reason Given\nAssociation "
       "negotiation failed (4003)\n  send proposed STANDARD_CT (1.2.840.10008.5.1.4.1.1.2) in "
       "1.2.840.10008.1.2.1, 1.2.840.10008.1.2: a server that takes none of it may reject the "
       "association so\n"},
      {"send " + to + " ARCHIVE " + file + " VERIFICATION_SERVICES", 1,
       "STANDARD_CT (1.2.840.10008.5.1.4.1.1.2) has no context: the service list does not hold "
       "the class\n"
       "  send proposed the service list VERIFICATION_SERVICES\n"},
  });
}

// The tools of a product that has been moved find the start-up file beside them, and the log that
// it names, without HALVO_INI.
TEST_F(ExampleTools, OfAMovedProductStartOnTheirOwnStartupFile) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  runProgram(std::string(INSTALL_PRODUCT) + " --prefix product >/dev/null");
  fs::rename("product", "moved");
  const fs::path share = workDir() / "moved/share/quexon";
  std::ofstream(share / "halvo.ini", std::ios::app)
      << "\n[Quexon3]\nLOG_FILE = %QX3INIDIR%/tools.log\n";
  setEnvironment("HALVO_INI", nullptr);
  fs::create_directory("elsewhere");
  const std::string bin = (workDir() / "moved/bin/").string();
  const std::string image = (kSamples / "CT_small.dcm").string();
  const auto inElsewhere = [&](const std::string& command) {
    return run("cd elsewhere && " + bin + command);
  };
  EXPECT_THAT(inElsewhere("dump " + image).output, HasSubstr("Patient's Name"));
  EXPECT_EQ(inElsewhere("frame " + image + " ct.pgm").exitStatus, 0);
  EXPECT_EQ(inElsewhere("convert " + image + " rle.dcm 1.2.840.10008.1.2.5").exitStatus, 0);
  port = unusedPort();
  const Ran sent = inElsewhere("send 127.0.0.1 " + std::to_string(port) + " ARCHIVE " + image);
  EXPECT_THAT(sent.output, testing::Not(HasSubstr("start-up file"))) << sent.output;
  fs::create_directory("received");
  const PeerProcess receiver({bin + "receive", "ARCHIVE", std::to_string(port), "received"});
  EXPECT_TRUE(receiver.listensOn(port));
  // The log of a failure is where the tools' own start-up file puts it.
  writeFile("elsewhere/empty.dcm", "");
  EXPECT_EQ(inElsewhere("dump empty.dcm").exitStatus, 1);
  EXPECT_THAT(readFile(share / "tools.log"), HasSubstr("Failure in reading the file preamble"));
  EXPECT_FALSE(fs::exists("elsewhere/halvo.log"));
  // Without its services profile the library cannot start, and the tool says where the log is.
  fs::remove(share / "services.pro");
  const Ran broken = inElsewhere("dump empty.dcm");
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_THAT(broken.output, testing::ContainsRegex("; its log, " + workDir().string() +
                                                    "/moved/.*share/quexon/tools.log, says why"));
  EXPECT_THAT(readFile(share / "tools.log"), HasSubstr("services profile"));
}

// The shipped halvo.ini names the log from the working folder, which may be the user's folder of
// images: a tool run there leaves nothing in it but what it was asked to write, and a running
// receive, whose log's errors and warnings come on standard error, keeps them when another tool
// fails there.
TEST_F(ExampleTools, LeaveNothingInTheFolderThatTheyRunIn) {
  runProgram(std::string(INSTALL_PRODUCT) + " --prefix product >/dev/null");
  setEnvironment("HALVO_INI", nullptr);
  fs::create_directory("images");
  writeFile("images/empty.dcm", "");
  const std::string bin = (workDir() / "product/bin/").string();
  port = unusedPort();
  const PeerProcess receiver(
      {"/bin/sh", "-c",
       "cd images && exec " + bin + "receive ARCHIVE " + std::to_string(port) + " ."});
  ASSERT_TRUE(receiver.listensOn(port));
  RawSocket::connectTo(port).send(std::string(16, '\x7f'));
  const auto inImages = [&](const std::string& command) {
    return run("cd images && " + bin + command);
  };
  EXPECT_THAT(inImages("dump empty.dcm").output, HasSubstr("empty.dcm: is empty"));
  EXPECT_EQ(inImages("send 127.0.0.1 " + std::to_string(port) + " ARCHIVE empty.dcm").exitStatus,
            1);
  EXPECT_EQ(inImages("convert empty.dcm out.dcm 1.2.840.10008.1.2").exitStatus, 1);
  EXPECT_EQ(inImages("frame empty.dcm out.pgm").exitStatus, 1);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("images"))
    left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, testing::ElementsAre("empty.dcm"));
  for (int waited = 0; waited < 50 && receiver.output().find(" E: ") == std::string::npos; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_THAT(receiver.output(), testing::ContainsRegex(" E: .*PDU"));
}

// send proposes a compressed file's own syntax on a context of its own, which a server that takes
// another syntax first in a context of several accepts all the same; so it does with each shipped
// list named (storescp +xa picks JPEG 2000 from a context that offers it).
TEST_F(ExampleTools, SendStoresCompressedFilesIntoStorescp) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const std::string image = (kSamples / "MR_small.dcm").string();
  const struct {
    const char* name;
    std::string make;
    const char* syntax;
  } cases[] = {
      {"rle.dcm", "dcmcrle " + image + " rle.dcm", "1.2.840.10008.1.2.5"},
      {"jpeg-ls.dcm", "dcmcjpls " + image + " jpeg-ls.dcm", "1.2.840.10008.1.2.4.80"},
      {"jpeg-2000.dcm", "gdcmconv --j2k " + image + " jpeg-2000.dcm", "1.2.840.10008.1.2.4.90"},
      {"jpeg.dcm", "dcmcjpeg +e1 " + image + " jpeg.dcm", "1.2.840.10008.1.2.4.70"},
  };
  fs::create_directory("stored");
  port = unusedPort();
  const PeerProcess storescp({"storescp", "+xa", "+uf", "-od", "stored", std::to_string(port)});
  ASSERT_TRUE(storescp.listensOn(port));
  const char* const lists[] = {"", " COMPRESSED_STORAGE_SERVICES", " STORAGE_SERVICES"};
  for (const auto& [name, make, syntax] : cases) {
    runProgram(make);
    ASSERT_THAT(runProgram("dcmdump -Un +P TransferSyntaxUID " + std::string(name)),
                HasSubstr(syntax));
    for (const char* list : lists) {
      const Ran sent =
          run(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ANY " + name + list);
      EXPECT_EQ(sent.exitStatus, 0) << name << list << "\n" << sent.output;
    }
  }
  for (const auto& entry : fs::directory_iterator("stored")) {
    const std::string stored = entry.path().string();
    const std::string dump = runProgram("dcmdump -Un +P TransferSyntaxUID " + stored);
    const auto made = std::ranges::find_if(
        cases, [&](const auto& one) { return dump.find(one.syntax) != std::string::npos; });
    ASSERT_NE(made, std::end(cases)) << dump;
    runProgram(script("example_images.py") + " same " + made->name + " " + stored);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("stored"), fs::directory_iterator()),
            std::ssize(cases) * std::ssize(lists));
}

/// The files of each uncompressed syntax that storescu sends, and one of JPEG Lossless process 14.
struct SyntaxCase {
  const char* file;
  const char* syntax;
};

std::vector<SyntaxCase> syntaxCases() {
  runProgram("dcmcjpeg +el " + (kSamples / "MR_small.dcm").string() + " process-14.dcm");
  return {
      {"MR_small_implicit.dcm", "1.2.840.10008.1.2"},
      {"MR_small.dcm", "1.2.840.10008.1.2.1"},
      {"MR_small_bigendian.dcm", "1.2.840.10008.1.2.2"},
      {"image_dfl.dcm", "1.2.840.10008.1.2.1.99"},
      {"process-14.dcm", "1.2.840.10008.1.2.4.57"},
  };
}

std::string samplePath(const char* name) {
  return fs::exists(name) ? std::string(name) : (kSamples / name).string();
}

// A file goes as it is where the server takes its syntax, and arrives whole: into storescp, which
// takes every syntax but process 14, and into receive with the shipped lists.
TEST_F(ExampleTools, SendStoresFilesOfEverySyntaxAsTheyAre) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  fs::create_directory("stored");
  const int32_t scpPort = unusedPort();
  const PeerProcess storescp({"storescp", "+xa", "+uf", "-od", "stored", std::to_string(scpPort)});
  ASSERT_TRUE(storescp.listensOn(scpPort));
  const auto natives = startReceive("STORAGE_SERVICES", "received-native");
  const int32_t nativePort = port;
  const auto images = startReceive("COMPRESSED_STORAGE_SERVICES");
  for (const auto& [file, syntax] : syntaxCases()) {
    const bool isProcess14 = std::string(syntax).ends_with(".57");
    std::vector<std::pair<int32_t, std::string>> servers = {{port, "received"}};
    if (!isProcess14)
      servers.push_back({scpPort, "stored"}), servers.push_back({nativePort, "received-native"});
    for (const auto& [server, folder] : servers) {
      const Ran sent = run(tool("send") + " 127.0.0.1 " + std::to_string(server) + " ARCHIVE " +
                           samplePath(file));
      ASSERT_EQ(sent.exitStatus, 0) << file << " to " << folder << "\n" << sent.output;
      ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
          << folder;
      const fs::path stored = fs::directory_iterator(folder)->path();
      EXPECT_THAT(runProgram("dcmdump -Un +P TransferSyntaxUID " + stored.string()),
                  HasSubstr(syntax))
          << file << " in " << folder;
      runProgram(script("example_images.py") + " same " + samplePath(file) + " " + stored.string());
      fs::remove(stored);
    }
  }
}

// A server that takes the class only in another uncompressed syntax gets the file encoded in that
// one; a compressed file goes only as it is, and send says what the server took instead.
TEST_F(ExampleTools, SendEncodesAFileInTheSyntaxThatTheServerTakes) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  fs::create_directory("stored");
  port = unusedPort();
  const PeerProcess storescp({"storescp", "+xi", "-od", "stored", std::to_string(port)});
  ASSERT_TRUE(storescp.listensOn(port));
  for (const char* file : {"MR_small.dcm", "MR_small_bigendian.dcm"}) {
    const Ran sent =
        run(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE " + samplePath(file));
    ASSERT_EQ(sent.exitStatus, 0) << file << "\n" << sent.output;
    const fs::path stored = fs::directory_iterator("stored")->path();
    EXPECT_THAT(runProgram("dcmdump -Un +P TransferSyntaxUID " + stored.string()),
                HasSubstr("[1.2.840.10008.1.2]"));
    runProgram(script("example_images.py") + " same " + samplePath(file) + " " + stored.string());
    fs::remove(stored);
  }
  const Ran refused = run(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE " +
                          samplePath("MR_small_RLE.dcm"));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_THAT(refused.output, HasSubstr("the file is in 1.2.840.10008.1.2.5, compressed"));
  EXPECT_THAT(refused.output, HasSubstr("the server accepted 1.2.840.10008.1.2\n"));
}

// With the compressed list, receive keeps an image in the syntax in which send offers it, also when
// send is given that list, which offers the class in every syntax on one context.
TEST_F(ExampleTools, ReceiveKeepsACompressedImageAsItCame) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const auto receiver = startReceive("COMPRESSED_STORAGE_SERVICES");
  runProgram("dcmcrle " + (kSamples / "MR_small.dcm").string() + " rle.dcm");
  for (const char* list : {"", " COMPRESSED_STORAGE_SERVICES"}) {
    runProgram(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE rle.dcm" + list);
    const std::vector<fs::path> files = received();
    ASSERT_EQ(files.size(), 1u) << list;
    EXPECT_THAT(runProgram("dcmdump -Un +P TransferSyntaxUID " + files[0].string()),
                HasSubstr("1.2.840.10008.1.2.5"));
    runProgram(script("example_images.py") + " same rle.dcm " + files[0].string());
    fs::remove(files[0]);
  }
  // send proposes only what the file needs, so that the server declines no context.
  EXPECT_THAT(logLinesWith(" W: "), testing::IsEmpty());
}

// One thread waits for the silent client's request, while another serves the echo.
TEST_F(ExampleTools, ReceiveAnswersAnEchoWhileAnotherClientSaysNothing) {
  const auto receiver = startReceive();
  const RawSocket silent = RawSocket::connectTo(port);
  ASSERT_TRUE(silent.isOpen());
  // Within a second, long before the request of the silent client is given up on (ARTIM_TIMEOUT,
  // 30 s); the sanitizers are given more.
#ifdef QUEXON_SANITIZED
  const char* const patience = "5";
#else
  const char* const patience = "1";
#endif
  const Ran echo = run("echoscu -ta " + std::string(patience) + " -td " + patience +
                       " -aec ARCHIVE 127.0.0.1 " + std::to_string(port));
  EXPECT_EQ(echo.exitStatus, 0) << echo.output;
}

// An association that the peer releases or aborts after its last answer is no error, nor is an
// echo; and what receive prints comes through a file at once.
TEST_F(ExampleTools, ReceiveStoresAndEchoesWithoutAnErrorInItsLog) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const auto receiver = startReceive();
  const fs::path original = kSamples / "MR_small.dcm";
  runProgram(sendTo(original.string()));
  runProgram(sendTo(original.string(), "--abort"));
  for (const char* end : {"", "--abort"}) {
    runProgram("echoscu " + std::string(end) + " -aec ARCHIVE 127.0.0.1 " + std::to_string(port));
  }
  const std::vector<fs::path> files = received();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "1.3.6.1.4.1.5962.1.1.4.1.1.20040826185059.5457.dcm");
  EXPECT_THAT(receiver->output(), HasSubstr(files[0].string()));
  runProgram(script("example_images.py") + " same '" + original.string() + "' " +
             files[0].string());
  EXPECT_THAT(errorLines(), testing::IsEmpty());
}

// receive takes every storage class by default, the newer and the retired ones too, as an archive
// must: storescu sends an image under each class.
TEST_F(ExampleTools, ReceiveTakesEveryStorageClass) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const auto receiver = startReceive(nullptr);
  const char* const classes[] = {
      "1.2.840.10008.5.1.4.1.1.30",      // Parametric Map
      "1.2.840.10008.5.1.4.1.1.12.1.1",  // Enhanced XA
      "1.2.840.10008.5.1.4.1.1.88.35",   // Extensible SR
      "1.2.840.10008.5.1.4.1.1.104.2",   // Encapsulated CDA
      "1.2.840.10008.5.1.4.1.1.66.1",    // Spatial Registration
      "1.2.840.10008.5.1.4.1.1.11.2",    // Color Softcopy Presentation State
      "1.2.840.10008.5.1.4.1.1.481.8",   // RT Ion Plan
      "1.2.840.10008.5.1.4.1.1.77.1.6",  // VL Whole Slide Microscopy
      "1.2.840.10008.5.1.4.1.1.68.1",    // Surface Scan Mesh
      "1.2.840.10008.5.1.4.1.1.6",       // Ultrasound, retired
  };
  int number = 0;
  for (const char* uid : classes) {
    const std::string file = "class-" + std::to_string(++number) + ".dcm";
    fs::copy_file(kSamples / "MR_small.dcm", file);
    runProgram("dcmodify -nb -m SOPClassUID=" + std::string(uid) + " -m SOPInstanceUID=1.2.3." +
               std::to_string(number) + " " + file);
    const Ran sent = run("storescu -R -aec ARCHIVE 127.0.0.1 " + std::to_string(port) + " " + file);
    EXPECT_EQ(sent.exitStatus, 0) << uid << "\n" << sent.output;
    EXPECT_TRUE(fs::exists("received/1.2.3." + std::to_string(number) + ".dcm")) << uid;
  }
}

// A SOP Instance UID of 122 characters, twice what the standard allows, is read by send, sent
// whole, and found the same by receive, which keeps the file under a name of its own.
TEST_F(ExampleTools, SendAndReceiveTakeAnOverlongInstanceUid) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const auto receiver = startReceive(nullptr);
  std::string uid = "1.22";
  while (uid.size() < 122) uid += ".1";
  fs::copy_file(kSamples / "MR_small.dcm", "long.dcm");
  runProgram("dcmodify -nb -m SOPInstanceUID=" + uid + " long.dcm");
  const Ran sent = run(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE long.dcm");
  EXPECT_EQ(sent.exitStatus, 0) << sent.output;
  EXPECT_THAT(sent.output, HasSubstr("status 0x0000"));
  ASSERT_TRUE(fs::exists("received/unnamed-1.dcm")) << receiver->output();
  EXPECT_THAT(runProgram("dcmdump -Un +L +P SOPInstanceUID received/unnamed-1.dcm"),
              HasSubstr("[" + uid + "]"));
}

// A server that accepts the association and then takes nothing fails send after WRITE_TIMEOUT,
// and send names that setting.
TEST_F(ExampleTools, SendNamesTheWriteTimeout) {
  runProgram(script("example_images.py") + " large large.dcm");
  std::ofstream(configDir() / "system.pro", std::ios::app) << "\n[DUL_PARMS]\nWRITE_TIMEOUT = 1\n";
  const RawSocket listener = RawSocket::listener();
  std::promise<void> sendEnded;
  std::jthread server([&, ended = sendEnded.get_future()] {
    const RawSocket peer = listener.accept();
    peer.receivePdu();
    pdus::Associate answer{pdus::answered(1, 0, pdus::kExplicit)};
    answer.called = "ARCHIVE";
    peer.send(answer.answer());
    ended.wait();
  });
  const Ran sent = run(tool("send") + " 127.0.0.1 " + std::to_string(listener.localPort()) +
                       " ARCHIVE large.dcm");
  sendEnded.set_value();
  EXPECT_EQ(sent.exitStatus, 1);
  EXPECT_THAT(sent.output, HasSubstr("did not take it in time (WRITE_TIMEOUT, 1 s): timed out\n"));
}

std::string statusLine(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return line;
  }
  return {};
}

/// A field of /proc/PID/status in KiB, such as "VmHWM:  12345 kB".
long kibibytesOf(int pid, const std::string& key) {
  const std::string line = statusLine(pid, key);
  return line.empty() ? -1 : std::stol(line.substr(line.find_first_of("0123456789")));
}

// receive reads back what it stored without holding a large value of any tag, plain or deflated,
// and gives back the memory of many small ones once the association has ended.
TEST_F(ExampleTools, ReceiveChecksBulkyObjectsInLittleMemory) {
  const struct {
    const char* make;
    const char* key;  // of /proc/PID/status that must stay below 64 MiB
    bool isMany;      // millions of values, which a sanitizer takes longer to check than send waits
  } cases[] = {
      {"private bulky.dcm 300", "VmHWM", false},
      {"private bulky.dcm 1024 deflated", "VmHWM", false},
      {"elements bulky.dcm 3000000", "VmRSS", true},
      {"items bulky.dcm 3000000", "VmRSS", true},
  };
  for (const auto& [make, key, isMany] : cases) {
    SCOPED_TRACE(make);
#ifdef QUEXON_SANITIZED
    if (isMany) continue;  // their point is the memory, which a sanitizer's own use hides
#endif
    runProgram(script("bulky_objects.py") + " " + make);
    const auto receiver = startReceive(nullptr);
    const Ran sent =
        run(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE bulky.dcm");
    EXPECT_THAT(sent.output, HasSubstr("status 0x0000"));
    ASSERT_TRUE(fs::exists("received/2.25.3232.dcm"));
    // The association's thread frees what it read after the release.
    long kibibytes = kibibytesOf(receiver->pid(), key);
    for (int wait = 0; wait < 100 && kibibytes >= 64 * 1024; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kibibytes = kibibytesOf(receiver->pid(), key);
    }
    EXPECT_GT(kibibytes, 0);
#ifndef QUEXON_SANITIZED
    EXPECT_LT(kibibytes, 64 * 1024) << key;
#endif
    fs::remove_all("received");
    fs::remove("bulky.dcm");
  }
}

/// The peak memory of a program, in KiB, as the kernel counts it for a child that has ended.
long peakOfRun(const std::string& command) {
  const std::string output = runProgram(
      "/usr/bin/python3 -c 'import resource, subprocess, sys; "
      "code = subprocess.run(sys.argv[1:]).returncode; "
      "print(\"peak\", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); sys.exit(code)' " +
      command);
  const size_t at = output.rfind("peak ");
  return at == std::string::npos ? -1 : std::stol(output.substr(at + 5));
}

// The object goes into its file as it arrives, and is never held whole; send streams it from its
// file likewise.
TEST_F(ExampleTools, ReceiveAndSendMoveALargeObjectInLittleMemory) {
  runProgram(script("example_images.py") + " large large.dcm");
  const auto receiver = startReceive();
  runProgram(sendTo("large.dcm", "-xs"));
  std::vector<fs::path> files = received();
  ASSERT_EQ(files.size(), 1u);
  // Bytes, as the kernel counts them: "VmHWM:  12345 kB".
  const std::string peak = statusLine(receiver->pid(), "VmHWM");
  ASSERT_FALSE(peak.empty());
  runProgram("dcmdump -q " + files[0].string());
  runProgram(script("example_images.py") + " same large.dcm " + files[0].string());
  fs::remove(files[0]);

  const long sendPeak =
      peakOfRun(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE large.dcm");
  files = received();
  ASSERT_EQ(files.size(), 1u);
  runProgram(script("example_images.py") + " same large.dcm " + files[0].string());
  fs::remove(files[0]);

  // A server that takes only Implicit VR Little Endian gets it encoded anew, the pixels still
  // streamed from the file.
  fs::create_directory("stored");
  const int32_t implicitPort = unusedPort();
  const PeerProcess storescp({"storescp", "+xi", "-od", "stored", std::to_string(implicitPort)});
  ASSERT_TRUE(storescp.listensOn(implicitPort));
  const long encodingPeak =
      peakOfRun(tool("send") + " 127.0.0.1 " + std::to_string(implicitPort) + " ARCHIVE large.dcm");
  const fs::path stored = fs::directory_iterator("stored")->path();
  EXPECT_THAT(runProgram("dcmdump -Un +P TransferSyntaxUID " + stored.string()),
              HasSubstr("[1.2.840.10008.1.2]"));
  runProgram(script("example_images.py") + " same large.dcm " + stored.string());
#ifndef QUEXON_SANITIZED
  // The sanitizers keep freed memory for a while, and their shadow of it.
  EXPECT_LT(std::stol(peak.substr(peak.find_first_of("0123456789"))), 64 * 1024) << peak;
  EXPECT_LT(sendPeak, 64 * 1024);
  EXPECT_LT(encodingPeak, 64 * 1024);
#endif
  EXPECT_GT(sendPeak, 0);
  EXPECT_GT(encodingPeak, 0);
}

// A frame of a large file is read from its place in the file, in little memory, with or without
// an offset table: pydicom finds the same frame.
TEST_F(ExampleTools, FrameShowsAFrameOfALargeFileInLittleMemory) {
  runProgram(script("example_images.py") + " large large.dcm");
  runProgram("dcmcrle -ot large.dcm large-rle.dcm");
  for (const char* image : {"large.dcm", "large-rle.dcm"}) {
    SCOPED_TRACE(image);
    const long peak =
        peakOfRun(tool("frame") + " --stored " + std::string(image) + " picture.pnm 99");
    runProgram(script("example_images.py") + " picture " + image + " picture.pnm 99");
#ifndef QUEXON_SANITIZED
    EXPECT_LT(peak, 64 * 1024);
#endif
    EXPECT_GT(peak, 0);
  }
}

/// The value of the first element with that tag that dcmdump lists, such as "(0008,0018)".
std::string dumpedValue(const std::string& file, const std::string& tag) {
  const std::string dump = runProgram("dcmdump -q " + file);
  const size_t line = dump.find(tag);
  if (line == std::string::npos) return {};
  const size_t begin = dump.find('[', line) + 1;
  return dump.substr(begin, dump.find(']', begin) - begin);
}

// Pixels that lost information are another instance, in the data set and in the meta information.
// A file with a large private value, sent to a server that takes only Implicit VR Little Endian,
// is encoded anew without that value held in memory, and arrives whole.
TEST_F(ExampleTools, SendEncodesALargePrivateValueInLittleMemory) {
  runProgram(script("bulky_objects.py") + " private bulky.dcm 300");
  fs::create_directory("stored");
  port = unusedPort();
  const PeerProcess storescp({"storescp", "+xi", "-od", "stored", std::to_string(port)});
  ASSERT_TRUE(storescp.listensOn(port));
  const long peak =
      peakOfRun(tool("send") + " 127.0.0.1 " + std::to_string(port) + " ARCHIVE bulky.dcm");
  const fs::path stored = fs::directory_iterator("stored")->path();
  const std::string dump =
      runProgram("dcmdump -Un +P TransferSyntaxUID +P 0009,1000 " + stored.string());
  EXPECT_THAT(dump, HasSubstr("[1.2.840.10008.1.2]"));
  EXPECT_THAT(dump, HasSubstr("# 314572800, 1"));
  EXPECT_GT(peak, 0);
#ifndef QUEXON_SANITIZED
  EXPECT_LT(peak, 64 * 1024);
#endif
}

TEST_F(ExampleTools, ConvertGivesALossyCopyANewInstanceUid) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  const std::string image = (kSamples / "SC_rgb_small_odd.dcm").string();
  const std::string original = dumpedValue(image, "(0008,0018)");
  const std::pair<const char*, bool> cases[] = {
      {"1.2.840.10008.1.2.4.50", true},  {"1.2.840.10008.1.2.4.81", true},
      {"1.2.840.10008.1.2.5", false},    {"1.2.840.10008.1.2.4.90", false},
      {"1.2.840.10008.1.2.4.91", false},  // lossy only when COMPRESSION_WHEN_J2K_USE_LOSSY is on
  };
  for (const auto& [syntax, isLossy] : cases) {
    runProgram(tool("convert") + " " + image + " copy.dcm " + syntax);
    const std::string instance = dumpedValue("copy.dcm", "(0008,0018)");
    EXPECT_EQ(instance != original, isLossy) << syntax;
    EXPECT_EQ(dumpedValue("copy.dcm", "(0002,0003)"), instance) << syntax;
    EXPECT_EQ(dumpedValue("copy.dcm", "(0028,2110)") == "01", isLossy) << syntax;
  }
}

// Icons compressed as the image is, as mammography units write them, are decompressed with it
// wherever they lie, and a copy in a compressed syntax holds them native; DCMTK reads each copy
// and decompresses the image, and pydicom finds every pixel of the native original.
TEST_F(ExampleTools, ConvertDecompressesTheIconsOfAnImage) {
  runProgram(script("example_images.py") + " icons native.dcm jpeg.dcm broken.dcm");
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.840.10008.1.2.1", "cp"},
      {"1.2.840.10008.1.2.4.70", "dcmdjpeg"},
      {"1.2.840.10008.1.2.5", "dcmdrle"},
  };
  for (const auto& [syntax, decompress] : cases) {
    SCOPED_TRACE(syntax);
    fs::remove("copy.dcm");
    runProgram(tool("convert") + " jpeg.dcm copy.dcm " + syntax);
    runProgram("dcmdump -q copy.dcm && " + std::string(decompress) + " copy.dcm decompressed.dcm");
    runProgram(script("example_images.py") + " same native.dcm decompressed.dcm");
  }
  EXPECT_THAT(errorLines(), testing::IsEmpty());
  // One that cannot be decompressed is named.
  EXPECT_EQ(run(tool("convert") + " broken.dcm copy.dcm 1.2.840.10008.1.2.1").exitStatus, 1);
  EXPECT_THAT(errorLines(),
              testing::Contains(HasSubstr("Unable to duplicate item 1 of (0029,1010)")));
}

// Pillow and netpbm read each picture, and it holds what pydicom decodes: MONOCHROME1 is not
// inverted, and the last frame of a deflated data set is read from memory, not from its offset in
// the inflated stream.
TEST_F(ExampleTools, FrameGivesTheStoredValuesWhenAsked) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  fs::copy_file(kSamples / "CT_small.dcm", "monochrome1.dcm");
  runProgram("dcmodify -nb -m '(0028,0004)=MONOCHROME1' monochrome1.dcm");
  runProgram("dcmdrle " + (kSamples / "SC_rgb_rle_2frame.dcm").string() +
             " native.dcm && dcmconv +td native.dcm deflated.dcm");
  const std::pair<std::string, const char*> cases[] = {
      {"MR_small_RLE.dcm", "0"}, {"SC_rgb_rle_2frame.dcm", "0"}, {"CT_small.dcm", "0"},
      {"monochrome1.dcm", "0"},  {"deflated.dcm", "1"},
  };
  for (const auto& [name, frame] : cases) {
    const std::string image = fs::exists(name) ? name : (kSamples / name).string();
    runProgram(tool("frame") + " --stored " + image + " picture.pnm " + frame);
    runProgram(script("example_images.py") + " picture " + image + " picture.pnm " + frame);
    runProgram("pamtopng picture.pnm >picture.png");
  }
}

// Colour as RGB, grey through the window, in 8 bits, as pydicom decodes the image and as a viewer
// shows it.
TEST_F(ExampleTools, FrameShowsWhatAPersonShouldSee) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  runProgram(script("example_images.py") + " palette palette.dcm");
  runProgram("dcmcrle palette.dcm palette-rle.dcm");
  runProgram(script("example_images.py") + " ct12 ct12.dcm");
  // pydicom cannot decode this stream of GDCM's, so GDCM decompresses it for the reference.
  const std::string rct = (kSamples / "GDCMJ2K_TextGBR.dcm").string();
  runProgram("gdcmconv --raw " + rct + " rct-raw.dcm");
  const auto sample = [](const char* name) { return (kSamples / name).string(); };
  // Labelled YBR_FULL_422, but its stream halves the chrominance down as well as across: a copy
  // made native must show what the stream holds too.
  const std::string halvedDown = sample("SC_rgb_dcmtk_+eb+cy+np.dcm");
  runProgram(tool("convert") + " " + halvedDown + " halved-down.dcm 1.2.840.10008.1.2.1");
  // The tolerance is that of the decoders: lossless codes agree, JPEG may round otherwise.
  const struct {
    std::string image;
    int tolerance;
    std::string decoded;
  } cases[] = {
      {sample("CT_small.dcm"), 1, ""},                // signed, no window: the range of its values
      {"ct12.dcm", 1, ""},                            // signed in 12 bits, with a window
      {sample("693_J2KI.dcm"), 1, ""},                // JPEG 2000, signed, Rescale and a window
      {sample("MR_small_RLE.dcm"), 1, ""},            // RLE, with a window
      {rct, 0, "rct-raw.dcm"},                        // JPEG 2000 in YBR_RCT
      {sample("SC_rgb_dcmtk_+eb+cy+s2.dcm"), 1, ""},  // JPEG in YBR_FULL_422
      {halvedDown, 1, ""},                            // the same label on 4:2:0
      {"halved-down.dcm", 1, halvedDown},             // that made native
      {sample("SC_rgb_jpeg_dcmtk.dcm"), 1, ""},       // JPEG in YBR_FULL
      {sample("SC_ybr_full_422_uncompressed.dcm"), 1, ""},
      {"palette.dcm", 0, ""},
      {"palette-rle.dcm", 0, ""},
      {sample("SC_rgb_rle_16bit.dcm"), 1, ""},  // RGB of 16 bits
  };
  for (const auto& [image, tolerance, decoded] : cases) {
    const Ran shown = run(tool("frame") + " " + image + " picture.pnm");
    ASSERT_EQ(shown.exitStatus, 0) << image << "\n" << shown.output;
    const Ran compared = run(script("example_images.py") + " shown " + image + " picture.pnm " +
                             std::to_string(tolerance) + " " + decoded);
    EXPECT_EQ(compared.exitStatus, 0) << image << "\n" << compared.output;
  }
}

}  // namespace
}  // namespace quexon::test

// What send says of a wrong input: the cause in words, with what it concerns, then the status.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/library_test.h"
#include "support/peer_process.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

std::string tool(const char* name) { return (fs::path(EXAMPLES_DIR) / name).string(); }

using SendMessages = LibraryFixture;

TEST_F(SendMessages, NameTheCauseAndWhatItConcerns) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "python3-pydicom's test files are not installed";
  // A server that says nothing is given up on after ASSOC_REPLY_TIMEOUT.
  addToSystemProfile("DUL_PARMS", "ASSOC_REPLY_TIMEOUT = 2");
  // The tools run as processes of their own and inherit the environment, so this has to come
  // before the first of them starts.
  setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());
  fs::create_directory("received");
  const int32_t port = unusedPort();
  PeerProcess receive({tool("receive"), "ARCHIVE", std::to_string(port), "received"});
  ASSERT_TRUE(receive.listensOn(port)) << receive.output();
  // Nothing accepts on this socket, yet the kernel completes the TCP connection from its backlog:
  // the sender connects, sends its request and waits in vain. It must stay open until the loop
  // ends.
  const RawSocket silent = RawSocket::listener();
  // Chosen while the two listeners above hold their ports, so that it is neither of theirs.
  const std::string closed = std::to_string(unusedPort());
  const std::string file = (kSamples / "CT_small.dcm").string();
  const std::string to = "127.0.0.1 " + std::to_string(port);

  const struct {
    // Host, port, called AE title, file and, in the last case, a service list. They reach a shell
    // unquoted.
    std::string arguments;
    // Any part of the output may match; a newline at the end also pins where the line stops.
    std::string message;
  } cases[] = {
      {"127.0.0.1 abc ARCHIVE " + file, "abc is no port number: give one from 1 to 65535\n"},
      {"127.0.0.1 0 ARCHIVE " + file, "0 is no port number"},
      {"127.0.0.1 " + closed + " ARCHIVE " + file,
       "Nothing listens at 127.0.0.1 port " + closed +
           ": the connection is refused\nFailed to connect to remote host (4112)\n"},
      {to + " WRONG " + file,
       "The server at " + to.substr(0, 9) + " port " + std::to_string(port) +
           " rejected the association to WRONG (permanent): Called AE Title Not Recognized\n"
           "Association negotiation failed (4003)\n"},
      {"127.0.0.1 " + std::to_string(silent.localPort()) + " ARCHIVE " + file,
       "did not answer the association request within 2 s (ASSOC_REPLY_TIMEOUT): timed out\n"
       "Connection aborted before association negotiation was completed (4115)\n"},
      {to + " ARCHIVE " + file + " NO_SUCH_LIST",
       "NO_SUCH_LIST is no service list of the applications profile\n"},
  };
  for (const auto& [arguments, message] : cases) {
    // Each run truncates sent.out, so no message of an earlier case can match. Standard error
    // follows because its redirection comes second.
    const int status = std::system((tool("send") + " " + arguments + " >sent.out 2>&1").c_str());
    // The raw status for exit code 1 is 256, hence the decoding; an end by a signal counts as -1
    // and fails.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << arguments;
    EXPECT_THAT(readFile("sent.out"), HasSubstr(message)) << arguments;
  }
}

}  // namespace
}  // namespace quexon::test

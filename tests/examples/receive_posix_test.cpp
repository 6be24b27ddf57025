// examples/receive against a peer that would hold it.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/file_size_limit_posix.h"
#include "support/library_test.h"
#include "support/network_test.h"
#include "support/pdus.h"
#include "support/peer_process.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

using namespace pdus;

using Receive = LibraryFixture;

const std::string kScStorage = "1.2.840.10008.5.1.4.1.1.7";

std::string le16(size_t value) { return bytes({int(value & 255), int(value >> 8 & 255)}); }
std::string le32(size_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

/// An element in Implicit VR Little Endian; a text is padded to an even length.
std::string element(uint32_t tag, std::string value) {
  if (value.size() % 2 != 0) value += '\0';
  return le16(tag >> 16) + le16(tag & 0xFFFF) + le32(value.size()) + value;
}

/// A C-STORE-RQ on context 1, whose data set follows.
std::string storeCommand(const std::string& sopClass, const std::string& instance) {
  const std::string rest = element(0x00000002, sopClass) + element(0x00000100, le16(1)) +
                           element(0x00000110, le16(7)) + element(0x00000700, le16(0)) +
                           element(0x00000800, le16(0)) + element(0x00001000, instance);
  return element(0x00000000, le32(rest.size())) + rest;
}

/// The Status of the C-STORE-RSP that comes on the socket; -1 when none comes.
int responseStatus(const RawSocket& peer) {
  const std::string answer = peer.receivePdu();
  if (answer.size() < 12 || answer[0] != '\x04') return -1;
  // One PDV: the PDU header (6), the PDV length (4), context and control (2), then elements.
  for (size_t at = 12; at + 8 <= answer.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(answer[at + i]); };
    const uint32_t tag = uint32_t(byte(0) | byte(1) << 8) << 16 | (byte(2) | byte(3) << 8);
    const size_t length = byte(4) | byte(5) << 8 | byte(6) << 16 | size_t(byte(7)) << 24;
    if (tag == 0x00000900) return byte(8) | byte(9) << 8;
    at += 8 + length;
  }
  return -1;
}

/// An association with receive, on which each object goes as one C-STORE-RQ of CT Image Storage.
class Client {
 public:
  explicit Client(int32_t port) : socket_(RawSocket::connectTo(port)) {
    socket_.send(Associate{proposed(1, kCtStorage), item(0x51, be32(16384)), "ARCHIVE"}.request());
    accepted_ = socket_.receivePdu().substr(0, 1) == "\x02";
  }

  bool isAccepted() const { return accepted_; }

  /// Answers the status of the response.
  int store(const std::string& dataSet, const std::string& instance = "1.2.3.4") const {
    socket_.send(pdata(pdv(1, 3, storeCommand(kCtStorage, instance))));
    for (size_t at = 0; at < dataSet.size() || at == 0; at += kFragment) {
      const bool isLast = at + kFragment >= dataSet.size();
      socket_.send(pdata(pdv(1, isLast ? 2 : 0, dataSet.substr(at, kFragment))));
    }
    return responseStatus(socket_);
  }

 private:
  static constexpr size_t kFragment = 8000;
  RawSocket socket_;
  bool accepted_ = false;
};

/// A CT data set, with the UIDs given and pixel data of the given size.
std::string dataSet(const std::string& sopClass, const std::string& instance, size_t pixels = 64) {
  return element(0x00080016, sopClass) + element(0x00080018, instance) +
         element(0x00100010, "Doe^John") + element(0x7FE00010, std::string(pixels, '\x5A'));
}

/// receive ARCHIVE on a free port into the folder "received", on the test's start-up file.
class ReceiveServer : public Receive {
 protected:
  ReceiveServer() {
    setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());
    std::filesystem::create_directory("received");
  }

  void start(std::vector<std::string> extra = {}) {
    port = unusedPort();
    std::vector<std::string> arguments{RECEIVE_PROGRAM, "ARCHIVE", std::to_string(port),
                                       "received"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    receive = std::make_unique<PeerProcess>(arguments);
    ASSERT_TRUE(receive->listensOn(port)) << receive->output();
  }

  static std::vector<std::string> received() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("received")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  int32_t port = 0;
  std::unique_ptr<PeerProcess> receive;
};

// Success is answered only for a data set that parses whole and carries the UIDs of the request;
// anything else is answered with a failure and leaves no file.
TEST_F(ReceiveServer, AnswersSuccessOnlyForAWholeObjectOfTheRequestedClass) {
  start();
  std::string noise(1024, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  const struct {
    const char* what;
    std::string dataSet;
    int status;
  } cases[] = {
      {"zero bytes", std::string(1000, '\0'), 0xA900},
      {"noise", noise, 0xC000},
      {"no UIDs", element(0x00100010, "Doe^John"), 0xA900},
      {"another class", dataSet(kScStorage, "1.2.3.4"), 0xA900},
      {"another instance", dataSet(kCtStorage, "1.2.3.5"), 0xA900},
      {"cut short", dataSet(kCtStorage, "1.2.3.4", 1000).substr(0, 900), 0xC000},
  };
  const Client client(port);
  ASSERT_TRUE(client.isAccepted()) << receive->output();
  for (const auto& [what, bytes, status] : cases) {
    EXPECT_EQ(client.store(bytes), status) << what << "\n" << receive->output();
    EXPECT_THAT(received(), testing::IsEmpty()) << what;
  }
  EXPECT_EQ(client.store(dataSet(kCtStorage, "1.2.3.4")), 0x0000) << receive->output();
  EXPECT_THAT(received(), testing::ElementsAre("1.2.3.4.dcm"));
}

// A file that cannot be written is answered as out of resources, after the rest of the message
// has been read; the association goes on.
TEST_F(ReceiveServer, AnswersOutOfResourcesWhenTheFileCannotBeWritten) {
  {
    const FileSizeLimit full(4096);
    start();
  }
  const Client client(port);
  ASSERT_TRUE(client.isAccepted()) << receive->output();
  EXPECT_EQ(client.store(dataSet(kCtStorage, "1.2.3.4", 64 * 1024)), 0xA700) << receive->output();
  EXPECT_THAT(received(), testing::IsEmpty());
  EXPECT_EQ(client.store(dataSet(kCtStorage, "1.2.3.6", 64), "1.2.3.6"), 0x0000)
      << receive->output();
  EXPECT_THAT(received(), testing::ElementsAre("1.2.3.6.dcm"));
}

// What a receive that was killed has left is removed by the next one: an object that was coming,
// and the temporary file of a large value that a check held, as the library names it.
TEST_F(ReceiveServer, RemovesTheLeftoversOfAnEarlierRun) {
  writeFile("received/.receiving-10000", "part of an object");
  std::filesystem::create_directory("received/.receiving-values");
  writeFile("received/.receiving-values/TID4242RND1717TAG00091010N1.012", "part of a value");
  writeFile("received/kept.dcm", "another file");
  start();
  EXPECT_THAT(received(), testing::ElementsAre("kept.dcm"));
}

// A value of 1 MiB or more is held in a temporary file while the check runs, and the folder then
// holds the stored file alone.
TEST_F(ReceiveServer, LeavesOnlyTheStoredFileAfterCheckingALargeValue) {
  start();
  const Client client(port);
  ASSERT_TRUE(client.isAccepted()) << receive->output();
  const std::string withLargeValue = element(0x00080016, kCtStorage) +
                                     element(0x00080018, "1.2.3.4") + element(0x00090010, "OWN") +
                                     element(0x00091010, std::string(size_t{2} << 20, '\x5A')) +
                                     element(0x00100010, "Doe^John");
  EXPECT_EQ(client.store(withLargeValue), 0x0000) << receive->output();
  EXPECT_THAT(received(), testing::ElementsAre("1.2.3.4.dcm"));
}

// A client that sends objects and reads no response is dropped once a response has waited
// WRITE_TIMEOUT, and receive names that setting.
TEST_F(ReceiveServer, NamesTheWriteTimeoutOfAResponse) {
  addToSystemProfile("DUL_PARMS", "WRITE_TIMEOUT = 1");
  // Small buffers on both sides, so that few responses fill them.
  addToSystemProfile("TRANSPORT_PARMS", "TCPIP_SEND_BUFFER_SIZE = 4096");
  start();
  const RawSocket client = RawSocket::connectTo(port, 4096);
  client.send(Associate{proposed(1, kCtStorage), item(0x51, be32(16384)), "ARCHIVE"}.request());
  ASSERT_EQ(client.receivePdu().substr(0, 1), "\x02") << receive->output();
  const std::string store = pdata(pdv(1, 3, storeCommand(kCtStorage, "1.2.3.4"))) +
                            pdata(pdv(1, 2, dataSet(kCtStorage, "1.2.3.4")));
  // Until receive, its response stuck, stops reading and closes the connection.
  for (int sent = 0; sent < 1000 && ::send(client.descriptor(), store.data(), store.size(),
                                           MSG_NOSIGNAL) == static_cast<ssize_t>(store.size());
       ++sent) {
  }
  constexpr char kNamed[] =
      "association: the client did not take the response in time (WRITE_TIMEOUT, 1 s): timed "
      "out\n";
  for (int wait = 0; wait < 50 && receive->output().find(kNamed) == std::string::npos; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string output = receive->output();
  EXPECT_THAT(output, testing::HasSubstr(kNamed))
      << output.substr(output.size() - std::min<size_t>(output.size(), 2000));
}

// With few descriptors, a crowd of clients that connect and say nothing costs receive no more than
// a wait: it serves the next client once they have gone.
TEST_F(ReceiveServer, ServesOnAfterACrowdOfSilentConnections) {
  constexpr int kCrowd = 300;
  {
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    const rlimit few{48, before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &few);
    start({"STORAGE_SERVICES", "1000"});
    setrlimit(RLIMIT_NOFILE, &before);
  }
  std::vector<int> crowd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kCrowd; ++i) {
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    crowd.push_back(silent);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (const int silent : crowd) close(silent);
  const Client client(port);
  ASSERT_TRUE(client.isAccepted()) << receive->output();
  EXPECT_EQ(client.store(dataSet(kCtStorage, "1.2.3.4")), 0x0000) << receive->output();
  EXPECT_THAT(received(), testing::ElementsAre("1.2.3.4.dcm"));
}

// ARTIM runs from the connection until the whole request has come: at a byte a second, the
// request is dropped after ARTIM_TIMEOUT bytes or one more, and the next peer is served.
TEST_F(Receive, RequestSentAByteASecondIsDroppedWithinArtim) {
  constexpr size_t kArtim = 3;
  addToSystemProfile("DUL_PARMS", "ARTIM_TIMEOUT = " + std::to_string(kArtim));
  setEnvironment("HALVO_INI", (configDir() / "halvo.ini").string().c_str());
  std::filesystem::create_directory("received");
  const int32_t port = unusedPort();
  PeerProcess receive({RECEIVE_PROGRAM, "ARCHIVE", std::to_string(port), "received"});
  ASSERT_TRUE(receive.listensOn(port)) << receive.output();

  const std::string request =
      Associate{proposed(1, kCtStorage), item(0x51, be32(16384)), "ARCHIVE"}.request();
  const RawSocket slow = RawSocket::connectTo(port);
  size_t sent = 0;
  while (sent < request.size()) {
    slow.send(request.substr(sent++, 1));
    pollfd closed{slow.descriptor(), POLLIN, 0};
    if (poll(&closed, 1, 1000) == 1) break;
  }
  EXPECT_EQ(slow.receivePdu(), "");
  EXPECT_LE(sent, kArtim + 1);

  const RawSocket next = RawSocket::connectTo(port);
  next.send(request);
  EXPECT_EQ(next.receivePdu().substr(0, 1), "\x02") << receive.output();
}

}  // namespace
}  // namespace quexon::test

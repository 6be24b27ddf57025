// examples/receive against a peer that would hold it.
#include <poll.h>

#include <filesystem>
#include <string>

#include "support/library_test.h"
#include "support/pdus.h"
#include "support/peer_process.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

using namespace pdus;

using Receive = LibraryFixture;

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

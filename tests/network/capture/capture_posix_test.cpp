/*
 * Tests the capture of network traffic to files and to an application's callback table. A raw
 * socket plays the requestor, the library receives and rejects its association request, and the
 * capture file is then parsed again frame by frame. The parser checks checksums, sequence numbers
 * and header fields as it goes, so building a Conversation is itself a test of the file. The
 * capture settings have to be made before the connection that is to be recorded.
 */
#include <netinet/in.h>

#include <cstring>

#include "support/network_test.h"
#include "support/pdus.h"
#include "support/raw_socket.h"
#include "support/settings.h"

namespace quexon::test {
namespace {

namespace fs = std::filesystem;
using namespace pdus;
using testing::ElementsAre;

/// Long enough for several segments.
const std::string kRequest =
    Associate{proposed(1, kCtStorage), item(0x60, std::string(40'001, 'x'))}.request();

uint32_t bigEndian(std::string_view text) {
  uint32_t value = 0;
  for (const char byte : text) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

uint32_t littleEndian(std::string_view text) {
  return bigEndian(std::string(text.rbegin(), text.rend()));
}

// The checksum field is part of the covered bytes, so in ones' complement the 16-bit words of
// valid data add up to a multiple of 0xFFFF: 0x4500 and 0xBAFF give 0xFFFF. The added zero byte
// completes the last word when the length is odd.
bool hasValidChecksum(const std::string& covered) {
  uint32_t sum = 0;
  for (size_t at = 0; at < covered.size(); at += 2)
    sum += bigEndian((covered + '\0').substr(at, 2));
  return sum % 0xFFFF == 0;
}

/// Follows the one conversation of a file as TCP would.
struct Conversation {
  explicit Conversation(const fs::path& path) {
    const std::string file = readFile(path);
    EXPECT_EQ(file.substr(0, 11), std::string("XCP\0"
                                              "001.100",
                                              11));
    std::map<uint32_t, uint32_t> nextSequence;
    for (size_t at = 128; at < file.size();) {
      // The length is stored low byte first, so the two bytes are swapped for bigEndian: 36 00 in
      // hex is 54, a frame of 14 link, 20 IP and 20 TCP bytes without payload.
      const size_t length = bigEndian(std::string{file[at + 11], file[at + 10]});
      const std::string ip = file.substr(at + 28 + 14, 20),
                        tcp = file.substr(at + 28 + 34, length - 34);
      at += 28 + length;
      EXPECT_TRUE(hasValidChecksum(ip));
      // TCP's checksum also covers a pseudo header: both addresses (the IP header from byte 12),
      // the protocol number 6 and the TCP length.
      EXPECT_TRUE(hasValidChecksum(ip.substr(12) + be16(6) + be16(tcp.size()) + tcp));
      const uint32_t source = bigEndian(tcp.substr(0, 2)), sequence = bigEndian(tcp.substr(4, 4));
      // The first segment from a port sets its starting number; later ones must continue exactly
      // where the last ended.
      EXPECT_EQ(nextSequence.try_emplace(source, sequence).first->second, sequence);
      flags.push_back(tcp[13]);
      // SYN and FIN (the bits of mask 3) use up one sequence number without carrying a byte, so a
      // bare SYN adds 1 and 100 bytes of data add 100.
      nextSequence[source] += static_cast<uint32_t>(tcp.size() - 20 + ((tcp[13] & 3) != 0));
      EXPECT_LE(tcp.size() - 20, 32'000u);
      sentBy[source] += tcp.substr(20);
    }
    EXPECT_EQ(static_cast<uint8_t>(file[16]), flags.size());
    // Where the frames begin and end, by which readers of the format find them.
    EXPECT_EQ(littleEndian(file.substr(24, 4)), 128U);
    EXPECT_EQ(littleEndian(file.substr(28, 4)), file.size());
  }

  std::vector<int> flags;
  std::map<uint32_t, std::string> sentBy;
};

class Capture : public NetworkTest {
 protected:
  // The peer sends before the library waits, on the same thread: the system completes the
  // connection on the listening port and holds the bytes until they are read.
  int32_t receiveRequest() {
    peer = RawSocket::connectTo(port);
    peer.send(kRequest);
    peer.finishSending();
    int32_t association = -1;
    EXPECT_OK(QX_Wait_For_Association_On_Port("STORAGE_SERVICES", 0, server, port, &association));
    return association;
  }

  void converse() { EXPECT_OK(QX_Reject_Association(receiveRequest(), QX_REJECT_CALLED_TITLE)); }

  // Kept after the conversation because its local port is the key to what it sent in
  // Conversation::sentBy.
  RawSocket peer;
};

TEST_F(Capture, FileHoldsTheConversationAndIsPrivate) {
  // A listener on every address reports IPv4 peers as IPv6 ones.
  QXSocket listening = QX_INVALID_SOCKET;
  ASSERT_OK(QX_Close_Listen_Port(port));
  ASSERT_OK(QX_Get_Listen_Socket(&listening));
  writeFile("halvo.cap", "left over");
  ASSERT_OK(QX_Set_Bool_Config_Value(NETWORK_CAPTURE, 1));
  converse();

  Conversation seen("halvo.cap");
  EXPECT_TRUE(seen.sentBy[peer.localPort()] == kRequest);
  EXPECT_EQ(seen.sentBy[port], reject(1, 1, 7));
  // Data segments (PSH and ACK) go first, as their number depends on how the request was split.
  // What remains is the handshake of SYN, SYN-ACK and ACK, then a FIN and its ACK from each side.
  std::erase(seen.flags, 0x18);
  EXPECT_THAT(seen.flags, ElementsAre(0x02, 0x12, 0x10, 0x11, 0x10, 0x11, 0x10));
  EXPECT_EQ(fs::status("halvo.cap").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Capture, LinkInItsPlaceIsRefusedAndLeftAlone) {
  writeFile("victim", "kept");
  fs::create_symlink("victim", "halvo.cap");
  ASSERT_OK(QX_Set_Bool_Config_Value(NETWORK_CAPTURE, 1));
  // Capturing begins after the setting is made, so the message has to come from the conversation,
  // when the file is opened.
  testing::internal::CaptureStderr();
  converse();
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Quexon cannot open the capture file ./halvo.cap: it is a symbolic link, which is never "
      "followed\n");
  EXPECT_THAT(logLines(), HasLine("Unable to open ./halvo.cap"));
  EXPECT_EQ(readFile("victim"), "kept");
}

TEST_F(Capture, NumberedFilesStopAtTheirLimitAndRunOut) {
  ASSERT_OK(QX_Set_Long_Config_Value(CAPTURE_FILE_SIZE, 1));
  ASSERT_OK(QX_Set_Int_Config_Value(NUMBER_OF_CAP_FILES, 2));
  ASSERT_OK(QX_Set_Bool_Config_Value(REWRITE_CAPTURE_FILES, 0));
  ASSERT_OK(QX_Set_Bool_Config_Value(NETWORK_CAPTURE, 1));
  converse();
  // The next conversation replaces the peer, and its port with it.
  const uint32_t firstPeer = peer.localPort();
  converse();
  converse();
  EXPECT_FALSE(Conversation("halvo001.cap").sentBy[firstPeer].empty());
  // The second file reached its limit before any answer of the library was written to it, yet it
  // must still parse as a whole file.
  EXPECT_EQ(Conversation("halvo002.cap").sentBy[port], "");
  EXPECT_FALSE(fs::exists("halvo003.cap"));

  // With rewriting allowed the writer starts again at the first file, which now holds the latest
  // peer.
  ASSERT_OK(QX_Set_Bool_Config_Value(REWRITE_CAPTURE_FILES, 1));
  converse();
  EXPECT_FALSE(Conversation("halvo001.cap").sentBy[peer.localPort()].empty());
  EXPECT_TRUE(setting(NETWORK_CAPTURE));
}

TEST_F(Capture, ApplicationsTableHearsOnlyOfItsOwnConnections) {
  // Static, because lambdas that become plain function pointers cannot capture locals.
  static std::string events;
  static int32_t dataAnswer = 0;
  const NetworkCaptureCallbacks table = {
      nullptr,
      [](void*, int32_t, const char* name, int32_t, int32_t) { return events = name, 0; },
      [](void*) { events += " shutdown"; },
      [](void*, const void*, const void* acceptor) -> void* {
        events +=
            " new " + std::to_string(ntohs(static_cast<const sockaddr_in*>(acceptor)->sin_port));
        return &events;
      },
      [](void*, void*) { events += " free"; },
      [](void*, void*, const void*, const void*) { return events += " opened", 0; },
      [](void*, void*, const void*, const void*) { return events += " closed", 0; },
      [](void*, void*, const void*, const void*, const void*, int32_t) { return dataAnswer; }};

  // One association is made with capture off and one under the built-in writer. The table is
  // registered later and must hear of neither, not even when they close.
  const int32_t madeWhileOff = receiveRequest();
  ASSERT_OK(QX_Set_Bool_Config_Value(NETWORK_CAPTURE, 1));
  const int32_t madeUnderTheWriter = receiveRequest();
  ASSERT_OK(QX_Register_Network_Capture_Callbacks(&table));
  for (const int32_t id : {madeWhileOff, madeUnderTheWriter}) {
    EXPECT_OK(QX_Reject_Association(id, QX_REJECT_CALLED_TITLE));
  }
  converse();
  EXPECT_EQ(events, "./halvo.cap new " + std::to_string(port) + " opened closed free");
  EXPECT_TRUE(setting(NETWORK_CAPTURE));
  // A data callback that returns anything but 0, here 1, switches the capture setting off.
  dataAnswer = 1;
  converse();
  EXPECT_FALSE(setting(NETWORK_CAPTURE));
}

}  // namespace
}  // namespace quexon::test

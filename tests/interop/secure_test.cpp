// Associations over TLS with DCMTK. The library has no TLS of its own: this file is an
// application's secure transport over OpenSSL, given to the library as its function table.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

#include "support/images.h"
#include "support/network_test.h"
#include "support/peer_process.h"
#include "support/programs.h"

namespace quexon::test {
namespace {

using testing::HasSubstr;

/// What the operations answer when OpenSSL or the connection fails.
constexpr int32_t kSecureFailed = 1;

/// Both ends trust only the one self-signed certificate, and both insist on the other's.
class Tls {
 public:
  Tls(const char* key, const char* certificate, const char* trusted)
      : context_(SSL_CTX_new(TLS_method())) {
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    isReady_ = SSL_CTX_use_certificate_chain_file(context_, certificate) == 1 &&
               SSL_CTX_use_PrivateKey_file(context_, key, SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_load_verify_locations(context_, trusted, nullptr) == 1;
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  Tls(const Tls&) = delete;
  Tls& operator=(const Tls&) = delete;
  ~Tls() { SSL_CTX_free(context_); }

  bool isReady() const { return isReady_; }
  SSL_CTX* context() const { return context_; }

  /// Channels started and not yet closed.
  std::atomic<int> open{0};

 private:
  SSL_CTX* context_;
  bool isReady_ = false;
};

/// The end of a time-out in seconds: 0 polls, a negative one is endless.
class Deadline {
 public:
  explicit Deadline(int32_t seconds)
      : isEndless_(seconds < 0),
        end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

  int milliseconds() const {
    if (isEndless_) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
  }

 private:
  bool isEndless_;
  std::chrono::steady_clock::time_point end_;
};

enum class Wait { Ready, TimedOut, Failed };

/// After an OpenSSL call that did not complete: waits until the socket can give what it wants.
Wait awaitSocket(SSL* ssl, int result, const Deadline& deadline) {
  pollfd socket{.fd = SSL_get_fd(ssl), .events = 0, .revents = 0};
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ: socket.events = POLLIN; break;
    case SSL_ERROR_WANT_WRITE: socket.events = POLLOUT; break;
    default: ERR_clear_error(); return Wait::Failed;
  }
  int ready = 0;
  do ready = poll(&socket, 1, deadline.milliseconds());
  while (ready < 0 && errno == EINTR);
  if (ready < 0) return Wait::Failed;
  return ready == 0 ? Wait::TimedOut : Wait::Ready;
}

int32_t QX_CALL startTls(QXSocket socket, int32_t side, void* context, void** channel) {
  Tls& tls = *static_cast<Tls*>(context);
  SSL* ssl = SSL_new(tls.context());
  if (!ssl || SSL_set_fd(ssl, socket) != 1) {
    SSL_free(ssl);
    return kSecureFailed;
  }
  if (side == QX_SECURE_CONNECTED) {
    // The peer is the host that was called.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), kLoopback);
    SSL_set_connect_state(ssl);
  } else {
    SSL_set_accept_state(ssl);
  }
  const Deadline deadline(kPatience);
  for (int result = SSL_do_handshake(ssl); result != 1; result = SSL_do_handshake(ssl)) {
    if (awaitSocket(ssl, result, deadline) != Wait::Ready) {
      SSL_free(ssl);
      return kSecureFailed;
    }
  }
  ++tls.open;
  *channel = ssl;
  return QX_SECURE_OK;
}

/// Reads or writes some of the bytes, as OpenSSL allows, within the time-out.
template <typename Move>
int32_t transfer(void* channel, uint32_t* count, int32_t timeout, Move move) {
  SSL* ssl = static_cast<SSL*>(channel);
  const Deadline deadline(timeout);
  for (;;) {
    size_t moved = 0;
    const int result = move(ssl, &moved);
    if (result == 1) {
      *count = static_cast<uint32_t>(moved);
      return QX_SECURE_OK;
    }
    switch (awaitSocket(ssl, result, deadline)) {
      case Wait::Ready: continue;
      case Wait::TimedOut: return QX_SECURE_TIMED_OUT;
      case Wait::Failed: return kSecureFailed;
    }
  }
}

int32_t QX_CALL readTls(void* channel, void*, void* buffer, uint32_t length, uint32_t* count,
                        int32_t timeout) {
  return transfer(channel, count, timeout,
                  [&](SSL* ssl, size_t* moved) { return SSL_read_ex(ssl, buffer, length, moved); });
}

int32_t QX_CALL writeTls(void* channel, void*, const void* buffer, uint32_t length, uint32_t* count,
                         int32_t timeout) {
  return transfer(channel, count, timeout, [&](SSL* ssl, size_t* moved) {
    return SSL_write_ex(ssl, buffer, length, moved);
  });
}

void QX_CALL closeTls(void* channel, void* context) {
  SSL* ssl = static_cast<SSL*>(channel);
  SSL_shutdown(ssl);  // best effort: the library closes the socket next
  SSL_free(ssl);
  --static_cast<Tls*>(context)->open;
}

constexpr SecureSocketFunctions kOpenSsl{startTls, readTls, writeTls, closeTls};

/// Throwaway keys: one pair that both ends trust, and a stranger's.
void makeCertificates() {
  for (const char* name : {"trusted", "stranger"}) {
    runProgram(std::string("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                           "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout ") +
               name + ".key -out " + name + ".pem");
  }
}

/// DCMTK's options for TLS with one of those pairs, trusting the first.
std::vector<std::string> tlsOptions(const std::string& name) {
  return {"+tls", name + ".key", name + ".pem", "-pw", "+cf", "trusted.pem"};
}

std::vector<std::string> operator+(std::vector<std::string> left,
                                   const std::vector<std::string>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

class DcmtkTls : public NetworkTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NetworkTest::SetUp());
    // A write to a peer that has gone would end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_NO_FATAL_FAILURE(makeCertificates());
    tls_.emplace("trusted.key", "trusted.pem", "trusted.pem");
    ASSERT_TRUE(tls_->isReady());
  }

  void TearDown() override {
    EXPECT_EQ(tls_ ? tls_->open.load() : 0, 0) << "a channel was not closed";
    NetworkTest::TearDown();
  }

  /// On a thread of its own: waits for a secure request to SERVER and gives its status, and the
  /// pending association to `work` when there is one.
  std::future<QXStatus> serveSecurely(const char* serviceList, std::function<void(int32_t)> work) {
    return std::async(std::launch::async, [this, serviceList, work = std::move(work)] {
      int32_t association = -1;
      const QXStatus status = QX_Wait_For_Secure_Association_On_Port(
          serviceList, kPatience, server, port, &association, &kOpenSsl, &*tls_);
      if (status == QX_OK) work(association);
      return status;
    });
  }

  /// storescp over TLS on a free port, storing into the folder "received".
  std::unique_ptr<PeerProcess> startSecureStorescp() {
    port = unusedPort();
    std::filesystem::create_directory("received");
    auto peer = std::make_unique<PeerProcess>(
        std::vector<std::string>{"storescp"} + tlsOptions("trusted") +
        std::vector<std::string>{"-od", "received", std::to_string(port)});
    EXPECT_TRUE(peer->listensOn(port));
    return peer;
  }

  std::optional<Tls> tls_;
};

TEST_F(DcmtkTls, StorescuStoresThroughOurAcceptor) {
  writeFile("image.dump",
            "(0008,0016) UI =CTImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.9.10]\n"
            "(0010,0010) PN [Doe^John]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
            "(0028,0010) US 2\n(0028,0011) US 2\n(0028,0100) US 8\n(0028,0101) US 8\n"
            "(0028,0102) US 7\n(0028,0103) US 0\n(7fe0,0010) OB 01\\02\\03\\04\n");
  runProgram("dump2dcm +te image.dump image.dcm");
  auto acceptor = serveSecurely("STORAGE_SERVICES", [](int32_t association) {
    ASSERT_OK(QX_Accept_Association(association));
    int32_t store = readMessageOf(association, C_STORE_RQ);
    EXPECT_EQ(textOf(store, QX_ATT_PATIENT_NAME), "Doe^John");
    EXPECT_EQ(bytesOf(store, QX_ATT_PIXEL_DATA), "\x01\x02\x03\x04");
    respond(association, "STANDARD_CT", C_STORE_RSP);
    QX_Free_Message(&store);
    expectClosed(association);
  });
  PeerProcess peer(
      std::vector<std::string>{"storescu"} + tlsOptions("trusted") +
      std::vector<std::string>{"-aec", "SERVER", kLoopback, std::to_string(port), "image.dcm"});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  EXPECT_OK(acceptor.get());
}

/// What an acceptor does for echoscu: accept, answer its echo, and see it release.
void answerOneEcho(int32_t association) {
  ASSERT_OK(QX_Accept_Association(association));
  int32_t echo = readMessageOf(association, C_ECHO_RQ);
  respond(association, "STANDARD_ECHO", C_ECHO_RSP);
  QX_Free_Message(&echo);
  expectClosed(association);
}

TEST_F(DcmtkTls, EchoscuIsAnsweredByOurAcceptor) {
  auto acceptor = serveSecurely("VERIFICATION_SERVICES", answerOneEcho);
  PeerProcess peer(std::vector<std::string>{"echoscu"} + tlsOptions("trusted") +
                   std::vector<std::string>{"-aec", "SERVER", kLoopback, std::to_string(port)});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  EXPECT_OK(acceptor.get());
}

struct Intruder {
  const char* name;
  std::vector<std::string> options;
};

class DcmtkTlsIntruder : public DcmtkTls, public testing::WithParamInterface<Intruder> {};

/// No association comes of a peer that we cannot check, and the next secure one works.
TEST_P(DcmtkTlsIntruder, GetsNoAssociation) {
  auto refused = serveSecurely("VERIFICATION_SERVICES", [](int32_t association) {
    ADD_FAILURE() << "an association was handed out";
    QX_Abort_Association(&association);
  });
  PeerProcess intruder(std::vector<std::string>{"echoscu"} + GetParam().options +
                       std::vector<std::string>{"-aec", "SERVER", kLoopback, std::to_string(port)});
  EXPECT_NE(intruder.wait(), 0) << intruder.output();
  EXPECT_EQ(refused.get(), QX_ERR_ABORTED_IN_NEGOTIATION);

  auto acceptor = serveSecurely("VERIFICATION_SERVICES", answerOneEcho);
  PeerProcess peer(std::vector<std::string>{"echoscu"} + tlsOptions("trusted") +
                   std::vector<std::string>{"-aec", "SERVER", kLoopback, std::to_string(port)});
  EXPECT_EQ(peer.wait(), 0) << peer.output();
  EXPECT_OK(acceptor.get());
}

INSTANTIATE_TEST_SUITE_P(Peers, DcmtkTlsIntruder,
                         testing::Values(Intruder{"Plain", {}},
                                         Intruder{"Untrusted", tlsOptions("stranger")},
                                         Intruder{"Anonymous", {"+tla", "-ic"}}),
                         [](const testing::TestParamInfo<Intruder>& peer) {
                           return peer.param.name;
                         });

TEST_F(DcmtkTls, StorescpStoresFromOurRequestor) {
  const auto peer = startSecureStorescp();
  int32_t association = -1;
  ASSERT_OK(QX_Open_Secure_Association(client, &association, "STORESCP", &port, kLoopback,
                                       "STORAGE_SERVICES", &kOpenSsl, &*tls_));

  const Image image{.rows = 64, .columns = 64, .bitsAllocated = 16};
  int32_t message = openCtImage(image, "1.2.826.0.1.3680043.9.11");
  ASSERT_OK(QX_Send_Request_Message(association, message));
  QX_Free_Message(&message);
  int32_t response = readMessageOf(association, C_STORE_RSP);
  EXPECT_EQ(textOf(response, QX_ATT_STATUS), "0");
  QX_Free_Message(&response);
  EXPECT_OK(QX_Close_Association(&association));

  const std::string file = "received/CT.1.2.826.0.1.3680043.9.11";
  EXPECT_THAT(runProgram("dcmdump +P 0010,0010 " + file), HasSubstr("Doe^Jane"));
  runProgram("dcmdump +W . " + file);
  EXPECT_TRUE(readFile("CT.1.2.826.0.1.3680043.9.11.0.raw") == image.pixels()) << "other pixels";
}

// The secure transport is given slices: a read on a secure association keeps its time-out to the
// fraction of a second, and an abort from another thread ends it within a second.
TEST_F(DcmtkTls, AbortFromAnotherThreadEndsASecureRead) {
  using std::chrono::steady_clock;
  const auto peer = startSecureStorescp();
  int32_t association = -1;
  ASSERT_OK(QX_Open_Secure_Association(client, &association, "STORESCP", &port, kLoopback,
                                       "STORAGE_SERVICES", &kOpenSsl, &*tls_));
  int32_t message = -1;
  char* service = nullptr;
  uint16_t command = 0;
  auto start = steady_clock::now();
  EXPECT_EQ(QX_Read_Message(association, 1, &message, &service, &command), QX_ERR_TIMED_OUT);
  EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(1500));

  auto read = std::async(std::launch::async, [&] {
    return QX_Read_Message(association, 40, &message, &service, &command);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int32_t copy = association;
  start = steady_clock::now();
  EXPECT_OK(QX_Abort_Association(&copy));
  EXPECT_EQ(read.get(), QX_ERR_ASSOCIATION_ABORTED);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(1 + 1));
}

TEST_F(DcmtkTls, StorescpWithoutTlsIsNotOpened) {
  port = unusedPort();
  const PeerProcess peer({"storescp", std::to_string(port)});
  ASSERT_TRUE(peer.listensOn(port));
  int32_t association = -1;
  EXPECT_NE(QX_Open_Secure_Association(client, &association, "STORESCP", &port, kLoopback,
                                       "STORAGE_SERVICES", &kOpenSsl, &*tls_),
            QX_OK);
  EXPECT_EQ(association, -1);
}

}  // namespace
}  // namespace quexon::test

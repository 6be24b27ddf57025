// The fixture of tests that use associations. It uses the public interface and loopback only.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/library_test.h"

namespace quexon::test {

inline constexpr char kLoopback[] = "127.0.0.1";

/// How long a test waits for what must happen, in seconds.
inline constexpr int32_t kPatience = 30;

/// Service lists of STANDARD_CT in one syntax each: CT_IMPLICIT, CT_EXPLICIT, CT_BIG, CT_DEFLATED
/// and CT_RLE, with their syntax lists ONLY_IMPLICIT and so on.
extern const char kCtInOneSyntaxEach[];

struct Image;

/// The SOP Class UID of a CT image.
inline constexpr char kCtClass[] = "1.2.840.10008.5.1.4.1.1.2";

/// A C-STORE-RQ of STANDARD_CT with the image, patient Doe^Jane and that instance UID, ready to be
/// sent. The caller frees it.
int32_t openCtImage(const Image& image, const char* instance);

/// Reads the next message, which must be of that command. The caller frees it.
int32_t readMessageOf(int32_t association, uint16_t command, int32_t timeout = kPatience);

/// Sends a response of that service and command, with that status and, when given, patient name.
void respond(int32_t association, const char* service, uint16_t command, uint16_t status = 0,
             const char* patient = nullptr);

/// The acceptor's side of a single exchange: answers the next message, a request of that command,
/// with success, and then finds that the peer has released the association.
void answerThenExpectClosed(int32_t association, const char* service, uint16_t request,
                            uint16_t response);

/// Reads the next message, a C-STORE-RQ of STANDARD_CT, into `runs` through collectRuns (see
/// support/streams.h) and answers it with success.
void storeIntoRuns(int32_t association, std::vector<std::string>& runs);

/// The status of the next read on the association, which is to fail.
QXStatus failedRead(int32_t association);

/// The next read on the association finds that the peer has released it.
void expectClosed(int32_t association);

/// The applications "CLIENT" and "SERVER" are registered, and the library listens on a free port,
/// which is also TCPIP_LISTEN_PORT.
class NetworkTest : public LibraryTest {
 protected:
  void SetUp() override;

  /// Opens an association from CLIENT to that port.
  QXStatus open(int32_t* association, const char* serviceList, const char* calledTitle = "SERVER");

  /// On a thread of its own: waits for a request to SERVER and gives the pending association to
  /// `work`. The future waits for that thread when it goes.
  std::future<void> serve(const char* serviceList, std::function<void(int32_t)> work);

  int32_t client = -1;
  int32_t server = -1;
  int32_t port = 0;
};

}  // namespace quexon::test

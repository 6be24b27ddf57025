// Serving an association that asks for verification only (PS3.4 A.4).
#include "network/association/echo_session.h"

#include "foundation/log/log.h"
#include "message/object/objects.h"
#include "network/dimse/dimse.h"
#include "quexon/library.h"
#include "quexon/services.h"

namespace quexon {
namespace {

/// How long the session waits for the next request.
constexpr int32_t kEchoTimeout = 15;

void logFailure(const char* what, QXStatus status, uint16_t level = QX_LOG_ERROR) {
  QXlog(level, "%s", what);
  QXlog(level, "|   %s", QX_Error_Message(status));
}

}  // namespace

// Serves one request per turn and returns at the first failure or the first command other than
// C-ECHO-RQ. readMessage may already have answered echoes by itself, and those do not show up
// here.
void HandleEchoSession(SesObj& session) {
  while (true) {
    int32_t messageId = kNoId;
    const char* serviceName = nullptr;
    uint16_t command = 0;
    const QXStatus status =
        readMessage(session, kEchoTimeout, false, kLastTag, {&messageId, &serviceName, &command});
    // MapReadError gives this status after it has dealt with the peer's release request and
    // destroyed the session, so nothing on this path may touch the session again.
    if (status == QX_ERR_ASSOCIATION_CLOSED) {
      QXlog(QX_LOG_INFO, "DICOM Echo association closed");
      return;
    }
    if (status == QX_ERR_TIMED_OUT) {
      QXlog(QX_LOG_ERROR, "Timed out while handling echo response:");
      return;
    }
    if (status != QX_OK) {
      logFailure("Read error while handling echo request:", status,
                 hasPeerEnded(status) ? QX_LOG_INFO : QX_LOG_ERROR);
      return;
    }
    const bool isEcho = command == C_ECHO_RQ;
    const QXStatus answer = isEcho ? answerEcho(session, messageId) : QX_ERR_PEER_MESSAGE;
    // answerEcho frees the request that it is given, so a message is left to free here just when
    // the command was another one.
    if (!isEcho) freeObject(&messageId, "HandleEchoSession", QX_ERR_MESSAGE_ID);
    if (answer != QX_OK) {
      logFailure("Error while sending echo response:", answer);
      return;
    }
  }
}

}  // namespace quexon

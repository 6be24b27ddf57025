// Reading a message into the application's stream function as a Part 10 file, without holding its
// data set: the meta information is written, and then the received bytes as they come (PS3.10 7).
#include "foundation/config/config.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "network/dimse/dimse.h"
#include "quexon/dimse.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

// Passes a received message to an application function as it arrives, so the data set is never
// gathered in memory. QX_Read_To_Stream reads just the command group, writes a file beginning
// built from it, and then lets ReadMessageToStream forward the data set in the syntax it came in.
// QX_Continue_Read_Message_To_Stream enters at that last step, for a message already read up to a
// tag. Both depend on the partial read that the session keeps for the message, which holds the
// bytes not yet consumed and the context id. Most failures inside the data set abort the
// association, because its unread remainder would otherwise be taken for the next message.
constexpr char kReadName[] = "QX_Read_To_Stream";
constexpr uint8_t kMetaVersion[] = {0x00, 0x01};

// The application's function with the two values handed back to it on each call. userInfo is
// passed through untouched, and a result other than QX_OK stops the delivery.
struct StreamTarget {
  int32_t messageId;
  void* userInfo;
  StreamWriteFn function;

  QXStatus write(Bytes block, bool isFirst, bool isLast) const {
    return function(messageId, userInfo, static_cast<uint32_t>(block.size()), block.data(), isFirst,
                    isLast);
  }
};

// A source attribute that cannot be read is an error, not a gap: a message without an Affected SOP
// Instance UID, for instance, gets no file beginning.
QXStatus copyText(MsgObj& from, Tag source, MsgObj& to, Tag target) {
  QX_ASSIGN_OR_RETURN(const String text, readText(from, source));
  const QXStatus status = setValue(to, target, std::string_view(text));
  return isStored(status) ? QX_OK : status;
}

QXStatus failedStep(const char* step, QXStatus status, uint16_t level = QX_LOG_ERROR) {
  QXlog_Function(kReadName, level, "%s failed with error %d (%s)", step, status,
                 QX_Error_Message(status));
  return status;
}

/// An association that ends before a message comes is no failure of the read: the reading of the
/// command group has logged how it ended, as an error when that came inside the message.
QXStatus failedFirstStep(QXStatus status) {
  return failedStep("QX_Read_Message_To_Tag", status,
                    hasPeerEnded(status) ? QX_LOG_INFO : QX_LOG_ERROR);
}

// The function has stopped in the middle of a data set, so the association is given up rather than
// left with blocks that nobody reads.
QXStatus refusedBlock(SesObj& session) {
  QXlog_Function("ReadMessageToStream", QX_LOG_ERROR, "User callback cound not process data");
  AbortSession(session);
  return QX_ERR_CALLBACK_FAILED;
}

/// The preamble, the prefix and the file meta information of the message, as the first run.
QXStatus writeFileBeginning(MsgObj& message, const StreamTarget& target) {
  // A temporary object that lives only for this call. It is filled completely before encoding
  // starts, so a missing UID or an unknown syntax is found before the function has received a
  // single block.
  OwnedObject file = QXI_CreateMsgObject(ObjectKind::File);
  file->needExtras().fileBlock = std::make_unique<FileBlock>();
  QX_RETURN_IF_ERROR(QXI_AddTag(*file, QX_ATT_FILE_META_INFORMATION_GROUP_LENGTH, Vr::UL).status());
  QX_RETURN_IF_ERROR(
      setValueFromBuffer(*file, QX_ATT_FILE_META_INFORMATION_VERSION, Bytes(kMetaVersion)));
  QX_RETURN_IF_ERROR(
      copyText(message, QX_ATT_AFFECTED_SOP_CLASS_UID, *file, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID));
  QX_RETURN_IF_ERROR(copyText(message, QX_ATT_AFFECTED_SOP_INSTANCE_UID, *file,
                              QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID));
  const std::string syntax = syntaxUid(message.transferSyntax);
  if (syntax.empty()) return QX_ERR_TRANSFER_SYNTAX;
  QX_RETURN_IF_ERROR(setValue(*file, QX_ATT_TRANSFER_SYNTAX_UID, std::string_view(syntax)));
  const std::string classUid = configString(IMPLEMENTATION_CLASS_UID);
  QX_RETURN_IF_ERROR(setValue(*file, QX_ATT_IMPLEMENTATION_CLASS_UID, std::string_view(classUid)));
  const std::string version = configString(IMPLEMENTATION_VERSION);
  if (!version.empty()) {
    QX_RETURN_IF_ERROR(
        setValue(*file, QX_ATT_IMPLEMENTATION_VERSION_NAME, std::string_view(version)));
  }
  const auto sink = [&](Bytes block, BlockPlace place) {
    return target.write(block, place.isFirst, place.isLast);
  };
  StreamOutput output(sink);
  // The meta information is written in Explicit VR Little Endian whatever the message's own syntax
  // is; that one is only named in the Transfer Syntax UID and applies to the data set that
  // follows.
  const EncodeOptions options{.syntax = EXPLICIT_LITTLE_ENDIAN,
                              .mode = ExportMode::Media,
                              .range = {Tag(kMetaGroup, 0x0000), kLastMetaTag},
                              .withFileHeader = true};
  QX_RETURN_IF_ERROR(QXI_EncodeStream(*file, options, output));
  return output.finish();
}

/// Hands the rest of the data set to the function as it arrives, the bytes left from a reading
/// up to a tag first. A data set that does not arrive whole gets no last block.
QXStatus ReadMessageToStream(SesObj& session, MsgObj& message, const StreamTarget& target) {
  // Exists only while a data set of this message is still to be read. Without it nothing is
  // written and the association is left alone.
  PartialReadRec* partial = partialReadOf(session, message.id);
  if (!partial) {
    QXlog_Function("ReadMessageToStream", QX_LOG_ERROR, "Can't continue. No additional data");
    return QX_ERR_MESSAGE_ID;
  }
  StreamInput& input = partial->context.input;
  // Decoding has already consumed part of the deflated stream, so the bytes still to come could
  // not be inflated by themselves.
  if (partial->inflates) {
    QXlog_Function("ReadMessageToStream", QX_LOG_ERROR,
                   "Can't continue. The deflated data set has been decoded in part");
    AbortSession(session);
    return QX_ERR_TRANSFER_SYNTAX;
  }
  bool isFirst = true;
  bool isLast = input.hasLastBlock();
  // An empty remainder is passed on only if it is also the last block, so that the function still
  // learns of the end. If 300 bytes are left and two more blocks follow, the calls are flagged
  // first, neither, last. If nothing is left and more is to come, the first block from the network
  // carries the first flag.
  if (!input.available().empty() || isLast) {
    if (target.write(input.available(), true, isLast) != QX_OK) return refusedBlock(session);
    isFirst = false;
  }
  PdvSource source(*session.handle, configInt(INACTIVITY_TIMEOUT));
  source.expect(false, partial->contextId);
  while (!isLast) {
    const Result<InputBlock> block = source(isFirst);
    if (!block) {
      if (source.fault() == ReadFault::WrongPdv) {
        AbortSession(session);
        return QX_ERR_PEER_MESSAGE;
      }
      // Faults other than a wrong PDV or a timeout are left to MapReadError. Those two are handled
      // here, and both abort, since the data set cannot be resumed.
      if (source.fault() != ReadFault::TimedOut) return MapReadError(session, source);
      QXlog_Function("ReadMessageToStream", QX_LOG_ERROR, "Inactivity timeout, closing connection");
      AbortSession(session);
      return QX_ERR_TIMED_OUT_IN_TRANSFER;
    }
    isLast = block->isLast;
    if (target.write(block->bytes, std::exchange(isFirst, false), isLast) != QX_OK) {
      return refusedBlock(session);
    }
  }
  // Reached only after the function has accepted the last block; until then the partial read stays
  // with the session.
  endPartialRead(session);
  return QX_OK;
}

QXStatus readToStream(SesObj& session, int32_t timeout, const char** serviceName, uint16_t* command,
                      const StreamTarget& given) {
  int32_t messageId = kNoId;
  // Stopping at the first tag after the command group leaves the whole data set in the partial
  // read, for ReadMessageToStream to forward.
  if (const QXStatus read = readMessage(session, timeout, false, kFirstNonCommandTag,
                                        {&messageId, serviceName, command});
      read != QX_OK) {
    return failedFirstStep(read);
  }
  MsgObj& message = *findObject(messageId);
  // Destroys the message on every way out, so the id that the function receives is good only
  // during its calls.
  const OwnedObject owned(&message);
  // The service table's name outlives the message.
  const SopObj* service = QXI_GetSOPEntryByNumber(message.serviceIndex());
  *serviceName = service ? service->name : nullptr;
  // The caller could not know the id before the read and passed kNoId, so a copy is completed
  // here. The function then sees two runs, the file beginning and the data set, and the data set's
  // first block is again flagged as first.
  StreamTarget target = given;
  target.messageId = messageId;
  const QXStatus beginning = writeFileBeginning(message, target);
  if (beginning != QX_OK) {
    // The data set that is still to come would be taken for the next message.
    if (partialReadOf(session, messageId)) AbortSession(session);
    return failedStep("QX_Message_To_Stream", beginning);
  }
  const QXStatus delivered = ReadMessageToStream(session, message, target);
  if (delivered != QX_OK) return failedStep("QX_Continue_Read_Message_To_Stream", delivered);
  return QX_OK;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Read_To_Stream(int32_t associationId, int32_t timeout, char** serviceName,
                                   uint16_t* command, const char* fileName, void* userInfo,
                                   StreamWriteFn function) {
  return exported([&] {
    if (!function) {
      QXlog_Function(kReadName, QX_LOG_ERROR, "Invalid user callback function");
      return QX_ERR_NULL_PARAMETER;
    }
    if (!serviceName || !command) return QX_ERR_NULL_PARAMETER;
    (void)fileName;  // the file is the application's; nothing is opened by name
    const QXStatus status = runNetworkCall(associationId, kReadName, [&](SesObj& session) {
      if (!session.application()) return QX_ERR_NO_APPLICATIONS;
      return readToStream(session, timeout, const_cast<const char**>(serviceName), command,
                          {kNoId, userInfo, function});
    });
    if (status == QX_ERR_ASSOCIATION_ID) {
      QXlog_Function(kReadName, QX_LOG_ERROR, "QXI_sessionPtr returns an error %d (%s)", status,
                     QX_Error_Message(status));
    }
    return status;
  });
}

QXStatus QX_CALL QX_Continue_Read_Message_To_Stream(int32_t associationId, int32_t* messageId,
                                                    void* userInfo, StreamWriteFn function) {
  return exported([&] {
    if (!messageId || !function) return QX_ERR_NULL_PARAMETER;
    return runNetworkCall(associationId, "ReadMessageToStream", [&](SesObj& session) {
      if (session.isPending) return QX_ERR_INVALID_NOW;
      QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(*messageId));
      const QXStatus status =
          ReadMessageToStream(session, message, {*messageId, userInfo, function});
      // QX_ERR_MESSAGE_ID means that there was nothing to continue, so the message stays with the
      // application. After other failures of the delivery the data set is lost, and the message is
      // destroyed and its id cleared. On success the application still owns the message.
      if (status != QX_OK && status != QX_ERR_MESSAGE_ID) {
        QXI_DestroyObject(message);
        *messageId = kNoId;
      }
      return status;
    });
  });
}

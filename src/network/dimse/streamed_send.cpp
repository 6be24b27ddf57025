// Sending a Part 10 file that the application hands over in blocks, as a C-STORE-RQ, without
// holding its data set: the file is parsed only as far as the SOP Instance UID, that beginning
// becomes the message, and the rest of the file's bytes go into the PDVs as they come (PS3.10 7,
// PS3.7 9.3.1).
#include "foundation/application.h"
#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/services.h"
#include "media/file/file_object.h"
#include "media/stream/format.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "network/dimse/dimse.h"
#include "quexon/callbacks.h"
#include "quexon/dimse.h"
#include "quexon/library.h"
#include "quexon/tags.h"

namespace quexon {
namespace {

constexpr char kSendName[] = "SendMessageFromCallback";
constexpr char kToStreamName[] = "SendMessageFromCallbackToStream";

/// The file is parsed up to this tag, past the SOP Class and Instance UIDs; what lies beyond it is
/// passed on as it stands.
constexpr Tag kLastParsedTag{0x0008, 0x0019};

/// A group length of the parsed group would count only the part that is re-encoded.
constexpr Tag kParsedGroupLength{kLastParsedTag.group(), 0x0000};

/// The tag with which the application's function is called.
constexpr uint32_t kWholeFileTag = 0xFFFFFFFF;

/// The application's function and what it is to be asked next.
struct CallbackSourceRec {
  int32_t associationId;
  void* userInfo;
  ValueCallbackFn function;
  uint32_t offset = 0;  ///< of the first byte of the file that the parse did not consume
  QX_CALLBACK_REQUEST request = GIVE_DATA;
  bool isDeflated = false;  ///< the rest is a deflated data set from its first byte

  Result<InputBlock> next(bool isFirst) const {
    uint32_t length = request == GIVE_DATA_AT_OFFSET ? offset : 0;
    void* data = nullptr;
    int isLast = 0;
    const QXStatus answer =
        function(associationId, kWholeFileTag, userInfo, request, &length, &data, isFirst, &isLast);
    return blockFromCallback(answer, data, length, isLast);
  }
};

QXStatus logged(const char* what, QXStatus status) {
  QXlog_Function(kSendName, QX_LOG_ERROR, "%s failed. Error %d (%s)", what, status,
                 QX_Error_Message(status));
  return status;
}

/// What the parse of the file's beginning found.
struct ParsedBeginning {
  QX_TRANSFER_SYNTAX syntax = IMPLICIT_LITTLE_ENDIAN;
  bool hasRest = false;  ///< file bytes remain beyond what was parsed
  /// The beginning of a deflated data set, read apart for the UIDs that the request names, since
  /// the data set itself goes from its first byte; null for other syntaxes, or where it is broken.
  OwnedObject deflatedBeginning;
};

Result<QX_TRANSFER_SYNTAX> fileSyntax(MsgObj& file) {
  const Result<String> uid = readText(file, QX_ATT_TRANSFER_SYNTAX_UID);
  if (!uid) return logged("Get TRANSFER_SYNTAX", uid.status());
  const std::optional<QX_TRANSFER_SYNTAX> syntax = QXI_ConvertSyntaxToEnum(*uid);
  if (!syntax) return logged("QXI_ConvertSyntaxToEnum", QX_ERR_TRANSFER_SYNTAX);
  return *syntax;
}

/// Reads the meta information, and then the data set up to kLastParsedTag. A deflated data set is
/// passed on from its first byte, since its deflated bytes cannot be joined to a re-encoded
/// beginning, so its beginning is read into an object of its own.
Result<ParsedBeginning> parseBeginning(MsgObj& file, CallbackSourceRec& reader) {
  const auto source = [&](bool isFirst) { return reader.next(isFirst); };
  StreamReadCtx context;
  context.input.attach(BlockSource(source));
  const AppPtr echo = QXI_appObjPtr(ensureEchoApplication());
  DecodeOptions options{.syntax = EXPLICIT_LITTLE_ENDIAN,
                        .range = {.last = kLastMetaTag},
                        .application = echo.get(),
                        .isFile = true};
  DecodeOutcome outcome = QXI_DecodeStream(file, options, context);
  if (outcome.status != QX_OK) return logged("QX_Open_File_Upto_Tag", outcome.status);
  ParsedBeginning parsed;
  QX_ASSIGN_OR_RETURN(parsed.syntax, fileSyntax(file));
  reader.offset = static_cast<uint32_t>(outcome.offset);
  reader.isDeflated = syntaxTraits(parsed.syntax).deflated;
  parsed.hasRest = outcome.lastTag > kLastMetaTag;
  if (!parsed.hasRest) return parsed;
  options = {.syntax = parsed.syntax,
             .range = {outcome.lastTag, kLastParsedTag},
             .application = echo.get()};
  if (reader.isDeflated) {
    // What cannot be read here goes on as it is, for the receiver to judge, as the rest does.
    parsed.deflatedBeginning = QXI_CreateMsgObject(ObjectKind::File);
    if (QXI_DecodeStream(*parsed.deflatedBeginning, options, context).status != QX_OK) {
      parsed.deflatedBeginning.reset();
    }
    return parsed;
  }
  outcome = QXI_DecodeStream(file, options, context);
  if (outcome.status != QX_OK) return logged("QX_Open_File_Upto_Tag", outcome.status);
  reader.offset = static_cast<uint32_t>(outcome.offset);
  parsed.hasRest = outcome.lastTag > kLastParsedTag;
  return parsed;
}

/// A text of the command group, taken from the data set or else from the meta information. The
/// request names what it carries, and a file's meta information may name another instance than its
/// data set, which a receiver checks against the command.
void fillCommandUid(MsgObj& message, MsgObj& dataSet, const String& fromMeta, Tag dataSetTag,
                    Tag commandTag, const char* dataSetName, const char* commandName) {
  Result<String> text = readText(dataSet, dataSetTag);
  if (!text && fromMeta.empty()) {
    logged(dataSetName, text.status());
    return;
  }
  const String uid = text && !text->empty() ? std::move(*text) : fromMeta;
  if (!QXI_FindTag(message, commandTag) && !QXI_AddTag(message, commandTag, Vr::UI)) {
    logged(commandName, QX_ERR_SYSTEM);
    return;
  }
  const QXStatus status = setValue(message, commandTag, std::string_view(uid));
  if (!isStored(status)) logged(commandName, status);
}

String metaText(MsgObj& file, Tag tag, const char* name) {
  Result<String> text = readText(file, tag);
  if (text) return std::move(*text);
  logged(name, text.status());
  return {};
}

/// The service of the message: the named one, else that of the SOP class, else the first of the
/// association's whose accepted context has the message's syntax.
const SopObj* chooseService(SesObj& session, MsgObj& message, const char* serviceName) {
  if (serviceName) return QXI_GetSOPEntryByName(serviceName);
  const Result<String> uid = readText(message, QX_ATT_AFFECTED_SOP_CLASS_UID);
  if (uid && !uid->empty()) return QXI_GetSOPEntryByUID(*uid);
  if (!session.serviceList) return nullptr;
  for (const Service& entry : session.serviceList->services()) {
    for (const ContextObj& context : session.contexts) {
      if (context.service == entry.sop && context.transferSyntax == message.transferSyntax) {
        return entry.sop;
      }
    }
  }
  return nullptr;
}

QXStatus setStatusField(MsgObj& message, uint16_t status) {
  if (!QXI_FindTag(message, QX_ATT_STATUS) && !QXI_AddTag(message, QX_ATT_STATUS, Vr::US)) {
    QXlog_Function(kSendName, QX_LOG_ERROR, "Error Coding status code field: %s",
                   QX_Error_Message(QX_ERR_SYSTEM));
    return QX_ERR_SYSTEM;
  }
  const QXStatus set = setValue(message, QX_ATT_STATUS, status);
  if (isStored(set)) return QX_OK;
  QXlog_Function(kSendName, QX_LOG_ERROR, "Error Coding status code field: %s",
                 QX_Error_Message(set));
  return QX_ERR_SYSTEM;
}

/// Turns the parsed file into the C-STORE-RQ that carries it.
QXStatus makeMessage(SesObj& session, MsgObj& message, const ParsedBeginning& parsed,
                     uint16_t status, const char* serviceName) {
  const String classUid = metaText(message, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID,
                                   "Get QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID");
  const String instanceUid = metaText(message, QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID,
                                      "Get QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID");
  if (const QXStatus converted = fileToMessage(message); converted != QX_OK) {
    return logged("QX_File_To_Message", converted);
  }
  MsgObj& dataSet = parsed.deflatedBeginning ? *parsed.deflatedBeginning : message;
  fillCommandUid(message, dataSet, classUid, QX_ATT_SOP_CLASS_UID, QX_ATT_AFFECTED_SOP_CLASS_UID,
                 "Get QX_ATT_SOP_CLASS_UID", "Set QX_ATT_AFFECTED_SOP_CLASS_UID");
  fillCommandUid(message, dataSet, instanceUid, QX_ATT_SOP_INSTANCE_UID,
                 QX_ATT_AFFECTED_SOP_INSTANCE_UID, "Get QX_ATT_SOP_INSTANCE_UID",
                 "Set QX_ATT_AFFECTED_SOP_INSTANCE_UID");
  message.transferSyntax = parsed.syntax;
  if (TagObj* groupLength = QXI_FindTag(message, kParsedGroupLength)) {
    deleteAttribute(message, *groupLength);
  }
  const SopObj* service = chooseService(session, message, serviceName);
  if (!service) {
    QXlog_Function(kSendName, QX_LOG_ERROR, "Acceptable service not found for session [%d].",
                   session.id);
    return QX_ERR_SERVICE_NOT_CONFIGURED;
  }
  setService(message, service->name, C_STORE_RQ);
  return setStatusField(message, status);
}

/// A file may hold a deflated data set of odd length, but PDVs are even: PS3.5 A.5 pads the
/// deflated stream with one zero byte.
QXStatus padDeflated(const CallbackSourceRec& reader, StreamOutput& output) {
  constexpr uint8_t kPad[] = {0x00};
  if (reader.isDeflated && output.position() % 2 != 0) output.write(Bytes(kPad));
  return output.status();
}

/// The rest of the file, from where the parse stopped, as the application gives it.
QXStatus passRest(CallbackSourceRec& reader, StreamOutput& output) {
  reader.request = GIVE_DATA_AT_OFFSET;
  bool isFirst = true;
  while (true) {
    const Result<InputBlock> block = reader.next(std::exchange(isFirst, false));
    reader.request = GIVE_DATA;
    if (!block) {
      QXlog_Function(kToStreamName, QX_LOG_ERROR,
                     "SendMessageFromCallbackToStream failed. Error %d (%s)", block.status(),
                     QX_Error_Message(block.status()));
      return block.status();
    }
    output.writeBulk(block->bytes);
    if (output.status() != QX_OK) {
      QXlog_Function(kToStreamName, QX_LOG_ERROR,
                     "SendMessageFromCallbackToStream failed to stream buffer. Error %d (%s)",
                     output.status(), QX_Error_Message(output.status()));
      return output.status();
    }
    if (block->isLast) return padDeflated(reader, output);
  }
}

QXStatus sendFile(SesObj& session, MsgObj& message, CallbackSourceRec& reader,
                  const ParsedBeginning& parsed, const char* serviceName) {
  SendState state{.dataSetFollows = parsed.hasRest};
  const QXStatus set = SetMessage(session, message, std::nullopt, serviceName, state);
  if (set != QX_OK) {
    logged("SetMessage", set);
    return set == QX_ERR_SERVICE_UNACCEPTABLE ? QX_ERR_SYSTEM : set;
  }
  const auto rest = [&](StreamOutput& output) { return passRest(reader, output); };
  const QXStatus sent = sendCompletedMessage(
      session, message, state, parsed.hasRest ? std::optional(DataSetTail(rest)) : std::nullopt);
  if (sent == QX_ERR_ASSOCIATION_ABORTED) return sent;
  if (sent != QX_OK) return QX_ERR_SYSTEM;
  recordSentMessage(session, message, state);
  return QX_OK;
}

QXStatus SendMessageFromCallback(SesObj& session, std::optional<uint16_t> status,
                                 const char* serviceName, const char* fileName, void* userInfo,
                                 ValueCallbackFn function) {
  if (session.isPending) return QX_ERR_INVALID_NOW;
  FreeNegotiatedParameters(session);
  if (dimseOf(session).messageIsBroken) {
    AbortSession(session);
    return QX_ERR_ASSOCIATION_ABORTED;
  }
  const OwnedObject message = createEmptyFile(fileName ? fileName : "");
  CallbackSourceRec reader{session.id, userInfo, function};
  QX_ASSIGN_OR_RETURN(const ParsedBeginning parsed, parseBeginning(*message, reader));
  QX_RETURN_IF_ERROR(makeMessage(session, *message, parsed, status.value_or(0), serviceName));
  return sendFile(session, *message, reader, parsed, serviceName);
}

QXStatus QXI_Send_Request(int32_t associationId, const char* serviceName, const char* fileName,
                          void* userInfo, ValueCallbackFn function) {
  if (!function) {
    QXlog_Function("QXI_Send_Request", QX_LOG_ERROR, "Invalid user callback function");
    return QX_ERR_NULL_PARAMETER;
  }
  return runNetworkCall(associationId, "QXI_Send_Request", [&](SesObj& session) {
    return SendMessageFromCallback(session, std::nullopt, serviceName, fileName, userInfo,
                                   function);
  });
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Send_Request(int32_t associationId, const char* fileName, void* userInfo,
                                 ValueCallbackFn function) {
  return exported(
      [&] { return QXI_Send_Request(associationId, nullptr, fileName, userInfo, function); });
}

QXStatus QX_CALL QX_Send_Request_For_Service(int32_t associationId, const char* serviceName,
                                             const char* fileName, void* userInfo,
                                             ValueCallbackFn function) {
  return exported([&] {
    if (!serviceName) return QX_ERR_NULL_PARAMETER;
    return QXI_Send_Request(associationId, serviceName, fileName, userInfo, function);
  });
}

QXStatus QX_CALL QX_Send_Response(int32_t associationId, uint16_t status, const char* fileName,
                                  void* userInfo, ValueCallbackFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    return runNetworkCall(associationId, "QX_Send_Response", [&](SesObj& session) {
      return SendMessageFromCallback(session, status, nullptr, fileName, userInfo, function);
    });
  });
}

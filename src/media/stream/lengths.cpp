// The length calls.
#include "foundation/exported.h"
#include "media/stream/planner.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "quexon/streams.h"

namespace quexon {
namespace {

static_assert(kUndefinedLength == QX_UNDEFINED_LENGTH);

QXStatus measure(MsgObj& object, const EncodeOptions& options, Planner& planner) {
  if (!isTransferSyntax(options.syntax)) return QX_ERR_TRANSFER_SYNTAX;
  QX_RETURN_IF_ERROR(decodePending(object));
  TagObj* attribute = object.attributes.first();
  while ((attribute = planner.firstSelected(attribute))) {
    QX_ASSIGN_OR_RETURN(attribute, planner.planNext(object, *attribute));
  }
  return QX_OK;
}

QXStatus giveLength(MsgObj& object, const EncodeOptions& options, uint32_t* length) {
  if (!length) return QX_ERR_NULL_PARAMETER;
  *length = 0;
  QX_ASSIGN_OR_RETURN(*length, encodedLength(object, options));
  return QX_OK;
}

}  // namespace

Result<uint32_t> encodedLength(MsgObj& object, const EncodeOptions& options) {
  Planner planner(options, nullptr);
  QX_RETURN_IF_ERROR(measure(object, options, planner));
  if (!planner.isSizeKnown()) return kUndefinedLength;
  if (planner.size() >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  return static_cast<uint32_t>(planner.size());
}

Result<RecordOffsets> CalcDirRecordOffsets(MsgObj& directory, const EncodeOptions& options,
                                           uint64_t position) {
  RecordOffsets offsets{.byItemId = directory.kind == ObjectKind::Dicomdir};
  Planner planner(options, nullptr);
  planner.noteItemsIn(offsets, position);
  QX_RETURN_IF_ERROR(measure(directory, options, planner));
  return offsets;
}

bool usesUndefinedLengthSequences(const MsgObj& object) {
  return configBool(object.kind == ObjectKind::Dicomdir ? EXPORT_UNDEFINED_LENGTH_SQ_IN_DICOMDIR
                                                        : EXPORT_UNDEFINED_LENGTH_SQ);
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Get_Stream_Length(int32_t msgID, uint32_t startTag, uint32_t stopTag,
                                      uint32_t* length, QX_TRANSFER_SYNTAX syntax) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(msgID));
    return giveLength(object,
                      {.syntax = syntax,
                       .undefinedLengthSequences = usesUndefinedLengthSequences(object),
                       .range = {startTag, stopTag}},
                      length);
  });
}

QXStatus QX_CALL QXI_GetStreamLength(void* application, QXMsgObj* object, uint32_t startTag,
                                     uint32_t stopTag, uint32_t* length, QX_TRANSFER_SYNTAX syntax,
                                     uint32_t exportMode, uint32_t undefinedLengthSequences) {
  return exported([&] {
    if (!object) return QX_ERR_NULL_PARAMETER;
    const bool isMode = exportMode <= static_cast<uint32_t>(ExportMode::Network);
    return giveLength(*object,
                      {.syntax = syntax,
                       .mode = isMode ? static_cast<ExportMode>(exportMode) : ExportMode::Stream,
                       .undefinedLengthSequences = undefinedLengthSequences != 0,
                       .range = {startTag, stopTag},
                       .application = static_cast<const AppObj*>(application)},
                      length);
  });
}

/*
 * Fills a file object from blocks that the caller's callback delivers. The exported calls differ
 * only in the FileReadOptions they pass to openFile(), which checks the arguments and wraps the
 * callback as a block source. Stream_To_File() then binds the application's callbacks and runs the
 * decoder. A DICOMDIR takes a path of its own, which drops the old records before decoding and
 * links the new ones into entities afterwards.
 */
#include "media/file/file_reader.h"

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "media/dicomdir/entities.h"
#include "media/file/file_object.h"
#include "message/value/callbacks.h"
#include "quexon/files.h"
#include "quexon/library.h"

namespace quexon {
namespace {

// The object stays locked from the clearing to the building of the tree, so other holders of its
// lock do not meet a directory without its entities.
DecodeOutcome Stream_To_DICOMDIR(MsgObj& object, DecodeOptions options, BlockSource source) {
  Lock lock(object.lock);
  const Result<Directory> directory = directoryOf(&object);
  if (directory) clearDirectory(*directory);
  options.isDirectory = true;
  DecodeOutcome outcome = QXI_DecodeStream(object, options, source);
  if (outcome.status != QX_OK) {
    QXlog(QX_LOG_ERROR, "Error encountered while parsing DICOMDIR:");
    QXlog(QX_LOG_ERROR, "| (%.4x,%.4x) %s", QX_TAG_PARTS(outcome.lastTag),
          QX_Error_Message(outcome.status));
  }
  // What has been read of a damaged directory can be walked all the same.
  const QXStatus built = directory ? QXI_EntityBuildTree(*directory) : QX_OK;
  // A decoding error takes precedence; a failure to build the tree is reported only when the
  // decoding went well.
  if (outcome.status == QX_OK) outcome.status = built;
  return outcome;
}

QXStatus openFile(int32_t applicationId, int32_t fileId, const FileReadOptions& options,
                  uint32_t* offset, void* userInfo, FileReadFn function) {
  return exported([&] {
    if (!function || !offset) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & file, fileOf(fileId));
    // Stopping without the value of the stop tag is allowed for plain files only, so a DICOMDIR is
    // refused here.
    if (options.bypassStopValue && file.kind != ObjectKind::File) return QX_ERR_FILE_ID;
    const AppPtr application = QXI_appObjPtr(applicationId);
    if (!application) return QX_ERR_APPLICATION_ID;

    // The decoder asks for one block at a time, and the callback learns from isFirst when to open
    // its file. The size, data and last-block flag start out empty in case the callback leaves
    // them unset.
    const auto source = [&](bool isFirst) -> Result<InputBlock> {
      int32_t size = 0;
      void* data = nullptr;
      int isLast = 0;
      const QXStatus answer =
          function(file.fileBlock()->fileName.c_str(), userInfo, &size, &data, isFirst, &isLast);
      // The size is judged only when the callback reports success; its own failure status is
      // passed on instead.
      if (answer == QX_OK && size < 0) return QX_ERR_CALLBACK_PARAMETER;
      return blockFromCallback(answer, data, size, isLast);
    };
    // The offset is handed out before the status, so a caller learns it even when decoding fails.
    // The argument checks above leave it untouched.
    const DecodeOutcome outcome = Stream_To_File(*application, file, options, source);
    *offset = static_cast<uint32_t>(outcome.offset);
    return outcome.status;
  });
}

}  // namespace

DecodeOutcome Stream_To_File(const AppObj& application, MsgObj& file,
                             const FileReadOptions& options, BlockSource source) {
  // Must come before decoding, during which values may already go to the callbacks.
  QXI_ApplyCallbacksToMessage(application, file);
  // Decoding starts in Explicit VR Little Endian because PS3.10 fixes that syntax for the meta
  // group, whatever the data set uses.
  const DecodeOptions decoding{.syntax = EXPLICIT_LITTLE_ENDIAN,
                               .range = {.last = options.stopTag},
                               .application = &application,
                               .isFile = true,
                               .bypassCallbackValues = options.bypassCallbackValues,
                               .bypassStopValue = options.bypassStopValue};
  if (file.kind == ObjectKind::Dicomdir) return Stream_To_DICOMDIR(file, decoding, source);
  const DecodeOutcome outcome = QXI_DecodeStream(file, decoding, source);
  if (outcome.status != QX_OK) {
    QXlog(QX_LOG_WARNING, "Error with tag (%.4x,%.4x) at byte offset %u when parsing file",
          QX_TAG_PARTS(outcome.lastTag), static_cast<uint32_t>(outcome.offset));
  }
  return outcome;
}

}  // namespace quexon

using namespace quexon;

// openFile() insists on an offset, so a local one is supplied and dropped.
QXStatus QX_CALL QX_Open_File(int32_t applicationID, int32_t fileID, void* userInfo,
                              FileReadFn function) {
  uint32_t offset = 0;
  return openFile(applicationID, fileID, {}, &offset, userInfo, function);
}

QXStatus QX_CALL QX_Open_File_Bypass_OBOW(int32_t applicationID, int32_t fileID, void* userInfo,
                                          FileReadFn function) {
  uint32_t offset = 0;
  return openFile(applicationID, fileID, {.bypassCallbackValues = true}, &offset, userInfo,
                  function);
}

QXStatus QX_CALL QX_Open_File_Upto_Tag(int32_t applicationID, int32_t fileID, void* userInfo,
                                       uint32_t stopTag, uint32_t* offset, FileReadFn function) {
  return openFile(applicationID, fileID, {.stopTag = stopTag}, offset, userInfo, function);
}

QXStatus QX_CALL QX_Open_File_Upto_Tag_Bypass_Value(int32_t applicationID, int32_t fileID,
                                                    void* userInfo, uint32_t stopTag, uint32_t,
                                                    uint32_t* offset, FileReadFn function) {
  return openFile(applicationID, fileID, {.stopTag = stopTag, .bypassStopValue = true}, offset,
                  userInfo, function);
}

/*
 * Writes a file object as a Part 10 stream and computes the length of such a stream.
 * DICOMDIR_To_Stream() first completes the object, with padding, meta values and, for a directory,
 * record offsets, and only then encodes the meta group and the data set into one StreamOutput.
 * That order matters, because offsets and padding depend on the lengths of what precedes them. The
 * exported calls supply the caller's function as the sink that receives the blocks.
 */
#include "media/file/file_writer.h"

#include <algorithm>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/scope_exit.h"
#include "media/file/meta_information.h"
#include "media/stream/encoder.h"
#include "message/object/attributes.h"
#include "message/object/objects.h"
#include "message/object/transfer_syntax.h"
#include "message/value/callbacks.h"
#include "message/value/get_values.h"
#include "quexon/files.h"
#include "quexon/library.h"

namespace quexon {
namespace {

constexpr char kWriterName[] = "DICOMDIR_To_Stream";
constexpr Tag kPadding{QX_ATT_DATA_SET_TRAILING_PADDING};
// Element 0000 of the padding's group, where the stream is split so that a group length is
// measured along with the padding.
constexpr Tag kPaddingGroup{kPadding.group(), 0};
// The size of the provisional padding, which writePadded() subtracts again when it computes the
// real one.
constexpr uint32_t kLeastPadding = 2;

EncodeOptions mediaOptions(const MsgObj& file, QX_TRANSFER_SYNTAX syntax, TagRange range) {
  return {.syntax = syntax,
          .mode = ExportMode::Media,
          .undefinedLengthSequences = usesUndefinedLengthSequences(file),
          .range = range};
}

// The meta group is encoded in Explicit VR Little Endian whatever the data set's syntax, and the
// file header goes out with it.
EncodeOptions metaOptions(const MsgObj& file) {
  EncodeOptions options =
      mediaOptions(file, EXPLICIT_LITTLE_ENDIAN, {Tag{kMetaGroup, 0x0000}, kLastMetaTag});
  options.withFileHeader = true;
  return options;
}

// Attributes of groups below 0002, which no data set should have, still belong to it.
EncodeOptions dataSetOptions(const MsgObj& file, QX_TRANSFER_SYNTAX syntax) {
  EncodeOptions options = mediaOptions(file, syntax, {});
  options.skipsMetaGroup = true;
  return options;
}

// Needs at least one attribute, since first() and last() are dereferenced; the writer has read the
// transfer syntax UID by then. Attributes are in tag order, so the two ends suffice: an object
// holding only group 0002 gives false.
bool hasDataSet(const MsgObj& file) {
  return file.attributes.last()->tag >= kFirstDataSetTag ||
         file.attributes.first()->tag.group() < kMetaGroup;
}

// A missing and an unknown UID give the same status; the log tells them apart.
Result<QX_TRANSFER_SYNTAX> syntaxToWrite(MsgObj& file) {
  const Result<String> uid = readText(file, QX_ATT_TRANSFER_SYNTAX_UID);
  if (!uid) {
    QXlog_Function(kWriterName, QX_LOG_ERROR,
                   "Unable to get transfer syntax UID in file object:  %s",
                   QX_Error_Message(uid.status()));
    return QX_ERR_TRANSFER_SYNTAX;
  }
  if (const auto syntax = QXI_ConvertSyntaxToEnum(*uid)) return *syntax;
  QXlog_Function(kWriterName, QX_LOG_ERROR, "Unknown transfer syntax UID in file object:  %s",
                 uid->c_str());
  return QX_ERR_TRANSFER_SYNTAX;
}

// Runs twice for a padded file: first with kLeastPadding bytes, so that the attribute exists and
// can be measured, then with the final length. The old value is freed each time before the new
// space is allocated.
void setPadding(MsgObj& file, uint32_t length) {
  Lock lock(file.lock);
  TagObj* attribute = file.attributes.find(kPadding);
  if (!attribute) attribute = &addAbsentTag(file, kPadding, Vr::OB);
  QXI_FreeTagValues(file, *attribute, {.freeItems = true});
  attribute->vr = Vr::OB;
  const MutableBytes zeros = QXI_AllocValueSpace(*attribute, length);
  std::fill(zeros.begin(), zeros.end(), uint8_t{0});
}

// The padding is sized last, since the length of a callback's value may be known only afterwards.
QXStatus writePadded(MsgObj& file, EncodeOptions options, uint32_t pad, StreamOutput& output) {
  // Writes everything below the padding's group first, which makes output.position() the true
  // start of the tail.
  options.range.last = kPaddingGroup.value - 1;
  QX_RETURN_IF_ERROR(QXI_EncodeStream(file, options, output));
  options.range = {.first = kPaddingGroup};
  QX_ASSIGN_OR_RETURN(const uint32_t tail, encodedLength(file, options));
  // The tail was measured with the provisional value, so that is taken off before rounding up. For
  // a pad of 512, a position of 1000 and a tail of 14, 1012 % 512 is 500 and the padding gets 12
  // bytes, ending at 1024. A remainder of 0 gives a full 512 bytes, so the value is not empty.
  setPadding(file, pad - static_cast<uint32_t>((output.position() + tail - kLeastPadding) % pad));
  return QXI_EncodeStream(file, options, output);
}

Result<RecordOffsets> recordOffsetsOf(MsgObj& directory, const EncodeOptions& dataSet) {
  QX_ASSIGN_OR_RETURN(const uint32_t metaLength, encodedLength(directory, metaOptions(directory)));
  // Offsets count from the first byte of the file, so the header and the meta group are added
  // before the first record.
  return CalcDirRecordOffsets(directory, dataSet, uint64_t{kFileHeaderSize} + metaLength);
}

Result<uint32_t> fileLength(MsgObj& file) {
  QX_ASSIGN_OR_RETURN(const uint32_t meta, encodedLength(file, metaOptions(file)));
  // One part of undefined length makes the whole undefined, so there is no sum to form.
  if (meta == kUndefinedLength) return meta;
  const Result<String> uid = readText(file, QX_ATT_TRANSFER_SYNTAX_UID);
  if (!uid) return QX_ERR_TRANSFER_SYNTAX;
  const std::optional<QX_TRANSFER_SYNTAX> syntax = QXI_ConvertSyntaxToEnum(*uid);
  if (!syntax) {
    QXlog(QX_LOG_ERROR, "Invalid transfer syntax UID encountered in file object: %s", uid->c_str());
    return QX_ERR_TRANSFER_SYNTAX;
  }
  const Result<uint32_t> dataSet = encodedLength(file, dataSetOptions(file, *syntax));
  if (!dataSet) {
    QXlog(QX_LOG_ERROR, "Internal call to QX_Get_Stream_Length failed: %s",
          QX_Error_Message(dataSet.status()));
    return dataSet.status() == QX_ERR_LENGTH_TOO_LARGE ? QX_ERR_LENGTH_TOO_LARGE : QX_ERR_SYSTEM;
  }
  if (*dataSet == kUndefinedLength) return kUndefinedLength;
  const uint64_t total = uint64_t{kFileHeaderSize} + meta + *dataSet;
  // Summed in 64 bits so that it cannot wrap. A total equal to kUndefinedLength is refused too, as
  // the caller would read it as an unknown length.
  if (total >= kUndefinedLength) return QX_ERR_LENGTH_TOO_LARGE;
  return static_cast<uint32_t>(total);
}

QXStatus writeThrough(const AppObj* application, MsgObj& file, uint32_t pad, void* userInfo,
                      FileWriteFn function) {
  if (!file.isFile()) return QX_ERR_FILE_ID;
  return DICOMDIR_To_Stream(application, file, pad, [&](Bytes block, BlockPlace place) {
    return function(file.fileBlock()->fileName.c_str(), userInfo,
                    static_cast<int32_t>(block.size()), block.data(), place.isFirst, place.isLast);
  });
}

}  // namespace

QXStatus DICOMDIR_To_Stream(const AppObj* application, MsgObj& file, uint32_t pad, BlockSink sink) {
  // Zero means no padding. An odd pad and one larger than the work buffer share one error.
  if (pad % 2 != 0 || pad > workBufferSize()) return QX_ERR_ODD_PADDING;
  if (application) QXI_ApplyCallbacksToMessage(*application, file);
  // Takes the application's callbacks off again if a preparation step below fails.
  ScopeExit unbind([&] {
    if (application) QXI_RemoveMsgCallbacks(*application, file);
  });
  // The attribute has to exist before any length is computed, as record offsets and the tail are
  // measured with it in place.
  if (pad != 0) setPadding(file, kLeastPadding);
  QX_ASSIGN_OR_RETURN(const QX_TRANSFER_SYNTAX syntax, syntaxToWrite(file));
  // Must precede the record offsets, since the values filled in here change the length of the meta
  // group.
  QX_RETURN_IF_ERROR(QXI_SetMediaAttributes(file));

  EncodeOptions dataSet = dataSetOptions(file, syntax);
  dataSet.application = application;
  // The options keep only a pointer to this, so it must live until the data set is encoded.
  RecordOffsets offsets;
  if (file.kind == ObjectKind::Dicomdir) {
    QX_ASSIGN_OR_RETURN(offsets, recordOffsetsOf(file, dataSet));
    dataSet.recordOffsets = &offsets;
  }
  unbind.dismiss();

  StreamOutput output(sink);
  QX_RETURN_IF_ERROR(QXI_EncodeStream(file, metaOptions(file), output));
  // Switched on only after the meta group, which must stay uncompressed so that a reader can find
  // the transfer syntax. Without a data set no deflating is started.
  if (syntaxTraits(syntax).deflated && hasDataSet(file)) {
    output.startDeflating();
  }
  QX_RETURN_IF_ERROR(pad == 0 ? QXI_EncodeStream(file, dataSet, output)
                              : writePadded(file, dataSet, pad, output));
  return output.finish();
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Write_File(int32_t fileID, uint32_t pad, void* userInfo, FileWriteFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & file, objectOf(fileID, QX_ERR_FILE_ID));
    return writeThrough(nullptr, file, pad, userInfo, function);
  });
}

// The local AppPtr holds the application for the whole write; QX_Write_File passes null, and no
// callbacks are bound.
QXStatus QX_CALL QX_Write_File_By_Callback(int32_t applicationID, int32_t fileID, uint32_t pad,
                                           void* userInfo, FileWriteFn function) {
  return exported([&] {
    if (!function) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & file, objectOf(fileID, QX_ERR_FILE_ID));
    const AppPtr application = QXI_appObjPtr(applicationID);
    if (!application) return QX_ERR_APPLICATION_ID;
    return writeThrough(application.get(), file, pad, userInfo, function);
  });
}

// The length is set to 0 first, so a failure does not leave an old value there.
QXStatus QX_CALL QX_Get_File_Length(int32_t fileID, uint32_t* length) {
  return exported([&] {
    if (!length) return QX_ERR_NULL_PARAMETER;
    *length = 0;
    QX_ASSIGN_OR_RETURN(MsgObj & file, objectOf(fileID, QX_ERR_FILE_ID));
    QX_ASSIGN_OR_RETURN(*length, fileLength(file));
    return QX_OK;
  });
}

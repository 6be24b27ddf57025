// Opening and creating the files of the DICOMDIR handler, and copying values into its records.
#include <cinttypes>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "foundation/text.h"
#include "media/dicomdir/record_tree.h"
#include "media/file/file_object.h"
#include "media/file/file_reader.h"
#include "media/file/file_writer.h"
#include "media/file/meta_information.h"
#include "media/stream/encoder.h"
#include "media/stream/record_links.h"
#include "message/object/attributes.h"
#include "message/object/transfer_syntax.h"
#include "message/value/get_values.h"
#include "message/value/set_values.h"
#include "quexon/dicomdir_handler.h"
#include "quexon/messages.h"
#include "quexon/services.h"

namespace quexon {
namespace {

// Opens, creates and updates DICOMDIR files and copies values between message objects. Opening
// decodes the header into a message object, stops just before the record sequence, then reads that
// sequence's header from the raw file into the tree's layout, so that the records can be found by
// offset later. Creating encodes a new directory in memory, writes it out and then takes the same
// path as opening, so both calls end with the same state. Updating checks the object's kind, takes
// the tree's lock and leaves the work to UpdateDirectory.
constexpr Tag kInstanceUid{QX_ATT_MEDIA_STORAGE_SOP_INSTANCE_UID};

QXStatus refuseFile(const char* reason) {
  QXlog(QX_LOG_ERROR, "%s", reason);
  return QX_ERR_NOT_A_DICOM_FILE;
}

/// Reads all before the record sequence, and gives the offset where that should begin.
Result<uint64_t> readHeader(const QXfileop& file, MsgObj& directory) {
  // Decoding ends at the tag one below the sequence, (0004,121F) for (0004,1220), so the returned
  // offset is where the sequence header has to stand.
  const AppPtr application = QXI_appObjPtr(ensureEchoApplication());
  if (!application) return QX_ERR_APPLICATION_ID;
  FileSource source = file.from(0);
  const DecodeOutcome outcome =
      Stream_To_File(*application, directory, {.stopTag = kRecordSequence.value - 1}, source);
  // An odd size in the data counts as a malformed file here, while other failures keep their own
  // status.
  if (outcome.status == QX_ERR_CALLBACK_UNEVEN_SIZE) return QX_ERR_NOT_A_DICOM_FILE;
  QX_RETURN_IF_ERROR(outcome.status);
  return outcome.offset;
}

// A missing UID only costs a warning and falls back to explicit little endian. A UID that is there
// but unknown is an error, since the records could not be decoded by a guess.
Result<QX_TRANSFER_SYNTAX> syntaxOf(MsgObj& directory) {
  const Result<String> uid = readText(directory, QX_ATT_TRANSFER_SYNTAX_UID);
  if (!uid) {
    QXlog(QX_LOG_WARNING, "Unable to get transfer syntax UID from DICOMDIR file.");
    return EXPLICIT_LITTLE_ENDIAN;
  }
  if (const auto syntax = QXI_ConvertSyntaxToEnum(*uid)) return *syntax;
  QXlog(QX_LOG_ERROR, "Invalid transfer syntax UID in DICOMDIR file (%s).", uid->c_str());
  return QX_ERR_TRANSFER_SYNTAX;
}

// A null first offset is accepted and means a directory without records; another failure to read
// it refuses the file. The last offset is less vital: without it the layout holds kNoOffset.
QXStatus readRootOffsets(RecordTree& tree, MsgObj& directory) {
  const Result<uint32_t> first = readNumber<uint32_t>(directory, kFirstRootRecord);
  if (!first && first.status() != QX_VALUE_IS_NULL) {
    return refuseFile("Failed to retrieve Offset of First Directory Record value");
  }
  // Both start at the file's value. lowerOffset is what an update later compares with the new
  // first offset, and unreadChild is where the records not yet loaded begin.
  tree.root->lowerOffset = tree.root->unreadChild = first ? *first : kNoOffset;
  const Result<uint32_t> last = readNumber<uint32_t>(directory, kLastRootRecord);
  if (!last) QXlog(QX_LOG_WARNING, "Failed to retrieve Offset of Last Directory Record value");
  tree.layout.lastRootRecord = last ? *last : kNoOffset;
  return QX_OK;
}

QXStatus readSequenceHeader(RecordTree& tree, uint64_t offset) {
  DirectoryLayout& layout = tree.layout;
  const SyntaxTraits syntax = syntaxTraits(layout.syntax);
  const size_t size = syntax.explicitVr ? kLongHeaderSize : kShortHeaderSize;
  // The length is the last field of either header form. With the sequence at 400, it stands at 408
  // in the 12-byte explicit header and at 404 in the 8-byte implicit one.
  layout.sequenceLengthAt = offset + size - sizeof layout.sequenceLength;
  const std::optional<ByteBuffer> bytes = tree.file.read(offset, size);
  if (!bytes || bytes->size() < size) {
    QXlog(QX_LOG_ERROR, "Failed to read DICOMDIR record sequence length at offset %" PRIu64,
          layout.sequenceLengthAt);
    return QX_ERR_NOT_A_DICOM_FILE;
  }
  // Byte order is checked before the tag and the length are loaded, because both are read as
  // little endian, and so are the later patches.
  if (syntax.order == ByteOrder::Big) {
    return refuseFile("DICOMDIR encoded with big endian transfer syntax");
  }
  if (syntax.deflated) return refuseFile("DICOMDIR encoded with deflated transfer syntax");
  if (loadTag(bytes->data(), ByteOrder::Little) != kRecordSequence) {
    return refuseFile("DICOMDIR has no Directory Record Sequence");
  }
  if (!syntax.explicitVr) QXlog(QX_LOG_WARNING, "DICOMDIR encoded with implicit transfer syntax");
  layout.sequenceLength = load<uint32_t>(bytes->bytes().last(sizeof(uint32_t)).data());
  return QX_OK;
}

QXStatus openDirectory(const char* path, int32_t& id) {
  OwnedObject directory = createEmptyFile(kDicomdirService);
  auto info = std::make_unique<DdhDirectory>();
  // The tree has its own place on the heap, so this reference still holds after info has moved
  // into the directory object.
  RecordTree& tree = *info->tree;
  if (!tree.file.open(path)) return QX_ERR_CALLBACK_FAILED;
  QX_ASSIGN_OR_RETURN(const uint64_t sequenceAt, readHeader(tree.file, *directory));
  QX_ASSIGN_OR_RETURN(tree.layout.syntax, syntaxOf(*directory));
  directory->dirInfo = std::move(info);
  QX_RETURN_IF_ERROR(QX_Set_Service_Command(directory->id, kDicomdirService, C_STORE_RQ));
  QX_RETURN_IF_ERROR(readRootOffsets(tree, *directory));
  QX_RETURN_IF_ERROR(readSequenceHeader(tree, sequenceAt));
  // Loads the first root record at once, so that a bad first offset fails the open and not some
  // later call. A directory without records passes.
  QX_RETURN_IF_ERROR(tree.childAfter(*tree.root, 0).status());
  // The ID is given out only after the last step that can fail. Before that, an early return lets
  // OwnedObject free the directory.
  id = directory.release()->id;
  return QX_OK;
}

/// Goes by way of a stream, which makes items and private blocks the destination's own.
QXStatus copyValues(MsgObj& source, MsgObj& destination, std::optional<std::span<const Tag>> tags) {
  // Starting one tag above the lower record link, at (0004,1421), leaves out the links, which hold
  // good only in the file they came from.
  constexpr Tag kFirstAfterLinks{kLowerRecord.value + 1};
  ByteBuffer stream;
  {
    // The source's lock ends with this block, before the destination's is taken. This function
    // thus never holds both, so opposite copies in two threads cannot block each other, and an
    // object can be copied onto itself.
    Lock lock(source.lock);
    const QXStatus status = encodeToMemory(source,
                                           {.syntax = EXPLICIT_LITTLE_ENDIAN,
                                            .undefinedLengthSequences = true,
                                            .range = {.first = kFirstAfterLinks},
                                            .include = tags,
                                            .omitGroupLengths = true},
                                           stream);
    // An empty source, or one with nothing in the chosen range, is a success that leaves the
    // destination as it was.
    if (status == QX_ERR_OBJECT_EMPTY) return QX_OK;
    QX_RETURN_IF_ERROR(status == QX_ERR_CALLBACK_FAILED ? QX_ERR_SYSTEM : status);
  }
  Lock lock(destination.lock);
  QX_RETURN_IF_ERROR(decodePending(destination));
  const DecodeOutcome outcome =
      QXI_DecodeStream(destination, {.syntax = EXPLICIT_LITTLE_ENDIAN}, stream.bytes());
  return outcome.status == QX_OK ? QX_OK : QX_ERR_SYSTEM;
}

QXStatus setInstanceUid(MsgObj& directory, MsgObj* source) {
  constexpr size_t kGeneratedLength = 60;
  // Without a source, the error status set here leads to the next line, which generates a UID just
  // as for a source that has none.
  Result<String> uid = source ? readText(*source, kInstanceUid) : QX_ERR_TAG;
  if (!uid) uid = generateUid(directory, kGeneratedLength);
  QX_RETURN_IF_ERROR(uid.status());
  // Generated UIDs are asked for with 60 characters, but one taken from the source can have
  // another length, so the limit is checked for both.
  if (uid->size() > kMostInAUid) {
    QXlog(QX_LOG_ERROR,
          "Failed to create Media Storage SOP Instance UID, the length exceeds 64 bytes");
    return QX_ERR_SYSTEM;
  }
  const QXStatus status = setValue(directory, kInstanceUid, std::string_view(*uid));
  return isStored(status) ? QX_OK : status;
}

QXStatus fillNewDirectory(MsgObj& directory, const char* fileSetId, int32_t sourceId) {
  MsgObj* source = findObject(sourceId);
  // ID 0 means that there is no source, while another ID that finds no object is an error.
  if (sourceId != 0) {
    if (!source) return QX_ERR_MESSAGE_ID;
    const Tag directoryGroup{kRecordSequence.group(), 0};
    QX_RETURN_IF_ERROR(copyValues(*source, directory, std::span(&directoryGroup, 1)));
  }
  if (QX_Set_Message_Transfer_Syntax(directory.id, EXPLICIT_LITTLE_ENDIAN) != QX_OK ||
      QX_Set_Service_Command(directory.id, kDicomdirService, C_STORE_RQ) != QX_OK ||
      setValue(directory, QX_ATT_MEDIA_STORAGE_SOP_CLASS_UID, kDicomdirSopClassUid) != QX_OK ||
      setValue(directory, QX_ATT_FILE_SET_CONSISTENCY_FLAG, 0) != QX_OK) {
    return QX_ERR_SYSTEM;
  }
  QX_RETURN_IF_ERROR(setInstanceUid(directory, source));
  const QXStatus status = setValue(directory, QX_ATT_FILE_SET_ID, textOrEmpty(fileSetId));
  return isStored(status) ? QX_OK : status;
}

QXStatus writeNewDirectory(MsgObj& directory, const char* path) {
  // An existing file is not touched before all bytes of the new one are at hand.
  ByteBuffer bytes;
  QX_RETURN_IF_ERROR(DICOMDIR_To_Stream(nullptr, directory, 0, [&](Bytes block, BlockPlace) {
    bytes.append(block);
    return QX_OK;
  }));
  platform::File file;
  // Closing is part of the condition, since buffered bytes may fail to reach the disk only then.
  if (OpenFileOp(file, path, platform::OpenMode::Create) && file.write(bytes.bytes()) &&
      file.close()) {
    return QX_OK;
  }
  QXlog(QX_LOG_ERROR, "fwrite error");
  return QX_ERR_CALLBACK_FAILED;
}

}  // namespace
}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_DDH_Open(const char* path, int32_t* dirID) {
  // Set before anything can fail, so that after an error the caller holds kNoId and not an old ID.
  if (dirID) *dirID = kNoId;
  return exported([&] { return dirID ? openDirectory(path, *dirID) : QX_ERR_NULL_PARAMETER; });
}

QXStatus QX_CALL QX_DDH_Create(const char* path, const char* fileSetID, int32_t sourceID,
                               int32_t* dirID) {
  if (dirID) *dirID = kNoId;
  return exported([&] {
    if (!path || !dirID) return QX_ERR_NULL_PARAMETER;
    OwnedObject directory = createEmptyFile(kDicomdirService);
    QX_RETURN_IF_ERROR(fillNewDirectory(*directory, fileSetID, sourceID));
    QX_RETURN_IF_ERROR(writeNewDirectory(*directory, path));
    // The object made for writing is dropped. The one the caller gets is read back from the file,
    // so its offsets are those really written.
    directory.reset();
    return openDirectory(path, *dirID);
  });
}

QXStatus QX_CALL QX_DDH_Update(int32_t dirID) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & directory, objectOf(dirID, QX_ERR_DICOMDIR_ID));
    // The kind must be known before the cast below, which holds only for this handler's
    // directories.
    if (!directory.hasDirInfo(DirInfo::Kind::HandlerDirectory)) return QX_ERR_DICOMDIR_ID;
    RecordTree& tree = *static_cast<DdhDirectory&>(*directory.dirInfo).tree;
    // The calls on records take the same lock, so none of them can change the tree between
    // planning and commit.
    Lock lock(tree.lock);
    return UpdateDirectory(tree, directory);
  });
}

QXStatus QX_CALL QX_DDH_Copy_Values(int32_t sourceID, int32_t destinationID, const uint32_t* tags) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & source, objectOf(sourceID));
    QX_ASSIGN_OR_RETURN(MsgObj & destination, objectOf(destinationID));
    if (!tags) return copyValues(source, destination, std::nullopt);
    // The list ends at its first 0: {0x00100010, 0x00100020, 0} gives two tags. A list of only 0
    // names no tags, unlike a null pointer, which sets no limit by tag.
    Vector<Tag> listed;
    while (*tags != 0) listed.emplace_back(*tags++);
    return copyValues(source, destination, listed);
  });
}

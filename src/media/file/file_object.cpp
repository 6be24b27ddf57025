/*
 * Creates file objects, converts messages to files and back, and gives access to a file's name and
 * preamble. A file is a message object whose extras own a FileBlock, and its kind tells files,
 * DICOMDIRs and messages apart. Conversions change the object in place, so its ID stays valid
 * while the meta or command group, the block and the kind are exchanged. The exported calls check
 * their pointers, resolve the ID and pass the work to the inner functions.
 */
#include "media/file/file_object.h"

#include "foundation/commands.h"
#include "foundation/exported.h"
#include "foundation/text.h"
#include "media/dicomdir/directory_info.h"
#include "media/file/meta_information.h"
#include "message/object/attributes.h"
#include "message/object/listing.h"
#include "message/object/object_syntax.h"
#include "message/object/transfer_syntax.h"
#include "quexon/files.h"

namespace quexon {
namespace {

// Callers size their buffers by the public constant while the preamble calls copy the whole inner
// array, so the two must be equal.
static_assert(FileBlock::kPreambleSize == QX_PREAMBLE_SIZE);

// The meta attributes are only put in place here; QXI_SetMediaAttributes() fills several of them
// when the file is written.
OwnedObject createWithBlock(ObjectKind kind, std::string_view fileName) {
  OwnedObject file = QXI_CreateMsgObject(kind);
  FileBlock& block = *(file->needExtras().fileBlock = std::make_unique<FileBlock>());
  block.fileName = fileName;
  AddFileMetaAttributes(*file);
  return file;
}

// The range starts at element 0000, so the group length goes with the rest of the group.
QXStatus deleteGroup(MsgObj& object, uint16_t group) {
  return deleteRange(object, {group, 0}, {group, kLastTag.element()});
}

// Clears the attributes, zeroes the preamble and restores the prefix, but keeps the file name. A
// directory must give up its records as well, under the same lock.
QXStatus QXI_emptyFileObj(MsgObj& file) {
  Lock lock(file.lock);
  QXI_EmptyObject(file);
  file.fileBlock()->preamble = {};
  file.fileBlock()->prefix = FileBlock::kPrefix;
  DirectoryInfo* directory = directoryInfoOf(file);
  return directory ? directory->releaseRecords(file) : QX_OK;
}

/// The door of the calls that take a file and one pointer.
template <class Body>
QXStatus withFileBlock(int32_t id, const void* pointer, Body body) {
  // The pointer is tested before the ID, so a null pointer is reported even for a bad ID. Once
  // fileOf() has accepted the object, its block can be dereferenced.
  return exported([&] {
    if (!pointer) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & file, fileOf(id));
    return body(*file.fileBlock());
  });
}

}  // namespace

// An unknown ID and the ID of a message give the same error.
Result<MsgObj&> fileOf(int32_t id) {
  MsgObj* object = findObject(id);
  if (!object || !object->isFile()) return QX_ERR_FILE_ID;
  return *object;
}

OwnedObject createEmptyFile(std::string_view fileName) {
  return createWithBlock(ObjectKind::File, fileName);
}

Result<OwnedObject> createFile(std::string_view fileName, std::string_view service,
                               uint16_t command) {
  // Tested before anything is made; in the later steps an early return lets the owner free the
  // half-made object.
  if (!QXI_IsValidCommand(command)) return QX_ERR_COMMAND;
  OwnedObject file = createWithBlock(
      service == kDicomdirService ? ObjectKind::Dicomdir : ObjectKind::File, fileName);
  setService(*file, service, command);
  QX_RETURN_IF_ERROR(applyServiceDefinition(*file, "QX_Create_File"));
  if (service.starts_with(kDicomdirService)) QX_RETURN_IF_ERROR(QXI_InitDirectoryInfo(*file));
  return file;
}

// The kind changes last, once the command group is gone, so a failed deletion leaves the object a
// message. The meta attributes added before it remain in that case.
QXStatus messageToFile(MsgObj& message, std::string_view fileName) {
  if (message.kind != ObjectKind::Message) return QX_ERR_MESSAGE_ID;
  auto block = std::make_unique<FileBlock>();
  block->fileName = fileName;
  MsgObj::Extras& extras = message.needExtras();
  AddFileMetaAttributes(message);
  QX_RETURN_IF_ERROR(deleteGroup(message, kCommandGroup));
  extras.fileBlock = std::move(block);
  message.kind = ObjectKind::File;
  return QX_OK;
}

QXStatus fileToMessage(MsgObj& file) {
  // Encapsulated pixel data can travel only in its own syntax, so the message keeps that syntax
  // when the meta group with its Transfer Syntax UID goes; in any other it would be misread.
  const Result<QX_TRANSFER_SYNTAX> syntax = objectSyntax(file);
  // A syntax that cannot be determined is no error; the message then keeps the transferSyntax it
  // already had, as it does for syntaxes that are not encapsulated.
  const bool keepsSyntax = syntax && syntaxTraits(*syntax).encapsulated;
  QXI_AddCommandGroupTags(file);
  QX_RETURN_IF_ERROR(deleteGroup(file, kMetaGroup));
  file.dirInfo.reset();
  if (file.extras) file.extras->fileBlock.reset();
  file.kind = ObjectKind::Message;
  if (keepsSyntax) file.transferSyntax = *syntax;
  return QX_OK;
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Create_Empty_File(int32_t* fileID, const char* fileName) {
  return exported([&] {
    if (!fileID || !fileName) return QX_ERR_NULL_PARAMETER;
    *fileID = kNoId;
    *fileID = createEmptyFile(fileName).release()->id;
    return QX_OK;
  });
}

// The ID is set to kNoId before the work, so a failed creation leaves no stale ID behind. On
// success release() ends the local ownership, and the object lives until it is freed by its ID.
QXStatus QX_CALL QX_Create_File(int32_t* fileID, const char* fileName, const char* service,
                                uint16_t command) {
  return exported([&] {
    if (!fileID || !fileName || !service) return QX_ERR_NULL_PARAMETER;
    *fileID = kNoId;
    QX_ASSIGN_OR_RETURN(OwnedObject file, createFile(fileName, service, command));
    *fileID = file.release()->id;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Free_File(int32_t* fileID) {
  return exported([&] { return freeObject(fileID, "QX_Free_File", QX_ERR_FILE_ID); });
}

// Unlike the calls that go through fileOf(), this one answers a message's ID with
// QX_ERR_MESSAGE_ID.
QXStatus QX_CALL QX_Empty_File(int32_t fileID) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & object, objectOf(fileID, QX_ERR_FILE_ID));
    return object.isFile() ? QXI_emptyFileObj(object) : QX_ERR_MESSAGE_ID;
  });
}

void QX_CALL QX_List_File(int32_t fileID, const char* fileName) {
  if (isInitialized()) listObject(fileID, fileName);
}

QXStatus QX_CALL QX_Message_To_File(int32_t msgID, const char* fileName) {
  return exported([&] {
    if (!fileName) return QX_ERR_NULL_PARAMETER;
    QX_ASSIGN_OR_RETURN(MsgObj & message, objectOf(msgID));
    return messageToFile(message, fileName);
  });
}

QXStatus QX_CALL QX_File_To_Message(int32_t fileID) {
  return exported([&] {
    QX_ASSIGN_OR_RETURN(MsgObj & file, fileOf(fileID));
    return fileToMessage(file);
  });
}

QXStatus QX_CALL QX_Reset_Filename(int32_t fileID, const char* fileName) {
  return withFileBlock(fileID, fileName, [&](FileBlock& block) {
    block.fileName = fileName;
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_Filename(int32_t fileID, char* buffer, int32_t size) {
  return withFileBlock(fileID, buffer, [&](const FileBlock& block) {
    // Equality is refused too, because the terminating null needs a byte: a name of 8 characters
    // needs a size of 9. The comparison minds the sign, so a negative size is refused and not
    // taken for a huge one.
    if (std::cmp_greater_equal(block.fileName.size(), size)) {
      return QX_ERR_VALUE_TOO_LARGE_FOR_BUFFER;
    }
    QXI_StrCopy(buffer, block.fileName, size);
    return QX_OK;
  });
}

QXStatus QX_CALL QX_Get_File_Preamble(int32_t fileID, void* preamble) {
  return withFileBlock(fileID, preamble, [&](const FileBlock& block) {
    copyBytes(preamble, block.preamble);
    return QX_OK;
  });
}

// No length is passed, so the caller's buffer must hold QX_PREAMBLE_SIZE bytes; all of them are
// copied.
QXStatus QX_CALL QX_Set_File_Preamble(int32_t fileID, const void* preamble) {
  return withFileBlock(fileID, preamble, [&](FileBlock& block) {
    copyBytes(block.preamble.data(), asBytes(preamble, block.preamble.size()));
    return QX_OK;
  });
}

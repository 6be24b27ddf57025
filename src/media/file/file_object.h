// Making and converting file objects.
#pragma once

#include <string_view>

#include "message/object/objects.h"

namespace quexon {

inline constexpr char kDicomdirService[] = "DICOMDIR";

/// The file or DICOMDIR of an ID; QX_ERR_FILE_ID.
Result<MsgObj&> fileOf(int32_t id);

/// The work of QX_Create_Empty_File and QX_Create_File.
OwnedObject createEmptyFile(std::string_view fileName);
Result<OwnedObject> createFile(std::string_view fileName, std::string_view service,
                               uint16_t command);

/// The work of QX_Message_To_File and QX_File_To_Message.
QXStatus messageToFile(MsgObj& message, std::string_view fileName);
QXStatus fileToMessage(MsgObj& file);

}  // namespace quexon

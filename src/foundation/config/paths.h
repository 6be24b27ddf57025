// Finding the start-up file, and the variables that configured paths may begin with.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/memory/containers.h"
#include "platform/file.h"

namespace quexon {

/// Keeps the path of QX_Set_HalvoINI, which outlasts a reset; null forgets it.
void setStartupFilePath(const char* path);

/// Opens the start-up file and makes its directory QX3INIDIR.
bool QXI_FindHalvoINI(platform::File& file);

/// Replaces a leading %NAME% or $(NAME) by QX3INIDIR or an environment variable; a text without "%"
/// and "$(" stays as it is. None for an unset variable, a second one, or a result that is too long.
std::optional<String> QXI_ExpandPath(std::string_view text);

/// The path under which to open DICTIONARY_FILE or MSG_INFO_FILE. A value from a set call or an
/// application's block has not been expanded, so a leading QX3INIDIR is replaced here.
String QXI_ExpandIniDirPath(std::string_view value);

}  // namespace quexon

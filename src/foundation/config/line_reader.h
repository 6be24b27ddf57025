// The syntax that the start-up file and the three profiles share.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/function_ref.h"
#include "foundation/memory/containers.h"
#include "platform/file.h"
#include "quexon/status.h"

namespace quexon {

/// A "[section]" header or a "KEY = value" line. The texts last until the next line is read.
struct ConfigLine {
  bool isHeader;
  const char* section;  ///< Empty before the first header.
  const char* key;
  const char* value;
};

/// Hands over each line of the file until `take` answers anything but QX_OK, which is then the
/// answer. A read error, or a value that with its NUL exceeds the limit, is logged and gives
/// QX_ERR_CONFIG_PARAMETER.
QXStatus readConfigLines(const platform::File& file, size_t valueLimit,
                         FunctionRef<QXStatus(const ConfigLine&)> take);

/// The printable characters before the first "#".
String QXI_CleanConfigLine(std::string_view line);

/// The pieces between the separators, but for the empty ones.
Vector<std::string_view> QXI_SplitList(std::string_view text, std::string_view separators);

/// The number that the text begins with; none when there is none or it exceeds 32 bits.
std::optional<int32_t> leadingDecimal(std::string_view text);

}  // namespace quexon

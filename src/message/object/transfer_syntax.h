// Transfer syntaxes: how each encodes, and its names and UID.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/bytes.h"
#include "quexon/transfer_syntax.h"

namespace quexon {

/// The default values are those of implicit VR little endian.
struct SyntaxTraits {
  bool explicitVr = false;
  ByteOrder order = ByteOrder::Little;
  bool deflated = false;
  bool encapsulated = false;
};

constexpr bool isTransferSyntax(int64_t number) {
  return number >= IMPLICIT_LITTLE_ENDIAN && number <= HEVC_H265_M10P_LEVEL_5_1;
}

/// One row of a table, without a lock; the private syntaxes follow the configuration at each call.
/// A number that is no syntax gives the default traits: ask isTransferSyntax where that matters.
SyntaxTraits syntaxTraits(QX_TRANSFER_SYNTAX syntax);

/// A copy of the configured UID; empty for a syntax without one and for a number that is no syntax.
std::string syntaxUid(QX_TRANSFER_SYNTAX syntax);

/// The name for log lines, such as "JPEG Baseline"; empty for a number that is no syntax.
const char* QXI_GetNameForSyntax(QX_TRANSFER_SYNTAX syntax);

/// The syntax whose configured UID this is. Trailing blanks do not count; an empty UID has none.
std::optional<QX_TRANSFER_SYNTAX> QXI_ConvertSyntaxToEnum(std::string_view uid);

/// The syntax of a name such as "JPEG_BASELINE", in any case.
std::optional<QX_TRANSFER_SYNTAX> QXI_GetSyntaxEnumFromName(std::string_view name);

}  // namespace quexon

#include "foundation/error_text.h"

#include "foundation/text.h"

namespace quexon {
namespace {

struct ErrorRow {
  int code;
  const char* text;
};

/// Socket errors have the numbers of Windows Sockets on every system.
constexpr ErrorRow kErrors[] = {
    {0, "no error"},
    {10022, "Invalid argument"},
    {10035, "Resource temporarily unavailable.  EWOULDBLOCK"},
    {10036, "Operation now in progress.  EINPROGRESS"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10093, "Successful WSAStartup not yet performed"},
};

}  // namespace

ErrorText QXI_SysErrorText(int code) noexcept {
  ErrorText result{};
  const auto* row = std::ranges::find(kErrors, code, &ErrorRow::code);
  if (row != std::end(kErrors)) {
    QXI_StrCopy(result.text, row->text);
  } else {
    QXI_Snprintf(result.text, sizeof result.text, "error #%d", code);
  }
  return result;
}

}  // namespace quexon

// The words that log lines use for socket and file error codes.
#pragma once

namespace quexon {

struct ErrorText {
  char text[48];
  const char* c_str() const { return text; }
};

/// The description of a socket error code, "no error" for 0, and "error #N" for any other code,
/// errno values among them.
ErrorText QXI_SysErrorText(int code) noexcept;

}  // namespace quexon

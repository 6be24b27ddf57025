// System calls that a signal may interrupt.
#pragma once

#include <cerrno>

namespace quexon::platform {

/// Repeats the call for as long as it fails with EINTR.
template <class Call>
auto uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace quexon::platform

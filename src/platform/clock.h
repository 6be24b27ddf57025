// The steady clock and the calendar.
#pragma once

#include <cstdint>
#include <ctime>

namespace quexon::platform {

inline constexpr int64_t kMillisecondsPerSecond = 1000;

/// Milliseconds since some point in the past; never goes back.
int64_t steadyMilliseconds() noexcept;

/// Microseconds since 1970-01-01 00:00 UTC.
int64_t epochMicroseconds() noexcept;

struct LocalTime {
  std::tm calendar;
  uint32_t hundredths;
};

LocalTime QXI_GetLocalTime() noexcept;

}  // namespace quexon::platform

#include "platform/clock.h"

#include <windows.h>

#include <chrono>

namespace quexon::platform {

using namespace std::chrono;

int64_t steadyMilliseconds() noexcept { return static_cast<int64_t>(GetTickCount64()); }

int64_t epochMicroseconds() noexcept {
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime QXI_GetLocalTime() noexcept {
  const microseconds now(epochMicroseconds());
  // The 32-bit runtime's time_t ends in 2038.
  const __time64_t wholeSeconds = duration_cast<seconds>(now).count();
  LocalTime time{};
  _localtime64_s(&time.calendar, &wholeSeconds);
  time.hundredths = static_cast<uint32_t>(now % 1s / 10ms);
  return time;
}

}  // namespace quexon::platform

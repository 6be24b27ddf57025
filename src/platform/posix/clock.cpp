#include "platform/clock.h"

#include <chrono>

namespace quexon::platform {

using namespace std::chrono;

int64_t steadyMilliseconds() noexcept {
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t epochMicroseconds() noexcept {
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime QXI_GetLocalTime() noexcept {
  const microseconds now(epochMicroseconds());
  const std::time_t wholeSeconds = duration_cast<seconds>(now).count();
  LocalTime time{};
  localtime_r(&wholeSeconds, &time.calendar);
  time.hundredths = static_cast<uint32_t>(now % 1s / 10ms);
  return time;
}

}  // namespace quexon::platform

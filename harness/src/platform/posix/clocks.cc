// The wall clock on POSIX, as seconds and nanoseconds since the Unix epoch.
#include <time.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace harness::platform {

std::int64_t unix_time_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

std::optional<std::uint64_t> unix_time_nanos() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace harness::platform

// The wall clock on Windows, as seconds and nanoseconds since the Unix epoch.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace harness::platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;

std::int64_t file_time_now() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                   now.dwLowDateTime);
}

}  // namespace

std::int64_t unix_time_seconds() {
  const std::int64_t ticks = file_time_now() - kUnixEpochInFileTime;
  // Rounded down, also before 1970, as a POSIX clock's seconds are.
  std::int64_t seconds = ticks / kFileTimeTicksPerSecond;
  if (ticks % kFileTimeTicksPerSecond < 0) --seconds;
  return seconds;
}

std::optional<std::uint64_t> unix_time_nanos() {
  const std::int64_t ticks = file_time_now() - kUnixEpochInFileTime;
  if (ticks < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ticks) * 100u;
}

}  // namespace harness::platform

// UTC time stamps of the form 2026-05-10T14:00:00Z, as the agent registry stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kiv {

// Seconds since 1970-01-01T00:00:00Z, or nothing when `text` is not exactly of the form
// YYYY-MM-DDTHH:MM:SSZ with a real date and time.
std::optional<std::int64_t> parse_timestamp(const std::string& text);

std::string format_timestamp(std::int64_t unix_seconds);

std::int64_t now_unix_seconds();

// "3 hours", "1 day", "45 seconds": the largest whole unit of an elapsed time.
std::string describe_elapsed(std::int64_t seconds);

}  // namespace kiv

#include "live/run_time_limit.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "harness/system.h"

namespace live {
namespace {

constexpr const char* kVariable = "KIV_TIMEOUT";
constexpr std::string_view kExpectation = ", should be a positive number of seconds";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the run of digits at the start of `text`.
std::size_t digit_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  return length;
}

bool has_nonzero_digit(std::string_view digits) {
  return digits.find_first_not_of("0.") != std::string_view::npos;
}

}  // namespace

std::optional<RunTimeLimit> parse_run_time_limit(std::string_view text) {
  const std::size_t whole = digit_run(text);
  if (whole == 0) return std::nullopt;
  std::string_view integer_part = text.substr(0, whole);
  std::string_view rest = text.substr(whole);
  if (!rest.empty()) {
    if (rest.front() != '.') return std::nullopt;
    rest.remove_prefix(1);
    const std::size_t fraction = digit_run(rest);
    if (fraction == 0 || fraction != rest.size()) return std::nullopt;
  }
  if (!has_nonzero_digit(text)) return std::nullopt;

  integer_part.remove_prefix(std::min(integer_part.find_first_not_of('0'), integer_part.size()));
  // Ten or more significant integer digits are already past the longest limit.
  if (integer_part.size() > 9) return RunTimeLimit{kLongestRunTimeLimitSeconds, std::string(text)};
  double seconds = 0;
  const auto parsed =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  // Only a fraction with hundreds of leading zeros underflows; it is still above zero, and
  // any positive limit below the clock's resolution expires at once.
  if (parsed.ec == std::errc::result_out_of_range || seconds <= 0) seconds = 1e-9;
  if (seconds > kLongestRunTimeLimitSeconds) seconds = kLongestRunTimeLimitSeconds;
  return RunTimeLimit{seconds, std::string(text)};
}

harness::Result<std::optional<RunTimeLimit>, std::string> run_time_limit_from_env() {
  const std::optional<std::string> value = harness::platform::env_var(kVariable);
  if (!value) {
    if (!harness::platform::env_var_is_set(kVariable)) return std::optional<RunTimeLimit>();
    return std::string(kVariable) + " is not valid Unicode" + std::string(kExpectation);
  }
  if (auto limit = parse_run_time_limit(*value)) return std::optional<RunTimeLimit>(*limit);
  return std::string(kVariable) + " is `" + *value + "`" + std::string(kExpectation);
}

}  // namespace live

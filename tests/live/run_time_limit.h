// The optional limit on how long one run of the program under test may take, from
// KIV_TIMEOUT, so that a program that hangs (or leaves something behind holding its output)
// fails its test instead of keeping the whole run waiting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "harness/result.h"

namespace live {

// Longer limits are cut to this (about 31 years): the clock cannot count arbitrarily far,
// and no run could tell the difference.
inline constexpr double kLongestRunTimeLimitSeconds = 1e9;

struct RunTimeLimit {
  double seconds = 0;  // what the clock waits, at most kLongestRunTimeLimitSeconds
  std::string text;    // the value exactly as given, for the report
  bool operator==(const RunTimeLimit&) const = default;
};

// A limit written as one or more digits, optionally followed by a point and one or more
// digits, and above zero ("2", "0.5", "30.0"). Anything else (signs, exponents, spaces, an
// empty text, zero) is no limit: nothing.
std::optional<RunTimeLimit> parse_run_time_limit(std::string_view text);

// KIV_TIMEOUT of this process, read anew on every call: nothing when it is unset, the limit
// when it is valid, otherwise the complaint shown after the run message, for instance
// "KIV_TIMEOUT is `abc`, should be a positive number of seconds". A value that is set is
// meant to limit the runs, so a malformed one is an error rather than no limit.
harness::Result<std::optional<RunTimeLimit>, std::string> run_time_limit_from_env();

}  // namespace live

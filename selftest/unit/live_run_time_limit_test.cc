// KIV_TIMEOUT: which values limit a run, and what a refused value reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/run_time_limit.h"
#include "live_test_support.h"

namespace {

using live::RunTimeLimit;

// Each case is digits with at most one fractional part, with at least one digit on each side of
// the point. Leading zeros are allowed, and `text` keeps the input exactly.
TEST(RunTimeLimit, PositiveDecimalsAreLimitsKeptAsGiven) {
  const struct {
    std::string_view text;
    double seconds;
  } cases[] = {
      {"2", 2.0},       {"0.5", 0.5},         {"30.0", 30.0}, {"007", 7.0},
      {"0.001", 0.001}, {"1.25", 1.25},       {"600", 600.0}, {"999999999", 999999999.0},
      {"00.10", 0.1},   {"86400.5", 86400.5},
  };
  for (const auto& c : cases) {
    const std::optional<RunTimeLimit> limit = live::parse_run_time_limit(c.text);
    ASSERT_TRUE(limit.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(limit->seconds, c.seconds) << c.text;
    EXPECT_EQ(limit->text, c.text);
  }
}

// Refused: zero in any spelling, signs, white space, exponents, a point without a digit on either
// side, commas, hex, inf and nan, non-ASCII bytes, and an embedded NUL.
TEST(RunTimeLimit, AnythingElseIsRefused) {
  for (const std::string& text :
       std::vector<std::string>{"",      " ",   "0",   "000",      "0.0",
                                "0.000", "-1",  "+2",  "-0.5",     "abc",
                                "2s",    "2 ",  " 2",  "2\n",      "1e3",
                                "1E3",   ".5",  "5.",  "1.2.3",    "1,5",
                                "0x10",  "inf", "nan", "\xd9\xa3", std::string("2\0", 2)}) {
    EXPECT_EQ(live::parse_run_time_limit(text), std::nullopt) << '"' << text << '"';
  }
}

// Values of 1000000000 and beyond are cut to kLongestRunTimeLimitSeconds, while 999999999 above is
// kept as given. A fraction with 400 zeros is too small for a double and would become 0, yet the
// limit stays positive and keeps its text.
TEST(RunTimeLimit, HugeLimitsAreCutToTheLongestAndTinyOnesStayAboveZero) {
  for (const std::string& text : std::vector<std::string>{
           "1000000000", "1000000001", "99999999999999999999999.5", "1" + std::string(400, '0')}) {
    const auto limit = live::parse_run_time_limit(text);
    ASSERT_TRUE(limit.has_value()) << text;
    EXPECT_EQ(limit->seconds, live::kLongestRunTimeLimitSeconds) << text;
  }
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const auto limit = live::parse_run_time_limit(tiny);
  ASSERT_TRUE(limit.has_value());
  EXPECT_GT(limit->seconds, 0.0);
  EXPECT_LT(limit->seconds, 1e-6);
  EXPECT_EQ(limit->text, tiny);
}

// An unset variable is a success holding no limit.
TEST(RunTimeLimitFromEnv, UnsetMeansNoLimit) {
  live_test::ScopedEnv unset("KIV_TIMEOUT", std::nullopt);
  const auto limit = live::run_time_limit_from_env();
  ASSERT_TRUE(limit.ok());
  EXPECT_EQ(limit.value(), std::nullopt);
}

TEST(RunTimeLimitFromEnv, AValidValueIsTheLimit) {
  live_test::ScopedEnv value("KIV_TIMEOUT", "2.5");
  const auto limit = live::run_time_limit_from_env();
  ASSERT_TRUE(limit.ok());
  // A limit compares equal only when both the seconds and the text match.
  EXPECT_EQ(limit.value(), (RunTimeLimit{2.5, "2.5"}));
}

// The complaint quotes the raw value in backticks, even when it is empty. A value that is not
// Unicode gets a complaint that does not quote it.
TEST(RunTimeLimitFromEnv, AMalformedValueIsNamedInTheComplaint) {
  const struct {
    std::string value;
    std::string complaint;
  } cases[] = {
      {"abc", "KIV_TIMEOUT is `abc`, should be a positive number of seconds"},
      {"", "KIV_TIMEOUT is ``, should be a positive number of seconds"},
      {"0", "KIV_TIMEOUT is `0`, should be a positive number of seconds"},
      {"-3", "KIV_TIMEOUT is `-3`, should be a positive number of seconds"},
#ifndef _WIN32
      {"\xff", "KIV_TIMEOUT is not valid Unicode, should be a positive number of seconds"},
#endif
  };
  for (const auto& c : cases) {
    live_test::ScopedEnv value("KIV_TIMEOUT", c.value);
    const auto limit = live::run_time_limit_from_env();
    ASSERT_FALSE(limit.ok()) << c.value;
    EXPECT_EQ(limit.error(), c.complaint);
  }
#ifdef _WIN32
  // Windows holds the environment in UTF-16: text that is not Unicode has a lone surrogate.
  live_test::ScopedEnv value("KIV_TIMEOUT", std::wstring(L"\xD800"));
  const auto limit = live::run_time_limit_from_env();
  ASSERT_FALSE(limit.ok());
  EXPECT_EQ(limit.error(),
            "KIV_TIMEOUT is not valid Unicode, should be a positive number of seconds");
#endif
}

}  // namespace

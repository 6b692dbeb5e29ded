// The comparison, tolerance and exception checks: what passes, what fails and the exact
// report of each failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/check.h"

namespace harness {
namespace {

// A type with no printed form. The expected reports name it harness::Unnamed, and the pointer to
// it harness::Unnamed*.
struct Unnamed {};

// The message of the failure that `run` raises, or nullopt when it passes.
std::optional<std::string> failure_of(const std::function<void()>& run) {
  // Only TestFailure is caught here. Any other exception leaves failure_of and reaches gtest as an
  // error of the test itself.
  try {
    run();
  } catch (const TestFailure& failure) {
    return failure.message();
  }
  return std::nullopt;
}

// One case: the check to run, the expected report text (nullopt when it should pass), and the
// line, which is used only in EXPECT_EQ's message.
struct Outcome {
  std::function<void()> check;
  std::optional<std::string> report;  // nullopt: passes
  int line;
};
// The check is variadic because it contains commas (several arguments, template arguments), which
// the preprocessor would otherwise split.
#define PASSES(...)                             \
  Outcome {                                     \
    [] { __VA_ARGS__; }, std::nullopt, __LINE__ \
  }
// The report comes first because `__VA_ARGS__` must be the last parameter.
#define FAILS(report, ...)                             \
  Outcome {                                            \
    [] { __VA_ARGS__; }, std::string(report), __LINE__ \
  }

// Comparing optionals covers both directions: a check that should pass but fails shows its
// message, and one that should fail but passes shows nullopt.
void expect_outcomes(const std::vector<Outcome>& outcomes) {
  for (const Outcome& o : outcomes) {
    EXPECT_EQ(failure_of(o.check), o.report) << "the case on line " << o.line;
  }
}

// The header names the operator, a message adds ": message", and "left" is padded to line up with
// "right". Doubles print in their shortest round-trip form: 2.5, 1, and 0.30000000000000004.
TEST(CheckComparisons, PassAndFailWithBothValues) {
  expect_outcomes({
      PASSES(check_ne(1, 2)),
      FAILS("assertion `left != right` failed: ids\n  left: [1, 2]\n right: [1, 2]",
            check_ne(std::vector<int>{1, 2}, std::vector<int>{1, 2}, "ids")),
      PASSES(check_lt(1, 2)),
      FAILS("assertion `left < right` failed\n  left: 2\n right: 2", check_lt(2, 2)),
      PASSES(check_le(2, 2)),
      FAILS("assertion `left <= right` failed\n  left: 2.5\n right: 1", check_le(2.5, 1.0)),
      PASSES(check_gt(std::string("b"), "a")),
      FAILS("assertion `left > right` failed: order\n  left: \"a\"\n right: \"b\"",
            check_gt(std::string("a"), "b", "order")),
      PASSES(check_ge(3, 3)),
      FAILS("assertion `left >= right` failed\n  left: 'a'\n right: 'b'", check_ge('a', 'b')),
      FAILS("assertion `left == right` failed\n  left: [1, 2, 3]\n right: [1, 2, 4]",
            check_eq(std::vector<int>{1, 2, 3}, std::vector<int>{1, 2, 4})),
      FAILS("assertion `left == right` failed\n  left: 0.30000000000000004\n right: 0.3",
            check_eq(0.1 + 0.2, 0.3)),
  });
}

// Built-in comparison would convert -1 to an unsigned maximum and get these wrong. Here -1 < 0u
// passes, and 4294967295 < -1 fails showing both true values.
TEST(CheckComparisons, IntegersCompareByValueWhateverTheirSignedness) {
  expect_outcomes({
      PASSES(check_lt(-1, 0u)),
      PASSES(check_le(-1, std::numeric_limits<std::uint64_t>::max())),
      PASSES(check_gt(std::size_t{3}, -1)),
      PASSES(check_ge(0u, -1)),
      PASSES(check_ne(-1, std::numeric_limits<unsigned>::max())),
      FAILS("assertion `left < right` failed\n  left: 4294967295\n right: -1",
            check_lt(std::numeric_limits<unsigned>::max(), -1)),
      FAILS("assertion `left != right` failed\n  left: 3\n right: 3", check_ne(std::size_t{3}, 3)),
  });
}

// The check passes when |left - right| <= tolerance, with the labels right-aligned to
// "difference". Equal infinities are expected to pass even though inf - inf is NaN. A NaN fails
// even against a tolerance of 1000.
TEST(CheckNear, ShowsTheDifference) {
  expect_outcomes({
      PASSES(check_near(1.0, 1.05, 0.1)),
      PASSES(check_near(0.1f, 0.1f, 0.0f)),
      PASSES(check_near(3, 4, 1)),
      PASSES(check_near(std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity(), 0.0)),
      FAILS("assertion `|left - right| <= tolerance` failed: close enough\n"
            "      left: 1\n     right: 1.5\ndifference: 0.5\n tolerance: 0.1",
            check_near(1.0, 1.5, 0.1, "close enough")),
      FAILS("assertion `|left - right| <= tolerance` failed\n"
            "      left: 2\n     right: 0.5\ndifference: 1.5\n tolerance: 1",
            check_near(2, 0.5, 1)),
      FAILS("assertion `|left - right| <= tolerance` failed\n"
            "      left: nan\n     right: 1\ndifference: nan\n tolerance: 1000",
            check_near(std::numeric_limits<double>::quiet_NaN(), 1.0, 1000.0)),
      FAILS("assertion `|left - right| <= tolerance` failed\n"
            "      left: inf\n     right: -inf\ndifference: inf\n tolerance: 1",
            check_near(std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1.0)),
  });
}

// The expected type or any type derived from it passes, and TestFailure itself can be the expected
// type.
TEST(CheckThrows, PassesOnTheTypeOrADerivedOne) {
  expect_outcomes({
      PASSES(check_throws<std::runtime_error>([] { throw std::runtime_error("x"); })),
      PASSES(check_throws<std::logic_error>([] { throw std::invalid_argument("x"); })),
      PASSES(check_throws<std::exception>([] { throw std::out_of_range("x"); })),
      PASSES(check_throws<int>([] { throw 3; })),
      PASSES(check_throws<TestFailure>([] { check_eq(1, 2); })),
  });
}

// After "thrown:" comes "nothing", or the thrown type with what() quoted and its quotes escaped,
// or just the type name when the value is not a std::exception.
TEST(CheckThrows, FailsSayingWhatHappenedInstead) {
  expect_outcomes({
      FAILS("assertion `callable throws std::invalid_argument` failed: parse\nthrown: nothing",
            check_throws<std::invalid_argument>([] {}, "parse")),
      FAILS("assertion `callable throws std::invalid_argument` failed\n"
            "thrown: std::runtime_error, what(): \"disk \\\"full\\\"\"",
            check_throws<std::invalid_argument>([] { throw std::runtime_error("disk \"full\""); })),
      FAILS("assertion `callable throws std::runtime_error` failed\nthrown: int",
            check_throws<std::runtime_error>([] { throw 42; })),
      FAILS("assertion `callable throws harness::Unnamed` failed\nthrown: harness::Unnamed*",
            check_throws<Unnamed>([] { throw static_cast<Unnamed*>(nullptr); })),
      // A check failing inside the callable ends the test with its own report.
      FAILS("assertion `left == right` failed\n  left: 1\n right: 2",
            check_throws<std::exception>([] { check_eq(1, 2); })),
  });
}

// A callable's return value is ignored. A check or fail() inside the callable reports itself
// ("stopped") instead of check_nothrow's report.
TEST(CheckNothrow, FailsShowingWhatWasThrown) {
  expect_outcomes({
      PASSES(check_nothrow([] {})),
      PASSES(check_nothrow([] { return 5; })),
      FAILS("assertion `callable does not throw` failed: load\n"
            "thrown: std::out_of_range, what(): \"index 3\"",
            check_nothrow([] { throw std::out_of_range("index 3"); }, "load")),
      FAILS("assertion `callable does not throw` failed\nthrown: harness::Unnamed",
            check_nothrow([] { throw Unnamed{}; })),
      FAILS("stopped", check_nothrow([] { fail("stopped"); })),
  });
}

// Each check and its __LINE__ share one source line, so the failure must be placed at the call in
// this file, not inside the harness.
TEST(NewChecks, FailuresArePlacedAtTheCheck) {
  const struct {
    std::function<void()> check;
    std::uint_least32_t line;
  } checks[] = {
      {[] { check_ne(1, 1); }, __LINE__},
      {[] { check_lt(1, 1); }, __LINE__},
      {[] { check_le(2, 1); }, __LINE__},
      {[] { check_gt(1, 1); }, __LINE__},
      {[] { check_ge(1, 2); }, __LINE__},
      {[] { check_near(1.0, 2.0, 0.5); }, __LINE__},
      {[] { check_throws<int>([] {}); }, __LINE__},
      {[] { check_nothrow([] { throw 1; }); }, __LINE__},
  };
  for (const auto& c : checks) {
    try {
      c.check();
      // Reaching this line means the check did not throw, although each of these checks should
      // fail.
      ADD_FAILURE() << "the check on line " << c.line << " passed";
    } catch (const TestFailure& failure) {
      EXPECT_EQ(failure.where().line(), c.line);
      EXPECT_STREQ(failure.where().file_name(), "selftest/unit/check_compare_test.cc");
    }
  }
}

}  // namespace
}  // namespace harness

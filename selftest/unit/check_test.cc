// The texts that checks produce when they fail.
#include "harness/check.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.h"

namespace harness {
namespace {

// The report starts with the failed assertion; "left:" and "right:" are padded to the same width
// so the two values line up.
TEST(EqualityReport, WithoutMessage) {
  EXPECT_EQ(detail::equality_report("", "1", "2"),
            "assertion `left == right` failed\n  left: 1\n right: 2");
}

// A non-empty message follows the header after ": ".
TEST(EqualityReport, WithMessage) {
  EXPECT_EQ(detail::equality_report("exit code mismatch for list_empty", "1", "0"),
            "assertion `left == right` failed: exit code mismatch for list_empty\n"
            "  left: 1\n right: 0");
}

// A failing check_eq throws TestFailure, with its values rendered as debug_render would, so
// strings appear quoted.
TEST(CheckEq, FailsWithReportOfRenderedValues) {
  try {
    check_eq(std::string("auto"), std::string("pick"), "kind");
    FAIL() << "check_eq passed for different values";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed: kind\n  left: \"auto\"\n right: \"pick\"");
  }
}

// Byte vectors appear as decimal lists, and an empty one as "[]".
TEST(CheckEq, ByteVectorsShowAsLists) {
  try {
    check_eq(std::vector<std::uint8_t>{104, 105}, std::vector<std::uint8_t>{});
    FAIL() << "check_eq passed for different values";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed\n  left: [104, 105]\n right: []");
  }
}

TEST(CheckEq, EqualValuesPass) {
  EXPECT_NO_THROW(check_eq(-1, -1, "exit code"));
}

// Integers of different signedness and width are equal when their values are, so std::size_t{3}
// equals 3 and std::uint8_t{255} equals 255.
TEST(CheckEq, IntegersCompareByValueWhateverTheirSignedness) {
  EXPECT_NO_THROW(check_eq(std::size_t{3}, 3));
  EXPECT_NO_THROW(check_eq(3, std::size_t{3}));
  EXPECT_NO_THROW(check_eq(-1, std::int64_t{-1}));
  EXPECT_NO_THROW(check_eq(std::uint8_t{255}, 255));
  EXPECT_NO_THROW(check_eq(std::numeric_limits<std::uint64_t>::max(),
                           std::numeric_limits<std::uint64_t>::max()));
}

// A plain == would convert -1 to unsigned and find it equal to the largest unsigned value.
// check_eq reports these as different, and each side keeps its own rendering.
TEST(CheckEq, MinusOneIsNotTheLargestUnsignedValue) {
  try {
    check_eq(-1, std::numeric_limits<unsigned>::max(), "exit code");
    FAIL() << "-1 compared equal to the largest unsigned value";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed: exit code\n  left: -1\n right: 4294967295");
  }
  try {
    check_eq(std::numeric_limits<std::uint64_t>::max(), std::int64_t{-1});
    FAIL() << "the largest unsigned value compared equal to -1";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed\n  left: 18446744073709551615\n right: -1");
  }
}

// The size shows as 2 and the literal as 3, each rendered in its own type.
TEST(CheckEq, ACountAgainstALiteralShowsBothAsWritten) {
  const std::vector<int> values{1, 2};
  try {
    check_eq(values.size(), 3, "options");
    FAIL() << "check_eq passed for different values";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(), "assertion `left == right` failed: options\n  left: 2\n right: 3");
  }
}

// Values that are not integers compare with ==, so a std::string equals a string literal.
TEST(CheckEq, OtherValuesCompareAsBefore) {
  EXPECT_NO_THROW(check_eq(true, true));
  EXPECT_NO_THROW(check_eq(std::string("a"), "a"));
  EXPECT_THROW(check_eq(false, true), TestFailure);
}

TEST(CheckEq, TheFailureIsPlacedAtTheCheck) {
  // Points at the check_eq call two lines below, which where() must report instead of a line
  // inside check_eq.
  const std::uint_least32_t line = __LINE__ + 2;
  try {
    check_eq(std::size_t{1}, 2);
    FAIL() << "check_eq passed for different values";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.where().line(), line);
    // The file name is compared as written, so where() gives the path of the calling file, not of
    // the harness.
    EXPECT_STREQ(failure.where().file_name(), "selftest/unit/check_test.cc");
  }
}

// Both sides are quoted, and the labels "  text:" and "needle:" are padded to the same width.
TEST(ContainmentReport, WithoutMessage) {
  EXPECT_EQ(detail::containment_report("", "the whole text", "part"),
            "assertion `text contains needle` failed\n  text: \"the whole text\"\n"
            "needle: \"part\"");
}

// An empty text is still shown, as "".
TEST(ContainmentReport, WithMessage) {
  EXPECT_EQ(detail::containment_report("stderr hint", "", "No online live agents."),
            "assertion `text contains needle` failed: stderr hint\n  text: \"\"\n"
            "needle: \"No online live agents.\"");
}

// The newlines inside the text appear escaped, keeping the report to one line per side.
TEST(CheckContains, FailsShowingBothTextsQuoted) {
  const std::uint_least32_t line = __LINE__ + 2;
  try {
    check_contains("error: bad\nUsage: kiv live\n", "foobar", "stderr should mention 'foobar'");
    FAIL() << "check_contains passed without the needle";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `text contains needle` failed: stderr should mention 'foobar'\n"
              "  text: \"error: bad\\nUsage: kiv live\\n\"\n"
              "needle: \"foobar\"");
    EXPECT_EQ(failure.where().line(), line);
  }
}

// Matching is by exact bytes: a difference in case fails. Invalid bytes are shown as \x escapes on
// both sides.
TEST(CheckContains, CaseAndBytesCount) {
  EXPECT_THROW(check_contains("No psyche agents.", "no psyche"), TestFailure);
  try {
    check_contains("bad \xff byte", "\xfe");
    FAIL() << "check_contains passed without the needle";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `text contains needle` failed\n  text: \"bad \\xff byte\"\n"
              "needle: \"\\xfe\"");
  }
}

// The needle may be anywhere in the text. An empty needle is found both in a non-empty text and in
// an empty one, and any pair of string types can be passed.
TEST(CheckContains, PassesWhereverTheNeedleIs) {
  EXPECT_NO_THROW(check_contains("NO-CONTEXT:testid\n", "NO-CONTEXT:testid"));
  EXPECT_NO_THROW(check_contains("a NO-CONTEXT:testid", "testid"));
  EXPECT_NO_THROW(check_contains("text", ""));
  EXPECT_NO_THROW(check_contains("", ""));
  EXPECT_NO_THROW(check_contains(std::string("owned text"), std::string_view("owned")));
}

TEST(Quoted, EscapesAndKeepsText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0end", 7), "\"nul\\0end\""},
      {"\x1b[31m", "\"\\u{1b}[31m\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"\xc2\x85", "\"\\u{85}\""},  // C1 control NEL
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80\""},
      {"bad\xff", "\"bad\\xff\""},
      {"\xc3", "\"\\xc3\""},                    // truncated sequence
      {"\xc0\xaf", "\"\\xc0\\xaf\""},           // overlong encoding
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate
      {"'single'", "\"'single'\""},
  };
  // The input is printed next to a mismatch so the row can be found.
  for (const Case& c : cases) EXPECT_EQ(harness::quoted(c.input), c.expected) << c.input;
}

// Decimal values, comma separated, inside square brackets.
TEST(ByteList, Forms) {
  EXPECT_EQ(byte_list(std::vector<std::uint8_t>{}), "[]");
  EXPECT_EQ(byte_list(std::vector<std::uint8_t>{0}), "[0]");
  EXPECT_EQ(byte_list(std::vector<std::uint8_t>{104, 105, 10, 255}), "[104, 105, 10, 255]");
}

// Only the first "{}" is replaced. The inserted text is not searched again, so inserting "{}"
// leaves "value {} inserted {}", and a lone "{" is no placeholder.
TEST(FillPlaceholder, ReplacesOnlyTheFirst) {
  EXPECT_EQ(detail::fill_placeholder("got: {}", "x\ny"), "got: x\ny");
  EXPECT_EQ(detail::fill_placeholder("{} and {}", "a"), "a and {}");
  EXPECT_EQ(detail::fill_placeholder("no placeholder", "a"), "no placeholder");
  EXPECT_EQ(detail::fill_placeholder("value {} inserted {}", "{}"), "value {} inserted {}");
  EXPECT_EQ(detail::fill_placeholder("{", "a"), "{");
}

// A false condition throws with the message filled; a true one throws nothing.
TEST(Check, FailsWithFilledMessage) {
  try {
    check(false, "list_empty stderr should contain the D-10 hint, got: {}", "nothing\n");
    FAIL() << "check passed on a false condition";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(), "list_empty stderr should contain the D-10 hint, got: nothing\n");
  }
  EXPECT_NO_THROW(check(true, "never {}", "shown"));
}

TEST(Fail, CarriesMessageAndPlace) {
  // Two lines below is the fail call, whose location the failure must carry.
  const std::uint_least32_t line = std::source_location::current().line() + 2;
  try {
    fail("stopped");
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(), "stopped");
    EXPECT_EQ(failure.where().line(), line);
  }
}

// The system's own texts: they differ between Windows versions, languages and wine.
#ifdef _WIN32
const OsError kNotFound(ERROR_FILE_NOT_FOUND);
// On Windows the expected message comes from OsError itself, and only the code and kind are fixed.
const std::string kNotFoundDescription =
    "Os { code: 2, kind: NotFound, message: \"" + kNotFound.message() + "\" }";
const OsError kPermissionDenied(ERROR_ACCESS_DENIED);
const std::string kPermissionDeniedDescription =
    "Os { code: 5, kind: PermissionDenied, message: \"" + kPermissionDenied.message() + "\" }";
#else
const OsError kNotFound(ENOENT);
// Expects ENOENT to be 2, with the usual C library message.
const std::string kNotFoundDescription =
    "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }";
const OsError kPermissionDenied(EACCES);
// Expects EACCES to be 13, with its usual message.
const std::string kPermissionDeniedDescription =
    "Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }";
#endif

// unwrap on an error throws with the error's description after the fixed prefix; on a value it
// returns the value.
TEST(Unwrap, FailsWithErrorDescription) {
  try {
    unwrap(Result<int>(kNotFound));
    FAIL() << "unwrap passed on an error";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(),
              "called `Result::unwrap()` on an `Err` value: " + kNotFoundDescription);
  }
  EXPECT_EQ(unwrap(Result<int>(7)), 7);
}

// The caller's message replaces the prefix that unwrap uses, followed by ": " and the description.
TEST(Expect, FailsWithOwnMessage) {
  try {
    expect(Result<int>(kPermissionDenied), "failed to run live.sh list");
    FAIL() << "expect passed on an error";
  } catch (const TestFailure& failure) {
    EXPECT_EQ(failure.message(), "failed to run live.sh list: " + kPermissionDeniedDescription);
  }
}

// Only 0 counts as success; any other code, negative ones included, gets the standard text with
// the code in parentheses.
TEST(TestResultFromStatusCode, ZeroIsSuccessOtherwiseStandardText) {
  EXPECT_TRUE(TestResult::from_status_code(0).ok());
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1,
       "the test returned a termination value with a non-zero status code (1) which indicates a "
       "failure"},
      {-3,
       "the test returned a termination value with a non-zero status code (-3) which indicates a "
       "failure"},
  };
  for (const auto& c : cases) {
    const TestResult result = TestResult::from_status_code(c.code);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure_text(), c.text);
  }
}

}  // namespace
}  // namespace harness

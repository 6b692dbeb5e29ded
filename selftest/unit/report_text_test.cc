// The shared formatting pieces: decoding, numbers, times, prefixes, sections and log lines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "report_fakes.h"
#include "reporters/reporter_text.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::CapturedOutput;
using testing::test_named;

// These are the bytes lossy_utf8 puts in place of each ill-formed subpart, as every case below
// expects.
#define FFFD "\xEF\xBF\xBD"

struct LossyCase {
  std::string input;
  std::string expected;
};

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpart) {
  // Well-formed input passes unchanged. A lead byte followed by valid continuations but cut short
  // gives one replacement for the whole subpart. A byte that can never begin a sequence, or whose
  // next byte falls outside its allowed range, gives one replacement per byte.
  const LossyCase cases[] = {
      {"", ""},
      {"plain ascii\n", "plain ascii\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"x\xFFy", "x" FFFD "y"},
      {"\x80", FFFD},
      {"\xC3", FFFD},      // truncated at the end
      {"\xE2\x82", FFFD},  // one subpart of two bytes
      {"\xE2\x82"
       "A",
       FFFD "A"},                                 // resumes at the offending byte
      {"\xF0\x9F\x98", FFFD},                     // one subpart of three bytes
      {"\xC0\xAF", FFFD FFFD},                    // C0 never starts a sequence
      {"\xE0\x80\x80", FFFD FFFD FFFD},           // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", FFFD FFFD FFFD},           // surrogate
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // beyond U+10FFFF
      {"\xF5\x80", FFFD FFFD},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
  };
  for (const LossyCase& c : cases) {
    EXPECT_EQ(lossy_utf8(std::string_view(c.input)), c.expected) << "input: " << c.input;
  }
  // The byte-span overload must decode the same way as the string_view one.
  EXPECT_EQ(lossy_utf8(std::span<const std::uint8_t>(bytes_of("a\xFE"))), "a" FFFD);
}

struct DecimalCase {
  double value;
  std::string expected;
};

TEST(ShortestDecimal, WritesShortestRoundTripWithoutExponent) {
  // Values are written in plain notation with the fewest digits that read back as the same double.
  // 0.1 + 0.2 needs seventeen digits, while 1e21 and 1e-7 are spelled out with zeros instead of an
  // exponent.
  const DecimalCase cases[] = {
      {2.0, "2"},
      {1.5, "1.5"},
      {0.0125, "0.0125"},
      {0.532, "0.532"},
      {0.0, "0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1.25e-10, "0.000000000125"},
      {1e21, "1000000000000000000000"},
      {1e16, "10000000000000000"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {3.2e3, "3200"},
  };
  for (const DecimalCase& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.expected);
}

TEST(ShortestDecimal, ReadsBackAsTheSameValueAtTheExtremes) {
  // From the smallest subnormal to the largest finite value, the text must hold no exponent and
  // strtod must return the identical double.
  for (double value : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1.0 / 3.0}) {
    const std::string text = shortest_decimal(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // The largest double is its seventeen significant digits followed by 292 zeros.
  EXPECT_EQ(shortest_decimal(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(Seconds, ConvertsDurations) {
  // to_seconds turns a Duration into fractional seconds, so 12500us becomes 0.0125.
  EXPECT_EQ(shortest_decimal(to_seconds(2s)), "2");
  EXPECT_EQ(shortest_decimal(to_seconds(1500ms)), "1.5");
  EXPECT_EQ(shortest_decimal(to_seconds(12500us)), "0.0125");
  EXPECT_EQ(shortest_decimal(to_seconds(Duration::zero())), "0");
}

TEST(TimeTexts, HaveFixedDecimals) {
  // Execution times keep three decimals and round, so 1234567us is 1.235s. Elapsed times keep two,
  // so 3274ms is 3.27s.
  EXPECT_EQ(format_exec_time(532ms), "0.532s");
  EXPECT_EQ(format_exec_time(2s), "2.000s");
  EXPECT_EQ(format_exec_time(1234567us), "1.235s");
  EXPECT_EQ(format_elapsed(3274ms), "3.27s");
  EXPECT_EQ(format_elapsed(0ms), "0.00s");
  EXPECT_EQ(format_elapsed(125s), "125.00s");
}

struct ThousandsCase {
  double value;
  std::string expected;
};

TEST(Thousands, GroupsDigitsAndPadsAfterTheFirstGroup) {
  // There are always two decimals. Commas separate the thousands, millions and billions groups,
  // and whatever lies above 10^9 stays one block, which only shows once that part exceeds three
  // digits, as for 1e22.
  const ThousandsCase cases[] = {
      {0, "0.00"},
      {5, "5.00"},
      {999.5, "999.50"},
      {1000, "1,000.00"},
      {1001.25, "1,001.25"},
      {10000.5, "10,000.50"},
      {1234567.89, "1,234,567.89"},
      {1000000, "1,000,000.00"},
      {1000000000, "1,000,000,000.00"},
      {12345678901.5, "12,345,678,901.50"},
      {1e22, "10000000000000,000,000,000.00"},  // no group above 10^9
      {1002003004, "1,002,003,004.00"},
  };
  for (const ThousandsCase& c : cases) EXPECT_EQ(format_thousands(c.value), c.expected);
}

TEST(BenchSummary, RightAlignsTheMedianAndAddsThroughput) {
  // The median is right-aligned to 14 characters and overflows without truncation at 17. The
  // deviation is grouped too, and a nonzero fourth value adds MB/s.
  EXPECT_EQ(bench_summary({1234567.89, 5, 0, 0}), "  1,234,567.89 ns/iter (+/- 5.00)");
  EXPECT_EQ(bench_summary({12.5, 1000, 0, 100}),
            "         12.50 ns/iter (+/- 1,000.00) = 100 MB/s");
  EXPECT_EQ(bench_summary({12345678901.5, 0, 0, 0}), "12,345,678,901.50 ns/iter (+/- 0.00)");
}

TEST(NamePrefix, ShowsTheModeAndPadsBenchmarks) {
  TestDescriptor plain = test_named("alpha");
  // The width pads only benchmarks, so alpha stays unpadded at width 10, and a benchmark longer
  // than the width is written whole.
  EXPECT_EQ(name_prefix(plain, 10), "test alpha ... ");

  TestDescriptor panics = test_named("alpha");
  panics.should_panic = ShouldPanic::with_expected("boom");
  EXPECT_EQ(name_prefix(panics, 0), "test alpha - should panic ... ");
  // Marking the test ignored drops the should-panic suffix.
  panics.ignore = true;
  EXPECT_EQ(name_prefix(panics, 0), "test alpha ... ");

  TestDescriptor compile_fail = test_named("cf");
  compile_fail.compile_check = harness::CompileCheck::MustFailToCompile;
  EXPECT_EQ(name_prefix(compile_fail, 0), "test cf - compile fail ... ");
  TestDescriptor compile = test_named("c");
  compile.compile_check = harness::CompileCheck::MustCompile;
  EXPECT_EQ(name_prefix(compile, 0), "test c - compile ... ");

  EXPECT_EQ(name_prefix(testing::bench_named("ab"), 6), "test ab     ... ");
  EXPECT_EQ(name_prefix(testing::bench_named("abcdefgh"), 6), "test abcdefgh ... ");
}

TEST(Headers, CountTestsAndShowTheSeed) {
  // Both 0 and 14 take the plural; only 1 is singular.
  EXPECT_EQ(run_header(1, std::nullopt), "\nrunning 1 test\n");
  EXPECT_EQ(run_header(0, std::nullopt), "\nrunning 0 tests\n");
  EXPECT_EQ(run_header(14, 42), "\nrunning 14 tests (shuffle seed: 42)\n");
  EXPECT_EQ(running_long_line(test_named("slow")),
            "test slow has been running for over 60 seconds\n");
  EXPECT_EQ(listing_line(test_named("a")), "a: test\n");
  EXPECT_EQ(listing_line(testing::bench_named("b")), "b: benchmark\n");
}

TEST(ResultSection, ShowsOutputThenSortedNames) {
  TestDescriptor b = test_named("b"), a = test_named("a"), upper = test_named("B"),
                 ab = test_named("ab");
  const std::vector<KeptResult> kept = {
      testing::kept(b, TestOutcome::failed(), bytes_of("out of b\n")),
      testing::kept(a, TestOutcome::failed()),
      testing::kept(upper, TestOutcome::failed(), bytes_of("x\xFFy")),
      testing::kept(ab, TestOutcome::failed())};
  CapturedOutput captured;
  auto out = captured.terminal_output();
  // Output blocks follow the given order and appear only for entries with output. The invalid byte
  // is replaced, and a newline is added only when the output lacks one. The names are sorted
  // bytewise: B, a, ab, b.
  write_result_section(*out, "failures", {&kept[0], &kept[1], &kept[2], &kept[3]});
  out->flush();
  EXPECT_EQ(captured.text(),
            "\nfailures:\n"
            "\n---- b stdout ----\nout of b\n\n---- B stdout ----\nx" FFFD
            "y\n"
            "\nfailures:\n    B\n    a\n    ab\n    b\n");
}

TEST(ResultSection, WithoutOutputHasTheTitleTwice) {
  TestDescriptor a = test_named("a");
  CapturedOutput captured;
  auto out = captured.terminal_output();
  const KeptResult passed = testing::kept(a, TestOutcome::passed());
  // With no output the block part is empty, so the title appears once to open the section and once
  // to head the name list.
  write_result_section(*out, "successes", {&passed});
  out->flush();
  EXPECT_EQ(captured.text(), "\nsuccesses:\n\nsuccesses:\n    a\n");
}

TEST(Summary, ColoursTheVerdictAndShowsElapsedWhenKnown) {
  RunTally tally;
  tally.passed = 3;
  tally.ignored = 1;
  tally.filtered_out = 2;
  {
    CapturedOutput captured;
    auto out = captured.terminal_output();
    // With colour on, the ok verdict is coloured, and with no elapsed time there is no finished-in
    // text.
    write_summary(*out, tally, true);
    out->flush();
    EXPECT_EQ(captured.text(),
              "\ntest result: <fg 2>ok<reset>. 3 passed; 0 failed; 1 ignored; 0 measured; "
              "2 filtered out\n\n");
  }
  tally.failed = 1;
  tally.measured = 4;
  tally.elapsed = 3270ms;
  CapturedOutput captured;
  auto out = captured.terminal_output();
  // One failure turns the verdict to FAILED, uncoloured here since colour is off, and 3270ms gives
  // 3.27s.
  write_summary(*out, tally, false);
  out->flush();
  EXPECT_EQ(captured.text(),
            "\ntest result: FAILED. 3 passed; 1 failed; 1 ignored; 4 measured; 2 filtered out; "
            "finished in 3.27s\n\n");
}

TEST(LogLine, WritesResultNameAndTime) {
  TestDescriptor t = test_named("t");
  TestDescriptor quiet = test_named("q");
  quiet.ignore_message = "later";
  // The result word comes first and the name after, with the time in three decimals only when
  // given. A failure message or the descriptor's ignore message is joined to the word with a
  // colon. A benchmark gives its summary with no word.
  EXPECT_EQ(log_line(t, TestOutcome::passed(), std::nullopt), "ok t\n");
  EXPECT_EQ(log_line(t, TestOutcome::passed(), 532ms), "ok t <0.532s>\n");
  EXPECT_EQ(log_line(t, TestOutcome::failed(), std::nullopt), "failed t\n");
  EXPECT_EQ(log_line(t, TestOutcome::failed_with_message("why"), std::nullopt), "failed: why t\n");
  EXPECT_EQ(log_line(t, TestOutcome::ignored(), std::nullopt), "ignored t\n");
  EXPECT_EQ(log_line(quiet, TestOutcome::ignored(), std::nullopt), "ignored: later q\n");
  EXPECT_EQ(log_line(t, TestOutcome::time_limit_exceeded(), 2s),
            "failed (time limit exceeded) t <2.000s>\n");
  EXPECT_EQ(log_line(t, TestOutcome::benchmarked({1000, 10, 0, 0}), std::nullopt),
            "      1,000.00 ns/iter (+/- 10.00) t\n");
}

}  // namespace
}  // namespace harness

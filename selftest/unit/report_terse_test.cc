// The terse reporter: progress lines, failure lines, final report.
#include <gtest/gtest.h>

#include "report_fakes.h"
#include "reporters/terse_reporter.h"

namespace harness {
namespace {

using testing::bytes_of;
using testing::CapturedOutput;
using testing::finished;
using testing::kept;
using testing::test_named;

// Runs a TerseReporter on a terminal output, with colour off and serial mode by default. passing
// and failing are the two descriptors run() reuses for every test.
struct TerseFixture {
  CapturedOutput captured;
  TerseReporter reporter;
  RunTally tally;
  TestDescriptor passing = test_named("pass");
  TestDescriptor failing = test_named("broken");

  explicit TerseFixture(bool use_color = false, bool multithreaded = false,
                        std::size_t name_width = 0)
      : reporter(captured.terminal_output(), use_color, name_width, multithreaded) {}

  // Runs `total` tests; the ones whose 1-based position is in `failures` fail.
  void run(std::uint64_t total, std::vector<std::uint64_t> failures = {}) {
    reporter.on(RunStarted{total, std::nullopt});
    for (std::uint64_t i = 1; i <= total; ++i) {
      // Positions are compared against a loop counter that starts at 1, so failures holds 1-based
      // positions and any position above total is never reached.
      const bool fails = std::find(failures.begin(), failures.end(), i) != failures.end();
      const TestDescriptor& desc = fails ? failing : passing;
      reporter.on(TestStarted{&desc});
      reporter.on(finished(desc, fails ? TestOutcome::failed() : TestOutcome::passed()));
    }
  }
  void end() { reporter.on(testing::run_finished(tally)); }
  // What the reporter has shown, as the event router leaves it after each event.
  const std::string& text() {
    reporter.flush();
    return captured.text();
  }
};

const std::string kHeader87 = "\nrunning 87 tests\n";

TEST(TerseReporter, EightySevenResultsFillOneLine) {
  TerseFixture f;
  // A full line holds 87 results and closes with the count of results written over the total.
  f.run(87);
  EXPECT_EQ(f.text(), kHeader87 + std::string(87, '.') + " 87/87\n");
}

TEST(TerseReporter, TheEightyEighthResultStartsALineWithoutMarker) {
  TerseFixture f;
  // The 88th result starts a new line, and the run ends without a marker for that partial line.
  f.run(88);
  EXPECT_EQ(f.text(), "\nrunning 88 tests\n" + std::string(87, '.') + " 87/88\n.");
}

TEST(TerseReporter, AFailureGetsALineOfItsOwn) {
  TerseFixture f;
  // Results 88 and 89 are dots, so the failure at 90 first closes the line with marker 89/100 and
  // then takes its own line. The remaining ten results follow with no marker.
  f.run(100, {90});
  EXPECT_EQ(f.text(), "\nrunning 100 tests\n" + std::string(87, '.') + " 87/100\n" +
                          ".. 89/100\nbroken --- FAILED\n" + std::string(10, '.'));
}

// A failure counts among the results written: every marker after it includes it.
TEST(TerseReporter, MarkersAfterAFailureCountIt) {
  TerseFixture f;
  // The failure at position 1 takes no slot in the 87-dot line, yet the marker counts it: 1 + 87 =
  // 88.
  f.run(100, {1});
  EXPECT_EQ(f.text(), "\nrunning 100 tests\nbroken --- FAILED\n" + std::string(87, '.') +
                          " 88/100\n" + std::string(12, '.'));
}

TEST(TerseReporter, FailureAtTheStartOfALineHasNoMarker) {
  TerseFixture f(true);
  // Two failures at the start of a line write no marker. With colour on, only the word FAILED and
  // the dot are coloured.
  f.run(3, {1, 2});
  EXPECT_EQ(f.text(),
            "\nrunning 3 tests\nbroken --- <fg 1>FAILED<reset>\nbroken --- <fg 1>FAILED<reset>\n"
            "<fg 2>.<reset>");
}

TEST(TerseReporter, IgnoredIsAYellowI) {
  TerseFixture f(true);
  TestDescriptor quiet = test_named("q");
  quiet.ignore_message = "later";
  // An ignored result is a single i, coloured fg 3 when colour is on, and its message is not
  // shown.
  f.reporter.on(finished(quiet, TestOutcome::ignored()));
  EXPECT_EQ(f.text(), "<fg 3>i<reset>");
}

TEST(TerseReporter, BenchmarksPrintTheirNameAndSummary) {
  TerseFixture serial(false, false, 4);
  TestDescriptor b = testing::bench_named("b"), plain = test_named("plain");
  // In serial mode a plain test's start writes nothing. The benchmark line, with the name padded
  // to 4, is written whole at its finish, and in multithreaded mode with colour only the word
  // bench is coloured.
  serial.reporter.on(TestStarted{&b});
  serial.reporter.on(TestStarted{&plain});
  serial.reporter.on(finished(b, TestOutcome::benchmarked({3, 1, 0, 0})));
  EXPECT_EQ(serial.text(), "test b    ... bench:           3.00 ns/iter (+/- 1.00)\n");

  TerseFixture parallel(true, true, 4);
  parallel.reporter.on(TestStarted{&b});
  parallel.reporter.on(finished(b, TestOutcome::benchmarked({3, 1, 0, 0})));
  EXPECT_EQ(parallel.text(),
            "test b    ... <fg 6>bench<reset>:           3.00 ns/iter (+/- 1.00)\n");
}

TEST(TerseReporter, ATestStillRunningGetsItsNotice) {
  TerseFixture f;
  const TestDescriptor slow = test_named("slow");
  f.reporter.on(TestRunningLong{&slow});
  EXPECT_EQ(f.text(), "test slow has been running for over 60 seconds\n");
}

TEST(TerseReporter, ListingWritesOnlyTheLines) {
  TerseFixture f;
  const TestDescriptor a = test_named("a");
  f.reporter.on(ListingStarted{});
  f.reporter.on(TestListed{&a});
  // Unlike the pretty reporter, no count line follows the listed names.
  f.reporter.on(testing::listing_finished({1, 0, 0}));
  EXPECT_EQ(f.text(), "a: test\n");
}

TEST(TerseReporter, FailuresSectionEvenWhenOnlyATimeFailure) {
  TerseFixture f;
  TestDescriptor slow = test_named("slow");
  f.tally.failed = 1;
  // The time-limit failure is listed under the plain failures title, and with show_output not set
  // its output does not appear.
  f.tally.results = {kept(slow, TestOutcome::time_limit_exceeded(), bytes_of("out"))};
  f.end();
  EXPECT_EQ(f.text(),
            "\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(TerseReporter, FinalReportWithSuccessesAndFailures) {
  TerseFixture f;
  TestDescriptor a = test_named("a"), b = test_named("b");
  f.tally.show_output = true;
  f.tally.passed = 1;
  f.tally.failed = 1;
  f.tally.results = {kept(b, TestOutcome::failed(), bytes_of("bad")),
                     kept(a, TestOutcome::passed())};
  // With show_output, a passed test without output still gets a successes section with its title
  // twice, while b's output gets a block.
  f.end();
  EXPECT_EQ(f.text(),
            "\nsuccesses:\n\nsuccesses:\n    a\n"
            "\nfailures:\n\n---- b stdout ----\nbad\n\nfailures:\n    b\n"
            "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(TerseReporter, SingleIgnoredTestShowsItsMessage) {
  TerseFixture f;
  TestDescriptor quiet = test_named("q");
  quiet.ignore = true;
  quiet.ignore_message = "needs network";
  f.reporter.on(RunStarted{1, std::nullopt});
  f.reporter.on(finished(quiet, TestOutcome::ignored()));
  f.tally.ignored = 1;
  f.tally.results = {kept(quiet, TestOutcome::ignored())};
  // The summary's leading newline ends the open progress line after i. The note naming the ignored
  // test and its message follows the summary.
  f.end();
  EXPECT_EQ(f.text(),
            "\nrunning 1 test\ni"
            "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n"
            "test: q, ignore_message: needs network\n\n");
}

TEST(TerseReporter, NoIgnoreNoteWithMoreTestsOrNoMessage) {
  TestDescriptor quiet = test_named("q");
  quiet.ignore_message = "needs network";
  TestDescriptor silent = test_named("s");
  // The note is absent both when the run holds two tests and when the one ignored test has no
  // message.
  for (auto [total, desc] : {std::pair{2, &quiet}, std::pair{1, &silent}}) {
    TerseFixture f;
    f.reporter.on(RunStarted{static_cast<std::uint64_t>(total), std::nullopt});
    f.tally.ignored = 1;
    f.tally.results = {kept(*desc, TestOutcome::ignored())};
    f.end();
    EXPECT_EQ(f.text().find("ignore_message"), std::string::npos) << f.text();
  }
}

}  // namespace
}  // namespace harness

// The pretty reporter: listing, result lines in both threading modes, times, final report.
#include <gtest/gtest.h>

#include "report_fakes.h"
#include "reporters/pretty_reporter.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::CapturedOutput;
using testing::kept;
using testing::test_named;

// Builds a PrettyReporter on the capture's terminal output and keeps a RunTally, which end() hands
// to the run-finished event. The defaults are colour on, serial mode, no time reporting and name
// width 0.
struct PrettyFixture {
  CapturedOutput captured;
  PrettyReporter reporter;
  RunTally tally;

  explicit PrettyFixture(bool use_color = true, bool multithreaded = false,
                         std::optional<TimeReporting> time = std::nullopt,
                         std::size_t name_width = 0)
      : reporter(captured.terminal_output(), use_color, name_width, multithreaded, time) {}

  void finish(const TestDescriptor& desc, const TestOutcome& outcome,
              std::optional<Duration> exec_time = std::nullopt, const Bytes& output = {}) {
    reporter.on(testing::finished(desc, outcome, exec_time, output));
  }
  void end() { reporter.on(testing::run_finished(tally)); }
  // What the reporter has shown, as the event router leaves it after each event.
  const std::string& text() {
    // Flushing first makes any kept text visible, so no check depends on when the reporter chose
    // to flush on its own.
    reporter.flush();
    return captured.text();
  }
};

TEST(PrettyReporter, ListsTestsAndCounts) {
  PrettyFixture f;
  const TestDescriptor test = test_named("golden_list_empty"), bench = testing::bench_named("b");
  f.reporter.on(ListingStarted{});
  f.reporter.on(TestListed{&test});
  f.reporter.on(TestListed{&bench});
  f.reporter.on(testing::listing_finished({1, 1, 0}));
  EXPECT_EQ(f.text(), "golden_list_empty: test\nb: benchmark\n\n1 test, 1 benchmark\n");
}

TEST(PrettyReporter, EmptyListingHasNoBlankLine) {
  PrettyFixture f;
  // With 0 tests and 0 benchmarks no blank line comes before the counts, even though the third
  // count is 3. In the second case, 14 and 2 do get the blank line although nothing was listed, so
  // the blank line follows the counts and not the listed events.
  f.reporter.on(testing::listing_finished({0, 0, 3}));
  EXPECT_EQ(f.text(), "0 tests, 0 benchmarks\n");
  PrettyFixture many;
  many.reporter.on(testing::listing_finished({14, 2, 0}));
  EXPECT_EQ(many.text(), "\n14 tests, 2 benchmarks\n");
}

TEST(PrettyReporter, SerialLinesAreWrittenAroundTheTest) {
  PrettyFixture f;
  TestDescriptor a = test_named("a");
  f.reporter.on(RunStarted{1, std::nullopt});
  f.reporter.on(TestStarted{&a});
  // In serial mode TestStarted writes the test prefix at once and leaves the line open for the
  // result.
  EXPECT_EQ(f.text(), "\nrunning 1 test\ntest a ... ");
  f.finish(a, TestOutcome::passed());
  EXPECT_EQ(f.text(), "\nrunning 1 test\ntest a ... <fg 2>ok<reset>\n");
}

TEST(PrettyReporter, MultithreadedLinesAreWrittenWhole) {
  PrettyFixture f(true, true);
  TestDescriptor a = test_named("a"), b = test_named("b");
  // In multithreaded mode a start writes nothing, and each whole line comes at finish in
  // completion order, b before a.
  f.reporter.on(TestStarted{&a});
  f.reporter.on(TestStarted{&b});
  EXPECT_EQ(f.text(), "");
  f.finish(b, TestOutcome::failed());
  f.finish(a, TestOutcome::passed());
  EXPECT_EQ(f.text(), "test b ... <fg 1>FAILED<reset>\ntest a ... <fg 2>ok<reset>\n");
}

// With several threads and --no-capture a test's own output goes to the console between two
// events: a line written in pieces could be cut by it, so each is one write.
TEST(PrettyReporter, EachFinishedLineIsOneWrite) {
  PrettyFixture f(false, true, TimeReporting{});
  TestDescriptor t = test_named("t");
  TestDescriptor quiet = test_named("q");
  quiet.ignore = true;
  quiet.ignore_message = "needs network";
  const TestDescriptor bench = testing::bench_named("bb");
  // Each finish followed by a flush must give exactly one write. A time is added after ok only
  // when one is given, the ignore message follows the word, and the bench line carries its
  // summary.
  f.finish(t, TestOutcome::passed(), 100ms);
  f.reporter.flush();
  f.finish(t, TestOutcome::failed());
  f.reporter.flush();
  f.finish(quiet, TestOutcome::ignored());
  f.reporter.flush();
  f.finish(bench, TestOutcome::benchmarked({1500, 20, 0, 0}));
  f.reporter.flush();
  EXPECT_EQ(f.captured.recording->writes,
            (std::vector<std::string>{"test t ... ok <0.100s>\n", "test t ... FAILED\n",
                                      "test q ... ignored, needs network\n",
                                      "test bb ... bench:       1,500.00 ns/iter (+/- 20.00)\n"}));
}

TEST(PrettyReporter, ResultWordsAndColours) {
  PrettyFixture f(true, true);
  TestDescriptor t = test_named("t");
  TestDescriptor quiet = test_named("q");
  quiet.ignore = true;
  quiet.ignore_message = "needs network";
  // A failure's message is not shown. The whole ignored text, including the descriptor's message,
  // is coloured, while for a benchmark only the word bench is.
  f.finish(t, TestOutcome::failed_with_message("hidden"));
  f.finish(t, TestOutcome::ignored());
  f.finish(quiet, TestOutcome::ignored());
  f.finish(t, TestOutcome::time_limit_exceeded());
  const TestDescriptor bench = testing::bench_named("bb");
  f.finish(bench, TestOutcome::benchmarked({1500, 20, 0, 0}));
  EXPECT_EQ(f.text(),
            "test t ... <fg 1>FAILED<reset>\n"
            "test t ... <fg 3>ignored<reset>\n"
            "test q ... <fg 3>ignored, needs network<reset>\n"
            "test t ... <fg 1>FAILED (time limit exceeded)<reset>\n"
            "test bb ... <fg 6>bench<reset>:       1,500.00 ns/iter (+/- 20.00)\n");
}

TEST(PrettyReporter, NoColourCallsWithColourOff) {
  PrettyFixture f(false, true, TimeReporting{});
  const TestDescriptor t = test_named("t");
  // With colour off the time is appended plainly, here 2s written with three decimals.
  f.finish(t, TestOutcome::failed(), 2s);
  EXPECT_EQ(f.text(), "test t ... FAILED <2.000s>\n");
}

TEST(PrettyReporter, PadsBenchmarkNamesToTheWidth) {
  PrettyFixture f(false, false, std::nullopt, 8);
  TestDescriptor b = testing::bench_named("b");
  f.reporter.on(TestStarted{&b});
  // Width 8 pads the one-letter name with seven spaces before the separator, and the fourth
  // summary value, 7, adds the throughput.
  f.finish(b, TestOutcome::benchmarked({2, 0, 0, 7}));
  EXPECT_EQ(f.text(), "test b        ... bench:           2.00 ns/iter (+/- 0.00) = 7 MB/s\n");
}

TEST(PrettyReporter, TimeIsColouredByTheLimitsOfTheKind) {
  PrettyFixture f(true, true, TimeReporting{});
  TestDescriptor integration = test_named("i");
  TestDescriptor unknown = test_named("u");
  unknown.kind = TestKind::Unknown;
  // For the kind test_named gives, 100ms gets no colour, 532ms gets fg 3 and 1000ms gets fg 1,
  // with the colour enclosing the leading space. The Unknown kind shows only fg 3 even at 61s, and
  // a missing time writes nothing.
  f.finish(integration, TestOutcome::passed(), 100ms);
  f.finish(integration, TestOutcome::passed(), 532ms);
  f.finish(integration, TestOutcome::passed(), 1000ms);
  f.finish(unknown, TestOutcome::passed(), 61s);
  f.finish(integration, TestOutcome::passed(), std::nullopt);
  EXPECT_EQ(f.text(),
            "test i ... <fg 2>ok<reset> <0.100s>\n"
            "test i ... <fg 2>ok<reset><fg 3> <0.532s><reset>\n"
            "test i ... <fg 2>ok<reset><fg 1> <1.000s><reset>\n"
            "test u ... <fg 2>ok<reset><fg 3> <61.000s><reset>\n"
            "test i ... <fg 2>ok<reset>\n");
}

TEST(PrettyReporter, NoTimeWithoutTimeReporting) {
  PrettyFixture f(false, true);
  const TestDescriptor t = test_named("t");
  // Without a TimeReporting, even a known time is left out.
  f.finish(t, TestOutcome::passed(), 532ms);
  EXPECT_EQ(f.text(), "test t ... ok\n");
}

TEST(PrettyReporter, RunningLongAndShuffleHeader) {
  PrettyFixture f;
  const TestDescriptor slow = test_named("slow");
  // A seed given to RunStarted is appended to the header, and the plural follows the count 3.
  f.reporter.on(RunStarted{3, 77});
  f.reporter.on(TestRunningLong{&slow});
  EXPECT_EQ(f.text(),
            "\nrunning 3 tests (shuffle seed: 77)\n"
            "test slow has been running for over 60 seconds\n");
}

TEST(PrettyReporter, PassingRunHasNoSections) {
  PrettyFixture f(false);
  TestDescriptor a = test_named("a");
  f.tally.passed = 1;
  f.tally.results = {kept(a, TestOutcome::passed(), bytes_of("hello\n"))};
  f.tally.elapsed = 10ms;
  // Without show_output, the passed test's output is dropped and no section is written. The 10ms
  // elapsed appears as 0.01s.
  f.end();
  EXPECT_EQ(f.text(),
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.01s\n\n");
}

TEST(PrettyReporter, FinalReportWithShowOutputFailuresAndTimeFailures) {
  PrettyFixture f(true);
  TestDescriptor a = test_named("a"), z = test_named("z"), m = test_named("m"),
                 slow = test_named("slow");
  f.tally.show_output = true;
  f.tally.passed = 1;
  f.tally.failed = 3;
  // Completion order; each section takes its own tests from it.
  f.tally.results = {kept(z, TestOutcome::failed_with_message("why"), bytes_of("boom\nnote: why")),
                     kept(slow, TestOutcome::time_limit_exceeded(), bytes_of("ignored output")),
                     kept(a, TestOutcome::passed(), bytes_of("hi")),
                     kept(m, TestOutcome::failed())};
  // Sections come in the order successes, failures, then time-limit failures. Output blocks keep
  // completion order and skip m, which has none, while the name lists are sorted, m before z. No
  // elapsed time is set, so no finished-in text appears.
  f.end();
  EXPECT_EQ(f.text(),
            "\nsuccesses:\n\n---- a stdout ----\nhi\n\nsuccesses:\n    a\n"
            "\nfailures:\n\n---- z stdout ----\nboom\nnote: why\n\nfailures:\n    m\n    z\n"
            "\nfailures (time limit exceeded):\n\n---- slow stdout ----\nignored output\n"
            "\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: <fg 1>FAILED<reset>. 1 passed; 3 failed; 0 ignored; 0 measured; "
            "0 filtered out\n\n");
}

TEST(PrettyReporter, OnlyATimeFailureShowsOnlyItsSection) {
  PrettyFixture f(false);
  TestDescriptor slow = test_named("slow");
  f.tally.failed = 1;
  f.tally.results = {kept(slow, TestOutcome::time_limit_exceeded())};
  // With no plain failure only the time-limit section is written, its title twice because slow
  // kept no output.
  f.end();
  EXPECT_EQ(f.text(),
            "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST(PrettyReporter, WriteErrorStopsTheOperation) {
  PrettyFixture f(true, true);
  // With failing_write at 1, the write after the kept prefix fails. The colour mark is recorded
  // but no word or reset follows, and the later flush adds nothing.
  f.captured.recording->failing_write = 1;
  const TestDescriptor t = test_named("t");
  EXPECT_THROW(f.finish(t, TestOutcome::passed()), IoError);
  EXPECT_EQ(f.text(), "test t ... <fg 2>");
}

}  // namespace
}  // namespace harness

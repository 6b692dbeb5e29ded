// The JSON reporter: escaping, decimals and every event line, each written in one call.
#include <gtest/gtest.h>

#include "report_fakes.h"
#include "reporters/json_reporter.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::CapturedOutput;
using testing::test_named;

// One input string and the exact text json_escape must return for it.
struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(JsonEscape, ReplacesQuoteBackslashAndControlBytes) {
  const EscapeCase cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b", "\\b"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\f", "\\f"},
      {"\r", "\\r"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x0B", "\\u000b"},
      {"\x1B", "\\u001b"},
      {"\x1F", "\\u001f"},
      {"\x7F", "\\u007f"},
      {"/", "/"},
      {" ~", " ~"},
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // multi-byte UTF-8 copied
      {"\x80\xFF", "\x80\xFF"},                          // any byte above 0x7F copied
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(json_escape(c.input), c.expected);
}

// The count follows from the cases above: the 32 bytes below 0x20, plus the quote, the backslash
// and 0x7F, make 35. Every other single byte must come back unchanged.
TEST(JsonEscape, ChangesExactlyThirtyFiveByteValues) {
  int changed = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    if (json_escape(one) != one) ++changed;
  }
  EXPECT_EQ(changed, 35);
}

// Wraps a JSON reporter that writes to a fake terminal, so the tests can check both the text and
// each write call. `tally` is what end() hands the reporter as the finished run.
struct JsonFixture {
  CapturedOutput captured;
  JsonReporter reporter;
  RunTally tally;

  // Passing output is printed only when show_output is true; the default leaves it out.
  explicit JsonFixture(bool show_output = false)
      : reporter(captured.terminal_output(), show_output) {}

  const std::string& text() const { return captured.text(); }
  void finish(const TestDescriptor& desc, const TestOutcome& outcome,
              std::optional<Duration> exec_time = std::nullopt, const Bytes& output = {}) {
    reporter.on(testing::finished(desc, outcome, exec_time, output));
  }
  void end() { reporter.on(testing::run_finished(tally)); }
};

// The second descriptor's body is a bench function, which is what makes its type benchmark. An
// unset source location prints as an empty path and zero positions.
TEST(JsonReporter, ListingLines) {
  JsonFixture f;
  TestDescriptor t = test_named("golden_list_empty");
  t.source_path = "tests/golden_live.cc";
  t.start_line = 10;
  t.start_col = 4;
  t.end_line = 10;
  t.end_col = 21;
  TestDescriptor quiet = test_named("q\"x");
  quiet.ignore = true;
  quiet.ignore_message = "say \"later\"";
  quiet.body = BenchFunction([](Bencher&) {});
  f.reporter.on(ListingStarted{});
  f.reporter.on(TestListed{&t});
  f.reporter.on(TestListed{&quiet});
  // Every count in this tally is 1, and the completed line reports total 2.
  f.reporter.on(testing::listing_finished({1, 1, 1}));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"golden_list_empty\", "
            "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
            "\"tests/golden_live.cc\", \"start_line\": 10, \"start_col\": 4, \"end_line\": 10, "
            "\"end_col\": 21 }\n"
            "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"q\\\"x\", "
            "\"ignore\": true, \"ignore_message\": \"say \\\"later\\\"\", \"source_path\": \"\", "
            "\"start_line\": 0, \"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 1, "
            "\"total\": 2, \"ignored\": 1 }\n");
  // Each of the four events goes out in one write call, and none of them flushes.
  EXPECT_EQ(f.captured.recording->writes.size(), 4u);
  EXPECT_EQ(f.captured.recording->flushes, 0);
  // The first line is 42 bytes counted with its trailing newline, so the whole line, line feed
  // included, is written in that single call.
  EXPECT_EQ(f.captured.recording->writes.front().size(), 42u);
}

// A default tally prints zero for every count rather than dropping the fields.
TEST(JsonReporter, EmptyListing) {
  JsonFixture f;
  f.reporter.on(ListingStarted{});
  f.reporter.on(testing::listing_finished({}));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, \"benchmarks\": 0, "
            "\"total\": 0, \"ignored\": 0 }\n");
}

TEST(JsonReporter, RunStartedStartedAndTimeout) {
  JsonFixture f;
  TestDescriptor t = test_named("a\tb\x1B");
  // The first start has no seed, so shuffle_seed is left out of its line; the second carries one
  // and prints it in full as an integer.
  f.reporter.on(RunStarted{14, std::nullopt});
  f.reporter.on(RunStarted{2, 1234567890123ull});
  f.reporter.on(TestStarted{&t});
  f.reporter.on(TestRunningLong{&t});
  EXPECT_EQ(f.text(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 14 }\n"
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2, "
            "\"shuffle_seed\": 1234567890123 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"a\\tb\\u001b\" }\n"
            "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"a\\tb\\u001b\" }\n");
}

TEST(JsonReporter, ResultEvents) {
  JsonFixture f;
  TestDescriptor t = test_named("t");
  TestDescriptor quiet = test_named("q");
  quiet.ignore_message = "say \"later\"";
  // Passing output is dropped without show_output, and 2s prints as a bare 2.
  f.finish(t, TestOutcome::passed(), 2s, bytes_of("hidden"));
  // 1500ms prints as 1.5 seconds.
  f.finish(t, TestOutcome::passed(), 1500ms);
  // The stray 0xFF is not valid UTF-8, so it comes out as the three replacement bytes after the
  // escaped line feed.
  f.finish(t, TestOutcome::failed(), std::nullopt, bytes_of("line\n\xFF"));
  // Empty output drops the stdout field altogether.
  f.finish(t, TestOutcome::failed(), std::nullopt, {});
  // The message field follows stdout, and the note already in the output is not added a second
  // time.
  f.finish(t, TestOutcome::failed_with_message("why"), std::nullopt, bytes_of("x\nnote: why"));
  // quiet is not flagged ignore, yet its ignore_message still appears on the ignored line; t has
  // no message and gets none.
  f.finish(quiet, TestOutcome::ignored());
  f.finish(t, TestOutcome::ignored());
  // A time-limit outcome is reported as failed with a reason, and 12500us prints as 0.0125.
  f.finish(t, TestOutcome::time_limit_exceeded(), 12500us, bytes_of("out"));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\", \"exec_time\": 2 }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\", \"exec_time\": 1.5 }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"failed\", "
            "\"stdout\": \"line\\n\xEF\xBF\xBD\" }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"failed\" }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"failed\", "
            "\"stdout\": \"x\\nnote: why\", \"message\": \"why\" }\n"
            "{ \"type\": \"test\", \"name\": \"q\", \"event\": \"ignored\", "
            "\"message\": \"say \\\"later\\\"\" }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ignored\" }\n"
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"failed\", \"exec_time\": 0.0125, "
            "\"stdout\": \"out\", \"reason\": \"time limit exceeded\" }\n");
  // One write per finished event, eight in all.
  EXPECT_EQ(f.captured.recording->writes.size(), 8u);
}

// With show_output on, a passing test's output appears, escaped, even though no exec_time is
// given.
TEST(JsonReporter, PassingOutputShownWithShowOutput) {
  JsonFixture f(true);
  const TestDescriptor t = test_named("t");
  f.finish(t, TestOutcome::passed(), std::nullopt, bytes_of("hi\n"));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\", \"stdout\": \"hi\\n\" }\n");
}

// Benchmark lines carry median and deviation. The third value never shows, and mib_per_second is
// printed only when the fourth value is nonzero, 512 here.
TEST(JsonReporter, BenchEvents) {
  JsonFixture f;
  TestDescriptor b = testing::bench_named("b");
  f.finish(b, TestOutcome::benchmarked({1234.5, 10, 99, 0}));
  f.finish(b, TestOutcome::benchmarked({2, 0.25, 99, 512}));
  EXPECT_EQ(f.text(),
            "{ \"type\": \"bench\", \"name\": \"b\", \"median\": 1234.5, \"deviation\": 10 }\n"
            "{ \"type\": \"bench\", \"name\": \"b\", \"median\": 2, \"deviation\": 0.25, "
            "\"mib_per_second\": 512 }\n");
}

// No failures makes the suite event ok, and 3270ms prints as 3.27.
TEST(JsonReporter, RunFinished) {
  JsonFixture ok;
  ok.tally.passed = 14;
  ok.tally.elapsed = 3270ms;
  ok.end();
  EXPECT_EQ(ok.text(),
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 14, \"failed\": 0, "
            "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 3.27 }\n");

  // Any failure makes the event failed. Elapsed stays at its default here, and the exec_time field
  // is absent.
  JsonFixture failed;
  // The counts 1 to 5 land in passed, failed, ignored, measured and filtered_out in that order;
  // the total of 9 is not printed.
  failed.tally = testing::tally_with(9, 1, 2, 3, 4, 5);
  failed.end();
  EXPECT_EQ(failed.text(),
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 2, "
            "\"ignored\": 3, \"measured\": 4, \"filtered_out\": 5 }\n");
}

// No colour or reset marker appears in the recording, even though the output is a terminal that
// accepts colours.
TEST(JsonReporter, NeverColours) {
  JsonFixture f;
  const TestDescriptor t = test_named("t");
  f.reporter.on(RunStarted{1, std::nullopt});
  f.finish(t, TestOutcome::failed());
  f.end();
  EXPECT_EQ(f.text().find("<fg"), std::string::npos);
  EXPECT_EQ(f.text().find("<reset>"), std::string::npos);
}

}  // namespace
}  // namespace harness

// The run loop's pure pieces: outcomes, the event router and its tallies, the thread count,
// and the schedulers' event order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture_control.h"
#include "event_router.h"
#include "execution.h"
#include "outcome_rules.h"
#include "output_file.h"
#include "test_worker.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using Verdict = TestOutcome::Verdict;

TestDescriptor descriptor(std::string name, ShouldPanic should_panic = ShouldPanic::no()) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.source_path = "tests\\golden_live.cc";
  desc.start_line = 75;
  desc.start_col = 4;
  desc.should_panic = std::move(should_panic);
  return desc;
}

// A caught failure that carries text, with "std::string" as its type name. value_failure carries
// no text, and its type name "int" is what the non-string message quotes back.
CaughtFailure text_failure(std::string text) {
  return {std::move(text), "std::string", {}};
}
CaughtFailure value_failure() {
  return {std::nullopt, "int", {}};
}

// One row of the outcome table. The label is streamed with each expectation so a failing row names
// itself, and message stays empty where no message is expected.
struct OutcomeCase {
  const char* label;
  ShouldPanic should_panic;
  std::optional<CaughtFailure> failure;
  Verdict verdict;
  std::string message;
};

TEST(TestOutcome, FollowsShouldPanicAndTheRaisedFailure) {
  const std::vector<OutcomeCase> cases = {
      {"no failure expected, none raised", ShouldPanic::no(), std::nullopt, Verdict::Passed, ""},
      {"no failure expected, one raised", ShouldPanic::no(), text_failure("x"), Verdict::Failed,
       ""},
      {"failure expected, one raised", ShouldPanic::yes(), value_failure(), Verdict::Passed, ""},
      {"expected text contained", ShouldPanic::with_expected("needle"),
       text_failure("a needle here"), Verdict::Passed, ""},
      {"expected text missing", ShouldPanic::with_expected("needle"), text_failure("hay \"stack\""),
       Verdict::FailedWithMessage,
       "panic did not contain expected string\n      panic message: \"hay \\\"stack\\\"\"\n "
       "expected substring: \"needle\""},
      {"value that is not text", ShouldPanic::with_expected("needle"), value_failure(),
       Verdict::FailedWithMessage,
       "expected panic with string value,\n found non-string value: `int`\n     expected "
       "substring: \"needle\""},
      {"failure expected, none raised", ShouldPanic::yes(), std::nullopt,
       Verdict::FailedWithMessage, "test did not panic as expected at tests\\golden_live.cc:75:4"},
      {"expected text, none raised", ShouldPanic::with_expected("n"), std::nullopt,
       Verdict::FailedWithMessage, "test did not panic as expected at tests\\golden_live.cc:75:4"},
  };
  for (const OutcomeCase& c : cases) {
    // Duration and time reporting are both left empty, so only should_panic and the caught failure
    // decide the verdict. In the "expected text missing" row the panic text is quoted with its own
    // quotes escaped, so hay "stack" is shown as "hay \"stack\"".
    const TestOutcome outcome =
        test_outcome(descriptor("t", c.should_panic), c.failure, std::nullopt, std::nullopt);
    EXPECT_EQ(outcome.verdict, c.verdict) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
  }
}

// With the source path cleared, the message loses its " at path:line:col" tail instead of printing
// an empty place.
TEST(TestOutcome, WithoutSourcePathTheMissingFailureHasNoPlace) {
  TestDescriptor desc = descriptor("t", ShouldPanic::yes());
  desc.source_path.clear();
  EXPECT_EQ(test_outcome(desc, std::nullopt, std::nullopt, std::nullopt).message,
            "test did not panic as expected");
}

TEST(TestOutcome, APassAtTheCriticalLimitExceedsItWhenFailOnExcessIsOn) {
  TimeReporting time;
  time.fail_on_excess = true;
  const TestDescriptor desc = descriptor("t");  // integration: 500 ms / 1000 ms
  // The limit already counts as exceeded at exactly 1000 ms, while 999 ms still passes.
  EXPECT_EQ(test_outcome(desc, std::nullopt, Duration(1000ms), time).verdict,
            Verdict::TimeLimitExceeded);
  EXPECT_EQ(test_outcome(desc, std::nullopt, Duration(999ms), time).verdict, Verdict::Passed);
  // A test that failed stays Failed even at 5 s, well past the limit.
  EXPECT_EQ(test_outcome(desc, text_failure("x"), Duration(5s), time).verdict, Verdict::Failed);

  TestDescriptor unknown = descriptor("u");
  // An Unknown kind has a 120 s limit: 119 s passes and 120 s exceeds it.
  unknown.kind = TestKind::Unknown;
  EXPECT_EQ(test_outcome(unknown, std::nullopt, Duration(119s), time).verdict, Verdict::Passed);
  EXPECT_EQ(test_outcome(unknown, std::nullopt, Duration(120s), time).verdict,
            Verdict::TimeLimitExceeded);

  // With fail_on_excess off, even 5 s on the same descriptor passes.
  time.fail_on_excess = false;
  EXPECT_EQ(test_outcome(desc, std::nullopt, Duration(5s), time).verdict, Verdict::Passed);
}

TEST(TestOutcome, AWorkerFailingAfterItsPassTurnsThePassIntoAFailure) {
  // Given true, outcome_after_join turns a pass into a failure carrying this message. A failure
  // stays Failed, and false leaves the pass alone.
  EXPECT_EQ(outcome_after_join(TestOutcome::passed(), true).message,
            "panicked after reporting success");
  EXPECT_EQ(outcome_after_join(TestOutcome::failed(), true).verdict, Verdict::Failed);
  EXPECT_EQ(outcome_after_join(TestOutcome::passed(), false).verdict, Verdict::Passed);
}

// Records the events it is handed as lines, and whether it asks for every result.
class RecordingReporter final : public Reporter {
 public:
  // The label is prefixed to each recorded line, so two reporters writing into one vector can
  // still be told apart.
  explicit RecordingReporter(std::string label = "", bool every_result = false)
      : label_(std::move(label)), every_result_(every_result) {}

  // Points at own_calls unless a test redirects it to a shared vector to see how the reporters'
  // calls interleave.
  std::vector<std::string>* calls = &own_calls;
  std::vector<std::string> own_calls;

  using Reporter::on;
  void on(const TestListed& e) override { record("listed " + e.desc->name); }
  // Prints the tally's tests, benchmarks and ignored counts in that order, so "1 1 1" below means
  // one of each.
  void on(const ListingFinished& e) override {
    record("listing finished " + std::to_string(e.tally->tests) + " " +
           std::to_string(e.tally->benchmarks) + " " + std::to_string(e.tally->ignored));
  }
  void on(const RunStarted& e) override { record("run " + std::to_string(e.test_count)); }
  void on(const TestStarted& e) override { record("started " + e.desc->name); }
  void on(const TestRunningLong& e) override { record("long " + e.desc->name); }
  // The output bytes are copied verbatim between quotes, so a trailing newline shows up inside the
  // recorded line.
  void on(const TestFinished& e) override {
    record("finished " + e.test.desc->name + " with \"" +
           std::string(e.test.output.begin(), e.test.output.end()) + "\"");
  }
  void on(const RunFinished& e) override {
    record("run finished, " + std::to_string(e.tally->failed) + " failed");
  }
  // Tells the router whether passing results must be kept even without --show-output.
  bool needs_every_result() const override { return every_result_; }

 private:
  void record(std::string line) { calls->push_back(label_ + line); }
  std::string label_;
  bool every_result_;
};

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Every result gets index 0 here. The descriptor is passed by address and the router's tally keeps
// that address, so the descriptor must outlive the router.
TestFinished finished(const TestDescriptor& desc, TestOutcome outcome, Bytes output = {}) {
  return TestFinished{FinishedTest{0, &desc, std::move(outcome), std::nullopt, std::move(output)}};
}

TEST(EventRouter, CountsTheRunAndAddsTheNoteAfterTheReportersSawTheOutput) {
  RecordingReporter reporter;
  EventRouter router({&reporter}, nullptr, false);
  const TestDescriptor a = descriptor("a");
  const TestDescriptor b = descriptor("b");
  const TestDescriptor c = descriptor("c");
  const TestDescriptor d = descriptor("d");
  // The run announces 4 tests with 3 filtered out, and the tally copies these into total and
  // filtered_out.
  router.handle(RunStarted{4, std::nullopt, 3});
  router.handle(finished(a, TestOutcome::passed(), bytes_of("out")));
  // b fails with a message and d exceeds its time limit, so both count as failed, giving "2
  // failed" in the reporter's last line.
  router.handle(finished(b, TestOutcome::failed_with_message("why"), bytes_of("log\n")));
  router.handle(finished(c, TestOutcome::ignored()));
  router.handle(finished(d, TestOutcome::time_limit_exceeded()));
  router.handle(RunFinished{5ms});

  // The reporter saw b's output as "log\n" with no note, while the kept result below carries the
  // note. So the note is added only after the event has reached the reporters.
  EXPECT_EQ(reporter.own_calls,
            (std::vector<std::string>{"run 4", "finished a with \"out\"",
                                      "finished b with \"log\n\"", "finished c with \"\"",
                                      "finished d with \"\"", "run finished, 2 failed"}));
  const RunTally& t = router.tally();
  EXPECT_EQ(t.total, 4u);
  EXPECT_EQ(t.filtered_out, 3u);
  EXPECT_EQ(t.passed, 1u);
  // The failed, ignored and time-limit results are kept; the passing a is counted but dropped.
  EXPECT_EQ(t.failed, 2u);
  EXPECT_EQ(t.ignored, 1u);
  EXPECT_EQ(t.elapsed, Duration(5ms));
  // Without --show-output, and with no reporter asking for every result, a passing test is
  // counted and not kept.
  ASSERT_EQ(t.results.size(), 3u);
  EXPECT_EQ(t.results[0].desc, &b);
  // "note: why" is appended after the captured "log\n", giving "log\nnote: why".
  EXPECT_EQ(t.results[0].output, bytes_of("log\nnote: why"));
  EXPECT_EQ(t.results[1].desc, &c);
  EXPECT_EQ(t.results[2].desc, &d);
  // results_of filters the kept results by verdict.
  EXPECT_EQ(t.results_of({Verdict::TimeLimitExceeded}).size(), 1u);
}

TEST(EventRouter, KeepsPassingOutputToShowIt) {
  RecordingReporter reporter;
  // The third argument turns show-output on, so a passing result is kept together with its output.
  EventRouter router({&reporter}, nullptr, true);
  const TestDescriptor a = descriptor("a");
  router.handle(RunStarted{1, std::nullopt});
  router.handle(finished(a, TestOutcome::passed(), bytes_of("out")));
  ASSERT_EQ(router.tally().results_of({Verdict::Passed}).size(), 1u);
  EXPECT_EQ(router.tally().results[0].output, bytes_of("out"));
}

TEST(EventRouter, KeepsEveryResultInCompletionOrderWhenAReporterAsks) {
  std::vector<std::string> calls;
  // Only the accumulating reporter asks for every result. Both write into calls, so their lines
  // interleave event by event.
  RecordingReporter streaming("streaming: "), accumulating("accumulating: ", true);
  streaming.calls = &calls;
  accumulating.calls = &calls;
  EventRouter router({&streaming, &accumulating}, nullptr, false);
  const TestDescriptor a = descriptor("a");
  TestDescriptor bench = descriptor("bench");
  // A benchmark body makes this result count as measured rather than passed.
  bench.body = BenchFunction([](Bencher&) {});
  router.handle(RunStarted{2, std::nullopt});
  // Of these sample values, only total_ns (40) is read back below.
  router.handle(finished(bench, TestOutcome::benchmarked({12.5, 3, 40, 0})));
  router.handle(finished(a, TestOutcome::passed(), bytes_of("not shown")));

  // Each event reaches the reporters in the order they were given.
  EXPECT_EQ(calls, (std::vector<std::string>{"streaming: run 2", "accumulating: run 2",
                                             "streaming: finished bench with \"\"",
                                             "accumulating: finished bench with \"\"",
                                             "streaming: finished a with \"not shown\"",
                                             "accumulating: finished a with \"not shown\""}));
  const RunTally& t = router.tally();
  EXPECT_EQ(t.measured, 1u);
  // Both results are kept, in the order they finished, because one reporter needs every result.
  ASSERT_EQ(t.results.size(), 2u);
  EXPECT_EQ(t.results[0].desc, &bench);
  EXPECT_EQ(t.results[0].outcome.samples.total_ns, 40);
  EXPECT_EQ(t.results[1].desc, &a);
  // A passing test's output is kept only where --show-output shows it.
  EXPECT_TRUE(t.results[1].output.empty());
}

TEST(EventRouter, CountsAListingAndLogsEachListedTest) {
  // The steady clock's tick count makes the temporary file's name unlikely to clash with another
  // run's.
  const std::filesystem::path log_path =
      std::filesystem::temp_directory_path() /
      ("harness-listing-log-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  RecordingReporter reporter;
  {
    OutputFile log(log_path.string());
    EventRouter router({&reporter}, &log, false);
    TestDescriptor quiet = descriptor("quiet");
    // An ignored test is still listed and logged as a test. It counts among tests and among
    // ignored, hence "1 1 1" together with the benchmark.
    quiet.ignore = true;
    TestDescriptor bench = descriptor("bench");
    bench.body = BenchFunction([](Bencher&) {});
    router.handle(ListingStarted{});
    router.handle(TestListed{&quiet});
    router.handle(TestListed{&bench});
    router.handle(ListingFinished{});
  }
  std::ifstream in(log_path, std::ios::binary);
  // Reads the whole file as raw bytes, so the check sees the line ends exactly as they were
  // written.
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The file is removed before the checks run, so a failing check leaves nothing behind.
  std::filesystem::remove(log_path);
  EXPECT_EQ(reporter.own_calls,
            (std::vector<std::string>{"listed quiet", "listed bench", "listing finished 1 1 1"}));
  EXPECT_EQ(logged, "test quiet\nbenchmark bench\n");
}

// An environment that knows only RUST_TEST_THREADS, holding the given value or nothing.
EnvLookup env_with(std::optional<std::string> threads) {
  return [threads](const std::string& name) -> std::optional<std::string> {
    return name == "RUST_TEST_THREADS" ? threads : std::nullopt;
  };
}

TEST(DefaultTestThreads, ReadsAPositiveIntegerFromTheEnvironment) {
  EXPECT_EQ(default_test_threads(env_with("4")), 4u);
  EXPECT_EQ(default_test_threads(env_with("1")), 1u);
  // With the variable unset the count comes from elsewhere; the test only asks that it is at least
  // one.
  EXPECT_GE(default_test_threads(env_with(std::nullopt)), 1u);
  // Zero, letters, empty text, a sign, trailing characters and a leading space are each rejected.
  // The message wraps the value in backquotes, for example "RUST_TEST_THREADS is `3x`, should be a
  // positive integer."
  for (const char* bad : {"0", "abc", "", "-2", "3x", " 3"}) {
    try {
      default_test_threads(env_with(bad));
      // Reached only when the call returned instead of throwing.
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(),
                "RUST_TEST_THREADS is `" + std::string(bad) + "`, should be a positive integer.");
    }
  }
}

TEST(TestThreadCount, TheOptionWinsWithoutReadingTheEnvironment) {
  RunOptions options;
  options.test_threads = 3;
  // Reading the environment would have thrown on "not a number", so the result 3 shows that the
  // option alone decided.
  EXPECT_EQ(test_thread_count(options, env_with("not a number")), 3u);
}

// A gate that test bodies wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  // The flag is set under the lock, and the waiters are woken only after the lock is released.
  void open() {
    {
      std::lock_guard lock(mutex);
      opened = true;
    }
    opened_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate makes a wait that begins after open() return at once, and it sleeps through
    // spurious wakeups.
    opened_cv.wait(lock, [this] { return opened; });
  }
};

TestDescriptor test_with(std::string name, std::function<TestResult()> body) {
  TestDescriptor desc = descriptor(std::move(name));
  desc.body = TestFunction(std::move(body));
  return desc;
}

// The tests share ownership of their descriptors, as a run's tests do.
std::shared_ptr<const std::vector<SelectedTest>> selected(std::vector<TestDescriptor> descs) {
  // The run owns the descriptors; the selected tests only point into them.
  auto run = std::make_shared<PreparedRun>();
  run->descriptors = std::move(descs);
  // All descriptors are in place before their addresses are taken, and pushing to tests never
  // moves them.
  for (const TestDescriptor& desc : run->descriptors) {
    // Each test's index is its position in the run.
    run->tests.push_back(SelectedTest{run->tests.size(), &desc});
  }
  // The returned pointer aims at the tests but shares ownership of the whole PreparedRun, so the
  // descriptors live as long as anyone holds the tests.
  return std::shared_ptr<const std::vector<SelectedTest>>(run, &run->tests);
}

std::string event_line(const Event& event) {
  // Each event becomes one short line. Only TestFinished can add " failed", and events of any
  // other type read "other".
  if (const auto* e = std::get_if<TestStarted>(&event)) return "started " + e->desc->name;
  if (const auto* e = std::get_if<TestRunningLong>(&event)) return "long " + e->desc->name;
  if (const auto* e = std::get_if<TestFinished>(&event)) {
    return "finished " + e->test.desc->name + (e->test.outcome.is_failure() ? " failed" : "");
  }
  return "other";
}

TEST(ScheduleTests, SerialRunsStartAndFinishInRunOrder) {
  auto tests = selected({test_with("a", [] { return TestResult::success(); }),
                         test_with("b", [] { return TestResult::failure("no"); }),
                         test_with("c", [] { return TestResult::success(); })});
  std::vector<std::string> events;
  // Default settings run one test at a time: each finishes before the next starts, and b's failure
  // does not stop c.
  const bool completed = schedule_tests(tests, ScheduleSettings{}, std::make_shared<RunContext>(),
                                        [&](Event e) { events.push_back(event_line(e)); });
  EXPECT_TRUE(completed);
  EXPECT_EQ(events, (std::vector<std::string>{"started a", "finished a", "started b",
                                              "finished b failed", "started c", "finished c"}));
}

TEST(ScheduleTests, SerialFailFastStartsNothingAfterTheFirstFailure) {
  auto tests = selected({test_with("a", [] { return TestResult::failure("no"); }),
                         test_with("b", [] { return TestResult::success(); })});
  ScheduleSettings settings;
  settings.fail_fast = true;
  std::vector<std::string> events;
  // With fail_fast the scheduler returns false, and b never starts.
  EXPECT_FALSE(schedule_tests(tests, settings, std::make_shared<RunContext>(),
                              [&](Event e) { events.push_back(event_line(e)); }));
  EXPECT_EQ(events, (std::vector<std::string>{"started a", "finished a failed"}));
}

TEST(ScheduleTests, ATestStillRunningAtItsDeadlineGetsExactlyOneNotice) {
  auto gate = std::make_shared<Gate>();
  auto tests = selected({test_with("slow", [gate] {
    gate->wait();
    return TestResult::success();
  })});
  ScheduleSettings settings;
  settings.threads = 2;
  // The slow body waits at the gate, and only the long-running notice opens it, after 10 ms.
  settings.long_running_after = 10ms;
  std::vector<std::string> events;
  // The test ends only once its notice is out, so the notice cannot be missed.
  EXPECT_TRUE(schedule_tests(tests, settings, std::make_shared<RunContext>(), [&](Event e) {
    events.push_back(event_line(e));
    // Opening the gate from inside the callback makes the notice the only way the test can finish.
    if (std::holds_alternative<TestRunningLong>(e)) gate->open();
  }));
  // A single "long slow" line shows the notice went out exactly once.
  EXPECT_EQ(events, (std::vector<std::string>{"started slow", "long slow", "finished slow"}));
}

// The fast test starts first, so its deadline passes no later than the slow one's: by the time
// the slow test gets its notice, the fast test's watch entry has been taken too, and only the
// check that a test is still running keeps it quiet.
TEST(ScheduleTests, ATestThatFinishedBeforeItsDeadlineGetsNoNotice) {
  using Clock = std::chrono::steady_clock;
  // The fast test must finish before its own deadline; on a busy machine that may take longer
  // than the first threshold, and a run that cannot tell is repeated with a longer one.
  for (const Duration threshold : {Duration(20ms), Duration(200ms), Duration(2s)}) {
    // Each round builds a fresh gate and fresh tests, so a repeated round starts clean.
    auto gate = std::make_shared<Gate>();
    auto tests = selected(
        {test_with("fast", [] { return TestResult::success(); }), test_with("slow", [gate] {
           gate->wait();
           return TestResult::success();
         })});
    ScheduleSettings settings;
    settings.threads = 2;
    settings.long_running_after = threshold;
    std::vector<std::string> events;
    // Every deadline lies at or after this instant plus the threshold.
    const Clock::time_point earliest_deadline = Clock::now() + threshold;
    bool fast_finished_in_time = false;
    EXPECT_TRUE(schedule_tests(tests, settings, std::make_shared<RunContext>(), [&](Event e) {
      events.push_back(event_line(e));
      // Records whether fast finished before the earliest possible deadline, which later decides
      // whether this round proves anything.
      if (events.back() == "finished fast")
        fast_finished_in_time = Clock::now() < earliest_deadline;
      // The slow test is held until its notice, so its deadline surely passes while it is still
      // running.
      if (events.back() == "long slow") gate->open();
    }));
    // Fast finished too late to tell anything, so the next, longer threshold is tried.
    if (!fast_finished_in_time) continue;
    // There is no "long fast": fast's deadline passed after it finished, and it got no notice.
    EXPECT_EQ(events, (std::vector<std::string>{"started fast", "started slow", "finished fast",
                                                "long slow", "finished slow"}));
    return;
  }
  // Skipped rather than failed, since all three thresholds were too short on this machine.
  GTEST_SKIP() << "the fast test never finished before its deadline";
}

TEST(ScheduleTests, ParallelRunsReportInCompletionOrder) {
  auto gate = std::make_shared<Gate>();
  // first_started waits at the gate, which opens only once second_started's finish has been
  // reported.
  auto tests = selected({test_with("first_started",
                                   [gate] {
                                     gate->wait();
                                     return TestResult::success();
                                   }),
                         test_with("second_started", [] { return TestResult::success(); })});
  ScheduleSettings settings;
  settings.threads = 2;
  std::vector<std::string> events;
  EXPECT_TRUE(schedule_tests(tests, settings, std::make_shared<RunContext>(), [&](Event e) {
    events.push_back(event_line(e));
    if (events.back() == "finished second_started") gate->open();
  }));
  // second_started finishes first although it started later, and the events follow completion
  // order.
  EXPECT_EQ(events,
            (std::vector<std::string>{"started first_started", "started second_started",
                                      "finished second_started", "finished first_started"}));
}

// Polls workers_still_running, yielding between checks. It gives false once limit has passed with
// a worker still running, which bounds the waits below instead of hanging them.
bool every_worker_ends_within(Duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (workers_still_running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// `never_started` gets its worker ahead of its turn, while both lanes are busy; the stop must
// send that worker home without running the test.
TEST(ScheduleTests, ParallelFailFastAbandonsTestsStillRunning) {
  auto gate = std::make_shared<Gate>();
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto never_started_ran = std::make_shared<std::atomic<bool>>(false);
  // blocked holds one of the two lanes until the gate opens, and released records that it got past
  // the gate.
  auto tests = selected({test_with("blocked",
                                   [gate, released] {
                                     gate->wait();
                                     released->store(true);
                                     return TestResult::success();
                                   }),
                         test_with("failing", [] { return TestResult::failure("no"); }),
                         test_with("never_started", [never_started_ran] {
                           never_started_ran->store(true);
                           return TestResult::success();
                         })});
  ScheduleSettings settings;
  settings.threads = 2;
  settings.fail_fast = true;
  std::vector<std::string> events;
  // The failure makes schedule_tests return false while blocked is still waiting. Neither
  // blocked's finish nor a start of never_started is reported.
  EXPECT_FALSE(schedule_tests(tests, settings, std::make_shared<RunContext>(),
                              [&](Event e) { events.push_back(event_line(e)); }));
  EXPECT_EQ(events, (std::vector<std::string>{"started blocked", "started failing",
                                              "finished failing failed"}));
  // The abandoned worker still finishes safely after its scheduler and run are gone.
  tests.reset();
  // Only now is blocked let through, after schedule_tests has returned.
  gate->open();
  while (!released->load()) std::this_thread::yield();
  // Once every worker has ended, a test that was let go would have run.
  ASSERT_TRUE(every_worker_ends_within(10s));
  // never_started's body never ran.
  EXPECT_FALSE(never_started_ran->load());
}

// A worker started ahead of its test, beside a test started in turn, on one context.
struct WorkersAhead {
  // One context shared by the workers of a test; each test sets flags such as workers_start_next
  // or run_tests before starting any worker.
  std::shared_ptr<RunContext> context = std::make_shared<RunContext>();
  // Set by the ahead body, so a test can tell whether it ran.
  std::shared_ptr<std::atomic<bool>> ahead_ran = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<const std::vector<SelectedTest>> tests =
      selected({test_with("in_turn", [] { return TestResult::success(); }),
                test_with("ahead", [ran = ahead_ran] {
                  ran->store(true);
                  return TestResult::success();
                })});

  // An aliasing pointer to one selected test that shares ownership of the whole vector, and
  // through it the descriptors.
  std::shared_ptr<const SelectedTest> test(std::size_t index) const {
    return std::shared_ptr<const SelectedTest>(tests, &(*tests)[index]);
  }
  // Bounded, so that a worker nobody lets go fails the test instead of hanging it.
  std::string next_result_name() const {
    // Waits at most 10 s; an empty result becomes a name that no check expects.
    auto result = context->results->receive_until(std::chrono::steady_clock::now() + 10s);
    return result ? result->desc->name : "no result within 10 s";
  }
  // Lets the waiting worker go, joins it, and gives the name of the next result.
  std::string let_go_and_take_result(std::optional<WaitingWorker>& waiting) const {
    // let_go consumes the waiting worker, and the optional is then reset so the moved-from value
    // is never used again.
    Worker ahead = std::move(*waiting).let_go();
    waiting.reset();
    // The result is taken before the join.
    std::string name = next_result_name();
    ahead.join(TestOutcome::passed());
    return name;
  }
};

TEST(WorkerStartedAhead, AWorkerThatIsDoneLetsItGoWhenTheRunAllowsIt) {
  WorkersAhead run;
  // workers_start_next lets the in-turn worker release the waiting one, so both results arrive
  // without the main thread stepping in.
  run.context->workers_start_next = true;
  std::optional<WaitingWorker> waiting = start_waiting_worker(run.test(1), run.context);
  ASSERT_TRUE(waiting.has_value());
  std::optional<Worker> in_turn = start_test(run.test(0), run.context);
  ASSERT_TRUE(in_turn.has_value());
  // Nobody but the worker of `in_turn` let `ahead` go, and it does so before it sends its own
  // result.
  std::set<std::string> finished{run.next_result_name(), run.next_result_name()};
  EXPECT_EQ(finished, (std::set<std::string>{"ahead", "in_turn"}));
  // The waiting handle is still turned into a Worker and joined, as with a worker the main thread
  // lets go.
  Worker ahead = std::move(*waiting).let_go();
  waiting.reset();
  ahead.join(TestOutcome::passed());
  in_turn->join(TestOutcome::passed());
}

TEST(WorkerStartedAhead, WaitsForTheMainThreadOtherwise) {
  WorkersAhead run;
  // workers_start_next stays false, so in_turn's worker finishes without releasing ahead.
  std::optional<WaitingWorker> waiting = start_waiting_worker(run.test(1), run.context);
  ASSERT_TRUE(waiting.has_value());
  std::optional<Worker> in_turn = start_test(run.test(0), run.context);
  EXPECT_EQ(run.next_result_name(), "in_turn");
  in_turn->join(TestOutcome::passed());
  // 50 ms without a result, together with ahead's body not having run, shows the waiting worker is
  // still held.
  EXPECT_FALSE(run.context->results->receive_until(std::chrono::steady_clock::now() + 50ms));
  EXPECT_FALSE(run.ahead_ran->load());
  EXPECT_EQ(run.let_go_and_take_result(waiting), "ahead");
}

TEST(WorkerStartedAhead, IsSentHomeWithItsTestUnrunWhenDroppedBeforeItsTurn) {
  WorkersAhead run;
  run.context->workers_start_next = true;
  // The waiting worker is destroyed before its turn, and its thread must end without running the
  // body.
  start_waiting_worker(run.test(1), run.context).reset();
  ASSERT_TRUE(every_worker_ends_within(10s));
  EXPECT_FALSE(run.ahead_ran->load());
  // The gate serves the next worker started ahead as before.
  std::optional<WaitingWorker> waiting = start_waiting_worker(run.test(1), run.context);
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(run.let_go_and_take_result(waiting), "ahead");
}

TEST(WorkerStartedAhead, NeedsNoThreadForAnIgnoredTest) {
  WorkersAhead run;
  // With run_tests off no waiting worker is started, and nullopt comes back.
  run.context->run_tests = false;
  EXPECT_FALSE(start_waiting_worker(run.test(1), run.context).has_value());
}

TEST(ScheduleTests, ForcedIgnoreSendsIgnoredWithoutRunningTheBody) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto tests = selected({test_with("t", [ran] {
    ran->store(true);
    return TestResult::success();
  })});
  auto context = std::make_shared<RunContext>();
  // With run_tests off the test is reported Ignored, and its body never runs.
  context->run_tests = false;
  std::vector<Verdict> verdicts;
  schedule_tests(tests, ScheduleSettings{}, context, [&](Event e) {
    if (auto* f = std::get_if<TestFinished>(&e)) verdicts.push_back(f->test.outcome.verdict);
  });
  EXPECT_EQ(verdicts, (std::vector<Verdict>{Verdict::Ignored}));
  EXPECT_FALSE(ran->load());
}

TEST(ScheduleTests, CapturedOutputHoldsTheFailureReportUnderTheTestsName) {
  // Routes std::cout into the running test's capture, so "printed" lands in that test's output.
  install_stream_capture();
  auto tests = selected({test_with("reporting_test", [] {
    std::cout << "printed\n";
    return TestResult::failure("returned text");
  })});
  std::string output;
  schedule_tests(tests, ScheduleSettings{}, std::make_shared<RunContext>(), [&](Event e) {
    if (auto* f = std::get_if<TestFinished>(&e)) {
      output.assign(f->test.output.begin(), f->test.output.end());
    }
  });
  // The printed line comes first, then a blank line, then the report naming the thread after the
  // test. What sits in the parentheses is not checked.
  EXPECT_TRUE(output.starts_with("printed\n\nthread 'reporting_test' (")) << output;
  // The report gives the descriptor's place and then the text the test returned.
  EXPECT_NE(output.find(") panicked at tests\\golden_live.cc:75:4:\nreturned text\n"),
            std::string::npos)
      << output;
}

TEST(Bencher, SinglePassRunsTheRoutineOnceWithoutMeasuring) {
  Bencher bencher;
  // A single pass calls the routine once and records no samples, which leaves the median at 0.
  bencher.set_single_pass(true);
  int calls = 0;
  bencher.iter([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bencher.samples().median_ns, 0);
}

TEST(Bencher, SamplesSummariseNanosecondsPerIteration) {
  Bencher bencher;
  // 4096 bytes per iteration feed the throughput checked at the end.
  bencher.set_bytes(4096);
  std::uint64_t calls = 0;
  bencher.iter([&] {
    // volatile keeps the compiler from removing the loop, so each iteration takes measurable time.
    volatile std::uint64_t sink = 0;
    for (int i = 0; i < 100; ++i) sink = sink + i;
    ++calls;
  });
  const BenchSamples& s = bencher.samples();
  // More than 50 calls shows that iter repeats the routine to measure it.
  EXPECT_GT(calls, 50u);
  EXPECT_GT(s.median_ns, 0);
  EXPECT_GE(s.deviation_ns, 0);
  EXPECT_GE(s.total_ns, s.median_ns);
  // Throughput is 4096 * 1000 / median_ns, truncated; for example, a median of 2000 ns gives 2048.
  EXPECT_EQ(s.mb_per_second, static_cast<std::uint64_t>(4096 * 1000.0 / s.median_ns));
}

}  // namespace
}  // namespace harness

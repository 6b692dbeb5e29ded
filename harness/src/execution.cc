// The run loop: thread count, scheduling (serial and parallel), benchmarks, and the run's
// verdict.
#include "execution.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <set>

#include "capture_control.h"
#include "event_router.h"
#include "failure_report.h"
#include "output_file.h"
#include "platform/platform.h"
#include "reporters/make_reporter.h"
#include "terminal/terminal.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// A positive decimal integer, as the original option values are read: an optional "+",
// then digits only.
std::optional<std::size_t> parse_positive(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value == 0) return std::nullopt;
  return value;
}

std::shared_ptr<const SelectedTest> share_test(
    const std::shared_ptr<const std::vector<SelectedTest>>& tests, std::size_t index) {
  return std::shared_ptr<const SelectedTest>(tests, &(*tests)[index]);
}

// Joins the worker of a finished test (none for ignored tests and main-thread fallbacks).
TestOutcome join_worker(std::map<std::size_t, Worker>& workers, const FinishedTest& result) {
  auto found = workers.find(result.id);
  if (found == workers.end()) return result.outcome;
  TestOutcome outcome = found->second.join(result.outcome);
  workers.erase(found);
  return outcome;
}

bool schedule_serial(const std::shared_ptr<const std::vector<SelectedTest>>& tests,
                     const ScheduleSettings& settings,
                     const std::shared_ptr<const RunContext>& context, const EventSink& emit) {
  std::map<std::size_t, Worker> workers;
  for (std::size_t i = 0; i < tests->size(); ++i) {
    auto test = share_test(tests, i);
    emit(TestStarted{test->desc});
    if (auto worker = start_test(test, context)) workers.emplace(test->id, std::move(*worker));
    FinishedTest result = context->results->receive();
    result.outcome = join_worker(workers, result);
    const bool failed = result.outcome.is_failure();
    emit(TestFinished{std::move(result)});
    if (settings.fail_fast && failed) return false;
  }
  return true;
}

struct WatchEntry {
  std::size_t id;
  const TestDescriptor* desc;
  Clock::time_point deadline;
};

bool schedule_parallel(const std::shared_ptr<const std::vector<SelectedTest>>& tests,
                       const ScheduleSettings& settings,
                       const std::shared_ptr<const RunContext>& context, const EventSink& emit) {
  // Workers still running when this returns early (fail fast, or an I/O error from
  // `emit`) are detached by their destructors and keep what they use alive themselves.
  std::map<std::size_t, Worker> workers;
  std::set<std::size_t> running;
  std::deque<WatchEntry> watch;
  std::size_t next = 0;
  std::size_t pending = 0;
  // The worker of tests[next], started ahead of its turn. Declared after `workers`, so that an
  // early return sends it home before the other workers are left behind.
  std::optional<WaitingWorker> waiting;

  while (pending > 0 || next < tests->size()) {
    while (pending < settings.threads && next < tests->size()) {
      auto test = share_test(tests, next++);
      const Clock::time_point deadline = Clock::now() + settings.long_running_after;
      emit(TestStarted{test->desc});
      if (waiting) {
        workers.emplace(test->id, std::move(*waiting).let_go());
        waiting.reset();
      } else if (auto worker = start_test(test, context)) {
        workers.emplace(test->id, std::move(*worker));
      }
      running.insert(test->id);
      watch.push_back(WatchEntry{test->id, test->desc, deadline});
      ++pending;
    }
    // Starting a thread takes longer than letting one go: the next test's is made now, while
    // every lane is busy, rather than when a lane frees up.
    if (!waiting && next < tests->size()) {
      if (auto started = start_waiting_worker(share_test(tests, next), context)) {
        waiting.emplace(std::move(*started));
      }
    }

    std::optional<FinishedTest> result;
    while (!result) {
      if (watch.empty()) {
        result = context->results->receive();
        break;
      }
      result = context->results->receive_until(watch.front().deadline);
      const Clock::time_point now = Clock::now();
      while (!watch.empty() && watch.front().deadline <= now) {
        if (running.contains(watch.front().id)) emit(TestRunningLong{watch.front().desc});
        watch.pop_front();
      }
    }

    running.erase(result->id);
    result->outcome = join_worker(workers, *result);
    const bool failed = result->outcome.is_failure();
    emit(TestFinished{std::move(*result)});
    --pending;
    if (settings.fail_fast && failed) return false;
  }
  return true;
}

std::size_t longest_padded_name(const PreparedRun& run) {
  std::size_t width = 0;
  for (const auto* list : {&run.tests, &run.benchmarks}) {
    for (const SelectedTest& test : *list) {
      if (test.desc->has_padded_name()) width = std::max(width, test.desc->name.size());
    }
  }
  return width;
}

std::unique_ptr<Reporter> console_reporter(const RunOptions& options, const PreparedRun& run,
                                           const EnvLookup& env) {
  ReporterSettings settings;
  settings.format = options.format;
  settings.use_color =
      use_color(options.color, options.no_capture, platform::stdout_is_terminal(), env);
  settings.name_width = longest_padded_name(run);
  settings.multithreaded = test_thread_count(options, env) >= 2;
  if (options.format == ReportFormat::Pretty) settings.time = options.time;
  settings.show_output = options.show_output;
  return make_reporter(
      settings, settings.use_color ? stdout_reporter_output(env) : plain_stdout_reporter_output());
}

}  // namespace

std::size_t default_test_threads(const EnvLookup& env) {
  if (std::optional<std::string> value = env("RUST_TEST_THREADS")) {
    if (auto threads = parse_positive(*value)) return *threads;
    throw FatalError("RUST_TEST_THREADS is `" + *value + "`, should be a positive integer.");
  }
  return platform::available_parallelism().value_or(1);
}

std::size_t test_thread_count(const RunOptions& options, const EnvLookup& env) {
  return options.test_threads ? *options.test_threads : default_test_threads(env);
}

bool schedule_tests(const std::shared_ptr<const std::vector<SelectedTest>>& tests,
                    const ScheduleSettings& settings,
                    const std::shared_ptr<const RunContext>& context, const EventSink& emit) {
  // At most one result per test in flight waits at any time.
  context->results->reserve(std::max<std::size_t>(settings.threads, 1));
  return settings.threads <= 1 ? schedule_serial(tests, settings, context, emit)
                               : schedule_parallel(tests, settings, context, emit);
}

bool run_selected_tests(const RunOptions& options, std::vector<TestDescriptor> registry,
                        const EnvLookup& env) {
  // The main thread is thread 1 in failure reports, whatever was started before the run.
  (void)current_thread_number();
  install_stream_capture();

  // Shared with the workers: a test abandoned by fail fast may outlive this function.
  const auto run = std::make_shared<const PreparedRun>(prepare_run(options, std::move(registry)));
  const std::unique_ptr<Reporter> console = console_reporter(options, *run, env);
  const std::unique_ptr<OutputFile> log =
      options.logfile ? std::make_unique<OutputFile>(*options.logfile) : nullptr;
  const std::unique_ptr<Reporter> xml_file = make_xml_output_file_reporter(env);
  const Clock::time_point start = Clock::now();

  std::vector<Reporter*> reporters{console.get()};
  if (xml_file) reporters.push_back(xml_file.get());
  EventRouter router(std::move(reporters), log.get(), options.show_output);
  router.handle(
      RunStarted{run->tests.size() + run->benchmarks.size(), run->shuffle_seed, run->filtered_out});

  auto context = std::make_shared<RunContext>();
  context->capture = !options.no_capture;
  context->run_tests = options.run_tests;
  context->time = options.time;
  context->workers_start_next = context->capture && !options.fail_fast;

  ScheduleSettings settings;
  settings.threads = test_thread_count(options, env);
  settings.fail_fast = options.fail_fast;
  const EventSink emit = [&router](Event event) { router.handle(std::move(event)); };
  const bool completed = schedule_tests(
      std::shared_ptr<const std::vector<SelectedTest>>(run, &run->tests), settings, context, emit);

  if (completed && options.run_benchmarks) {
    for (const SelectedTest& bench : run->benchmarks) {
      emit(TestStarted{bench.desc});
      emit(TestFinished{run_benchmark(bench, *context)});
    }
  }

  emit(RunFinished{std::chrono::duration_cast<Duration>(Clock::now() - start)});
  return router.tally().failed == 0;
}

}  // namespace harness

// Running the selected tests on worker threads and reporting them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "events.h"
#include "options.h"
#include "selection.h"
#include "test_outcome.h"
#include "test_worker.h"

namespace harness {

// Runs the selected tests and reports them: on standard output in the chosen format, and as a
// JUnit document in the file XML_OUTPUT_FILE names, when it names one. Returns true when no
// test failed. Raises IoError when a report, the log file or the XML file cannot be written,
// FatalError for fatal configuration errors (a bad RUST_TEST_THREADS, a refused worker
// thread).
// The registry is taken over, so that each descriptor exists once during the run.
bool run_selected_tests(const RunOptions& options, std::vector<TestDescriptor> registry,
                        const EnvLookup& env);

// The default concurrency: RUST_TEST_THREADS, else the processors available, else 1.
std::size_t default_test_threads(const EnvLookup& env);

// The number of tests run at once: --test-threads, else the default concurrency.
std::size_t test_thread_count(const RunOptions& options, const EnvLookup& env);

struct ScheduleSettings {
  std::size_t threads = 1;
  bool fail_fast = false;
  // When a test still running gets its long-running notice (parallel runs only).
  Duration long_running_after = std::chrono::seconds(60);
};

using EventSink = std::function<void(Event)>;

// Starts the tests in order, at most `threads` at once, and emits TestStarted,
// TestRunningLong and TestFinished (completion order) to `emit` on the calling thread.
// Returns false when fail fast stopped the run; tests still running then are abandoned.
bool schedule_tests(const std::shared_ptr<const std::vector<SelectedTest>>& tests,
                    const ScheduleSettings& settings,
                    const std::shared_ptr<const RunContext>& context, const EventSink& emit);

}  // namespace harness

// The harness main: parse, then list or run, and decide the exit status.
#include "harness_main.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "capture_control.h"
#include "crash_trace.h"
#include "execution.h"
#include "failure_report.h"
#include "harness/harness.h"
#include "options.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "selection.h"
#include "terminal/terminal.h"
#include "test_worker.h"

namespace harness {
namespace {

int report_error(const std::string& text) {
  (void)platform::write_stderr(text + "\n");
  return kFailureStatus;
}

// Tests abandoned by a fail-fast stop (or an ended run) still run on their workers. Returning
// would destroy static objects that their test code may still use, so the process ends here,
// with the run's status, without running destructors. Everything the harness printed went out
// at descriptor level already; C stdio buffers of test code are flushed.
int end_of_run(int status) {
  if (workers_still_running()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

// Called on the interruption watcher once the children are gone and the temporary directories
// removed. The main thread may be blocked anywhere at that moment (in a report written to a
// full pipe, in a test run on the main thread), while the end of the process ends every thread at
// once wherever it stands; so the process ends right here, as the interruption would have
// ended it, and a shell or build tool that started it sees the interruption and stops too.
[[noreturn]] void end_interrupted_run(int cause) {
  platform::end_as_interrupted(cause);
}

}  // namespace

int harness_main(std::span<const std::string> args, std::vector<TestDescriptor> registry) {
  // Numbers the main thread 1 in failure reports before any other thread is started.
  (void)current_thread_number();
  const EnvLookup env = process_env();
  try {
    ParsedCommandLine parsed = parse_options(args, env);
    if (auto* help = std::get_if<HelpRequested>(&parsed)) {
      (void)platform::write_stdout(help->text);
      return 0;
    }
    if (auto* error = std::get_if<OptionsError>(&parsed)) {
      return report_error("error: " + error->message);
    }
    const RunOptions& options = std::get<RunOptions>(parsed);
    touch_shard_status_file(options);

    if (options.list) {
      try {
        list_tests(options, std::move(registry));
      } catch (const IoError& e) {
        return report_error("error: io error when listing tests: " + e.describe());
      }
      return 0;
    }

    // Set up before any worker thread exists, so that every thread of the run is covered.
    install_crash_trace();
    platform::watch_for_interruption(&end_interrupted_run);
    // Capture hooks live exactly as long as the run.
    UncaughtFailureHook hook(!options.no_capture);
    bool success = false;
    try {
      success = run_selected_tests(options, std::move(registry), env);
    } catch (const IoError& e) {
      hook.remove();
      // "when listing tests" also for a run: the report of a failed write during a run is
      // worded as the listing's, and scripts match that text, so it stays as it is.
      return end_of_run(report_error("error: io error when listing tests: " + e.describe()));
    }
    hook.remove();
    return end_of_run(success ? 0 : kFailureStatus);
  } catch (const FatalError& fatal) {
    return end_of_run(report_error(fatal.message()));
  }
}

}  // namespace harness

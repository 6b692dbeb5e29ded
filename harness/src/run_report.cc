// Event handling and tally keeping on the main thread.
#include "run_report.h"

#include <type_traits>

#include "report_text.h"
#include "terminal.h"

namespace harness {

RunReport::RunReport(Reporter& reporter, LogFile* log, bool show_output)
    : reporter_(reporter), log_(log) {
  tallies_.show_output = show_output;
}

void RunReport::handle(RunEvent event) {
  // Dispatches on the event's type at compile time; the final branch receives TestFinished, the
  // one alternative not matched above.
  std::visit(
      [this](auto& e) {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, FilteredOut>) {
          // Assigned, not added, so a second FilteredOut replaces the count.
          tallies_.filtered_out = e.count;
        } else if constexpr (std::is_same_v<Event, RunStarted>) {
          tallies_.total = e.test_count;
          reporter_.on_run_started(e.test_count, e.shuffle_seed);
        } else if constexpr (std::is_same_v<Event, TestStarted>) {
          reporter_.on_test_started(*e.desc);
        } else if constexpr (std::is_same_v<Event, TestRunningLong>) {
          reporter_.on_test_running_long(*e.desc);
        } else {
          finish(e.test);
        }
      },
      event);
}

void RunReport::finish(FinishedTest& test) {
  // Order matters: the log line and the reporter read the test before count moves its output out,
  // so count must stay last.
  if (log_ != nullptr) log_->write_line(log_line(*test.desc, test.outcome, test.exec_time));
  reporter_.on_test_finished(*test.desc, test.outcome, test.exec_time, test.output, tallies_);
  count(test);
}

void RunReport::count(FinishedTest& test) {
  ReportedTest entry{test.desc, std::move(test.output)};
  switch (test.outcome.kind) {
    case TestOutcome::Kind::Passed:
      ++tallies_.passed;
      // Kept only for the section that shows them; a long run of passing tests otherwise
      // holds nothing per test.
      if (tallies_.show_output) tallies_.successes.push_back(std::move(entry));
      break;
    case TestOutcome::Kind::Failed:
      ++tallies_.failed;
      tallies_.failures.push_back(std::move(entry));
      break;
    case TestOutcome::Kind::FailedWithMessage: {
      // The note follows the captured bytes directly, with no separator added between them.
      const std::string note = "note: " + test.outcome.message;
      entry.output.insert(entry.output.end(), note.begin(), note.end());
      ++tallies_.failed;
      tallies_.failures.push_back(std::move(entry));
      break;
    }
    case TestOutcome::Kind::Ignored:
      ++tallies_.ignored;
      tallies_.ignored_tests.push_back(std::move(entry));
      break;
    case TestOutcome::Kind::Benchmarked:
      ++tallies_.measured;
      // Keyed by name, so a second benchmark with the same name overwrites the first one's metric.
      tallies_.metrics[test.desc->name] =
          BenchMetric{test.outcome.samples.median_ns, test.outcome.samples.deviation_ns};
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      ++tallies_.failed;
      // Counted with the failures but listed in time_failures, not in failures.
      tallies_.time_failures.push_back(std::move(entry));
      break;
  }
}

}  // namespace harness

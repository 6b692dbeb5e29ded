/*
 * Writes the default text report by turning reporter events into lines with the shared helpers of
 * reporter_text. Plain text is kept in the ReporterOutput until the next flush, which the reporter
 * forwards, so what one event shows goes out together. A coloured word on a terminal goes out at
 * once, after the kept text. Single-threaded, a test's line is built across two events: the prefix
 * when it starts and the verdict when it finishes. Multithreaded, the whole line is built when it
 * finishes. The final report is built from the run's tally: successes when output is shown, then
 * failure sections, then the summary.
 */
#include "reporters/pretty_reporter.h"

#include "reporters/reporter_text.h"

namespace harness {

PrettyReporter::PrettyReporter(std::unique_ptr<ReporterOutput> out, bool use_color,
                               std::size_t name_width, bool multithreaded,
                               std::optional<TimeReporting> time)
    : out_(std::move(out)),
      use_color_(use_color),
      name_width_(name_width),
      multithreaded_(multithreaded),
      time_(std::move(time)) {}

void PrettyReporter::on(const TestListed& event) {
  out_->plain(listing_line(*event.desc));
}

void PrettyReporter::on(const ListingFinished& event) {
  // count(1, "test") gives "1 test" and count(0, "benchmark") gives "0 benchmarks".
  auto count = [](std::uint64_t n, const std::string& word) {
    return n == 1 ? "1 " + word : std::to_string(n) + " " + word + "s";
  };
  const ListingTally& tally = *event.tally;
  // The blank line separates the listed names from the counts, so with nothing listed only the
  // counts line is written.
  if (tally.tests != 0 || tally.benchmarks != 0) out_->plain("\n");
  out_->plain(count(tally.tests, "test") + ", " + count(tally.benchmarks, "benchmark") + "\n");
}

void PrettyReporter::on(const RunStarted& event) {
  out_->plain(run_header(event.test_count, event.shuffle_seed));
}

// Single-threaded, the prefix goes out before the test runs, so a hanging test shows its
// name; with several threads only whole lines are written, so they never interleave.
void PrettyReporter::on(const TestStarted& event) {
  if (!multithreaded_) out_->plain(name_prefix(*event.desc, name_width_));
}

void PrettyReporter::on(const TestRunningLong& event) {
  out_->plain(running_long_line(*event.desc));
}

void PrettyReporter::on(const TestFinished& event) {
  const TestDescriptor& desc = *event.test.desc;
  const TestOutcome& outcome = event.test.outcome;
  // Prefix and verdict are kept in the same event, so the line goes out whole at this event's
  // flush.
  if (multithreaded_) out_->plain(name_prefix(desc, name_width_));
  switch (outcome.verdict) {
    case TestOutcome::Verdict::Passed:
      out_->colored("ok", kGreen, use_color_);
      break;
    case TestOutcome::Verdict::Failed:
    case TestOutcome::Verdict::FailedWithMessage:
      out_->colored("FAILED", kRed, use_color_);
      break;
    case TestOutcome::Verdict::Ignored:
      if (desc.ignore_message) {
        // The message follows a comma, e.g. "ignored, slow".
        out_->colored("ignored, " + *desc.ignore_message, kYellow, use_color_);
      } else {
        out_->colored("ignored", kYellow, use_color_);
      }
      break;
    case TestOutcome::Verdict::Benchmarked:
      out_->colored("bench", kCyan, use_color_);
      out_->plain(": " + bench_summary(outcome.samples));
      break;
    case TestOutcome::Verdict::TimeLimitExceeded:
      out_->colored("FAILED (time limit exceeded)", kRed, use_color_);
      break;
  }
  // A time is shown only when time reporting was asked for and this result carries an exec time.
  if (time_ && event.test.exec_time) write_exec_time(desc, *event.test.exec_time);
  out_->plain("\n");
}

void PrettyReporter::write_exec_time(const TestDescriptor& desc, Duration exec_time) {
  const std::string text = " <" + format_exec_time(exec_time) + ">";
  // The thresholds depend on the test's kind: with warn at 1s and critical at 5s, an exec time of
  // 2s is yellow and one of 6s is red.
  const TimeLimits limits = time_->limits_for(desc.kind);
  // Critical is checked first, so a time past both limits is red; without colour the thresholds
  // are not consulted at all.
  if (use_color_ && exec_time >= limits.critical) {
    out_->colored(text, kRed, use_color_);
  } else if (use_color_ && exec_time >= limits.warn) {
    out_->colored(text, kYellow, use_color_);
  } else {
    out_->plain(text);
  }
}

void PrettyReporter::on(const RunFinished& event) {
  using Verdict = TestOutcome::Verdict;
  const RunTally& tally = *event.tally;
  // Passing results are listed only when the tally records that output is shown.
  if (tally.show_output) {
    write_result_section(*out_, "successes", tally.results_of({Verdict::Passed}));
  }
  // The failure sections appear only when something failed; time-limit failures get a section of
  // their own, and each section is skipped when it has no entries.
  if (tally.failed != 0) {
    const auto failures = tally.results_of({Verdict::Failed, Verdict::FailedWithMessage});
    if (!failures.empty()) write_result_section(*out_, "failures", failures);
    const auto time_failures = tally.results_of({Verdict::TimeLimitExceeded});
    if (!time_failures.empty()) {
      write_result_section(*out_, "failures (time limit exceeded)", time_failures);
    }
  }
  write_summary(*out_, tally, use_color_);
}

void PrettyReporter::flush() {
  out_->flush();
}

}  // namespace harness

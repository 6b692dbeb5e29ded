// The default report: one line per test, then failures and the summary.
#include "report_text.h"
#include "reporters.h"

namespace harness {

// Takes ownership of the output; an empty `time` turns off the execution-time suffix that
// on_test_finished would otherwise add to each result line.
PrettyReporter::PrettyReporter(std::unique_ptr<ReportOutput> out, bool use_color,
                               std::size_t name_width, bool multithreaded,
                               std::optional<TimeReporting> time)
    : out_(std::move(out)),
      use_color_(use_color),
      name_width_(name_width),
      multithreaded_(multithreaded),
      time_(std::move(time)) {}

void PrettyReporter::on_listing_started() {}

void PrettyReporter::on_test_listed(const TestDescriptor& desc, std::string_view type_word) {
  out_->plain(listing_line(desc, type_word));
}

void PrettyReporter::on_listing_finished(const ListingTally& tally) {
  // Pluralises by appending "s" unless the count is exactly one, so 1 gives "1 test", while 0 and
  // 3 give "0 tests" and "3 tests".
  auto count = [](std::uint64_t n, const std::string& word) {
    return n == 1 ? "1 " + word : std::to_string(n) + " " + word + "s";
  };
  // A blank line goes between the listed lines and the tally only when something was counted, so
  // an empty listing prints just "0 tests, 0 benchmarks".
  if (tally.tests != 0 || tally.benchmarks != 0) out_->plain("\n");
  out_->plain(count(tally.tests, "test") + ", " + count(tally.benchmarks, "benchmark") + "\n");
}

void PrettyReporter::on_run_started(std::uint64_t test_count,
                                    std::optional<std::uint64_t> shuffle_seed) {
  out_->plain(run_header(test_count, shuffle_seed));
}

// Single-threaded, the prefix goes out before the test runs, so a hanging test shows its
// name; with several threads only whole lines are written, so they never interleave.
void PrettyReporter::on_test_started(const TestDescriptor& desc) {
  if (!multithreaded_) out_->plain(name_prefix(desc, name_width_));
}

void PrettyReporter::on_test_running_long(const TestDescriptor& desc) {
  out_->plain(running_long_line(desc));
}

void PrettyReporter::on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                                      std::optional<Duration> exec_time,
                                      std::span<const std::uint8_t>, const RunTallies&) {
  // Pairs with on_test_started: `multithreaded_` decides which of the two writes the name prefix,
  // so each result line carries it exactly once.
  if (multithreaded_) out_->plain(name_prefix(desc, name_width_));
  switch (outcome.kind) {
    case TestOutcome::Kind::Passed:
      out_->colored("ok", kGreen, use_color_);
      break;
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
      out_->colored("FAILED", kRed, use_color_);
      break;
    case TestOutcome::Kind::Ignored:
      // The reason shown comes from the descriptor's ignore mark, not from the outcome.
      if (desc.ignore_message) {
        out_->colored("ignored, " + *desc.ignore_message, kYellow, use_color_);
      } else {
        out_->colored("ignored", kYellow, use_color_);
      }
      break;
    case TestOutcome::Kind::Benchmarked:
      out_->colored("bench", kCyan, use_color_);
      // The sample summary follows the coloured word on the same line, giving "bench: " and then
      // the summary.
      out_->plain(": " + bench_summary(outcome.samples));
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      out_->colored("FAILED (time limit exceeded)", kRed, use_color_);
      break;
  }
  // The suffix needs both a configured TimeReporting and a measured time; lacking either, the line
  // ends right after the result word.
  if (time_ && exec_time) write_exec_time(desc, *exec_time);
  out_->plain("\n");
}

void PrettyReporter::write_exec_time(const TestDescriptor& desc, Duration exec_time) {
  const std::string text = " <" + format_exec_time(exec_time) + ">";
  const TimeLimits limits = time_->limits_for(desc.kind);
  // Critical is checked first, so a time past both limits is red. With warn at 1 s and critical at
  // 2 s, 1.5 s is yellow and 3 s is red. Without colour every time is written plain.
  if (use_color_ && exec_time >= limits.critical) {
    out_->colored(text, kRed, use_color_);
  } else if (use_color_ && exec_time >= limits.warn) {
    out_->colored(text, kYellow, use_color_);
  } else {
    out_->plain(text);
  }
}

bool PrettyReporter::on_run_finished(const RunTallies& tallies) {
  // Captured output of passing tests is listed only when the tallies ask for it.
  if (tallies.show_output) write_result_section(*out_, "successes", tallies.successes);
  // Each failure section is skipped when empty, and both are skipped when nothing failed.
  if (tallies.failed != 0) {
    if (!tallies.failures.empty()) write_result_section(*out_, "failures", tallies.failures);
    if (!tallies.time_failures.empty()) {
      write_result_section(*out_, "failures (time limit exceeded)", tallies.time_failures);
    }
  }
  write_summary(*out_, tallies, use_color_);
  return tallies.failed == 0;
}

}  // namespace harness

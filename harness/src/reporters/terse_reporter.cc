/*
 * Turns run events into the quiet report. Each passing or ignored test adds one coloured
 * character, and every 87 characters the line ends with a "written/total" marker. Each failure
 * breaks the line and gets a line of its own with its name. The counters results_written_ and
 * line_length_ carry this state from call to call. RunStarted must therefore come before any
 * result, so that the markers show the right total. RunFinished then writes the sections and the
 * summary.
 */
#include "reporters/terse_reporter.h"

#include "reporters/reporter_text.h"

namespace harness {
namespace {

// A full line holds this many result characters before its progress marker.
constexpr std::uint64_t kResultsPerLine = 87;

}  // namespace

TerseReporter::TerseReporter(std::unique_ptr<ReporterOutput> out, bool use_color,
                             std::size_t name_width, bool multithreaded)
    : out_(std::move(out)),
      use_color_(use_color),
      name_width_(name_width),
      multithreaded_(multithreaded) {}

void TerseReporter::on(const TestListed& event) {
  out_->plain(listing_line(*event.desc));
}

void TerseReporter::on(const RunStarted& event) {
  total_ = event.test_count;
  out_->plain(run_header(event.test_count, event.shuffle_seed));
}

void TerseReporter::on(const TestStarted& event) {
  // Only with one thread does the name sit directly before its result; with several threads,
  // benchmarks write the name when they finish instead (see the Benchmarked case).
  if (!multithreaded_ && event.desc->has_padded_name()) {
    out_->plain(name_prefix(*event.desc, name_width_));
  }
}

void TerseReporter::on(const TestRunningLong& event) {
  out_->plain(running_long_line(*event.desc));
}

void TerseReporter::on(const TestFinished& event) {
  const TestDescriptor& desc = *event.test.desc;
  switch (event.test.outcome.verdict) {
    case TestOutcome::Verdict::Passed:
      write_short_result(".", kGreen);
      break;
    case TestOutcome::Verdict::Ignored:
      write_short_result("i", kYellow);
      break;
    case TestOutcome::Verdict::Failed:
    case TestOutcome::Verdict::FailedWithMessage:
    case TestOutcome::Verdict::TimeLimitExceeded:
      // A failure starts on a fresh line. A partly filled line is first closed with its marker,
      // which therefore counts only the results before this failure. The failure itself adds
      // nothing to line_length_.
      if (line_length_ != 0) write_progress_marker();
      ++results_written_;
      out_->plain(desc.name + " --- ");
      out_->colored("FAILED", kRed, use_color_);
      out_->plain("\n");
      break;
    case TestOutcome::Verdict::Benchmarked:
      // Benchmarks leave results_written_ and line_length_ alone, so they never move the progress
      // marker.
      if (multithreaded_) out_->plain(name_prefix(desc, name_width_));
      out_->colored("bench", kCyan, use_color_);
      out_->plain(": " + bench_summary(event.test.outcome.samples) + "\n");
      break;
  }
}

void TerseReporter::write_short_result(std::string_view character, Color color) {
  out_->colored(character, color, use_color_);
  ++results_written_;
  ++line_length_;
  // Each marker resets line_length_ to 0, so this fires when it reaches 87: after 87 passes out of
  // 200, the line ends with " 87/200".
  if (line_length_ % (kResultsPerLine + 1) == kResultsPerLine) write_progress_marker();
}

void TerseReporter::write_progress_marker() {
  out_->plain(std::string(" ")
                  .append(std::to_string(results_written_))
                  .append("/")
                  .append(std::to_string(total_))
                  .append("\n"));
  // The next short result starts a new line.
  line_length_ = 0;
}

void TerseReporter::on(const RunFinished& event) {
  using Verdict = TestOutcome::Verdict;
  const RunTally& tally = *event.tally;
  if (tally.show_output) {
    write_result_section(*out_, "successes", tally.results_of({Verdict::Passed}));
  }
  // Unlike the pretty report, time-limit failures get no section of their own here: the
  // section is written for any failure, and lists only the others.
  if (tally.failed != 0) {
    write_result_section(*out_, "failures",
                         tally.results_of({Verdict::Failed, Verdict::FailedWithMessage}));
  }
  write_summary(*out_, tally, use_color_);
  // The ignore message is shown only when the run had exactly one test, that test was ignored and
  // it has a message.
  if (total_ != 1) return;
  const auto ignored = tally.results_of({Verdict::Ignored});
  if (ignored.size() == 1 && ignored.front()->desc->ignore_message) {
    const TestDescriptor& only = *ignored.front()->desc;
    out_->plain("test: " + only.name + ", ignore_message: " + *only.ignore_message + "\n\n");
  }
}

void TerseReporter::flush() {
  out_->flush();
}

}  // namespace harness

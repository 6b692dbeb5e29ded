// The quiet report: one character per test, failures on lines of their own.
#include "report_text.h"
#include "reporters.h"

namespace harness {
namespace {

// A full line holds this many result characters before its progress marker.
constexpr std::uint64_t kResultsPerLine = 87;

}  // namespace

// The color flag is passed on to every colored write; `multithreaded_` decides whether a test's
// padded name is written when the test starts or, for benchmarks, when its result arrives.
TerseReporter::TerseReporter(std::unique_ptr<ReportOutput> out, bool use_color,
                             std::size_t name_width, bool multithreaded)
    : out_(std::move(out)),
      use_color_(use_color),
      name_width_(name_width),
      multithreaded_(multithreaded) {}

void TerseReporter::on_listing_started() {}

void TerseReporter::on_test_listed(const TestDescriptor& desc, std::string_view type_word) {
  out_->plain(listing_line(desc, type_word));
}

void TerseReporter::on_listing_finished(const ListingTally&) {}

void TerseReporter::on_run_started(std::uint64_t test_count,
                                   std::optional<std::uint64_t> shuffle_seed) {
  total_ = test_count;
  out_->plain(run_header(test_count, shuffle_seed));
}

void TerseReporter::on_test_started(const TestDescriptor& desc) {
  if (!multithreaded_ && desc.has_padded_name()) out_->plain(name_prefix(desc, name_width_));
}

void TerseReporter::on_test_running_long(const TestDescriptor& desc) {
  out_->plain(running_long_line(desc));
}

void TerseReporter::on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                                     std::optional<Duration>, std::span<const std::uint8_t>,
                                     const RunTallies&) {
  switch (outcome.kind) {
    case TestOutcome::Kind::Passed:
      write_short_result(".", kGreen);
      break;
    case TestOutcome::Kind::Ignored:
      write_short_result("i", kYellow);
      break;
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::TimeLimitExceeded:
      // A failure first closes any open row of result characters with a progress marker, so the
      // failure gets a line of its own. It counts towards `results_written_` but not towards
      // `line_length_`.
      if (line_length_ != 0) write_progress_marker();
      ++results_written_;
      out_->plain(desc.name + " --- ");
      out_->colored("FAILED", kRed, use_color_);
      out_->plain("\n");
      break;
    case TestOutcome::Kind::Benchmarked:
      if (multithreaded_) out_->plain(name_prefix(desc, name_width_));
      out_->colored("bench", kCyan, use_color_);
      out_->plain(": " + bench_summary(outcome.samples) + "\n");
      break;
  }
}

void TerseReporter::write_short_result(std::string_view character, Color color) {
  out_->colored(character, color, use_color_);
  ++results_written_;
  ++line_length_;
  // `line_length_` is reset to 0 by each marker, so this fires when a row reaches 87 characters.
  // For example, after 87 passes in a run of 200 tests, it writes " 87/200" and a line end.
  if (line_length_ % (kResultsPerLine + 1) == kResultsPerLine) write_progress_marker();
}

void TerseReporter::write_progress_marker() {
  out_->plain(" " + std::to_string(results_written_) + "/" + std::to_string(total_) + "\n");
  line_length_ = 0;
}

bool TerseReporter::on_run_finished(const RunTallies& tallies) {
  if (tallies.show_output) write_result_section(*out_, "successes", tallies.successes);
  if (tallies.failed != 0) write_result_section(*out_, "failures", tallies.failures);
  write_summary(*out_, tallies, use_color_);
  // Only a run of exactly one test, that test ignored with a message, shows the ignore message.
  if (total_ == 1 && tallies.ignored_tests.size() == 1) {
    const TestDescriptor& only = *tallies.ignored_tests.front().desc;
    if (only.ignore_message) {
      out_->plain("test: " + only.name + ", ignore_message: " + *only.ignore_message + "\n\n");
    }
  }
  // The run counts as successful only when no test failed; ignored tests and benchmarks do not
  // change this.
  return tallies.failed == 0;
}

}  // namespace harness

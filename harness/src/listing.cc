// --list: names the selected tests through a reporter made for listing, and in the log file.
#include <memory>
#include <string>
#include <string_view>

#include "harness/result.h"
#include "log_file.h"
#include "reporter.h"
#include "run_types.h"
#include "selection.h"
#include "terminal.h"

namespace harness {
namespace {

// A listing never colours, pads or times anything, whatever the run options say; the JUnit
// format has no listing of its own and lists in the pretty style.
ReporterSettings listing_settings(ReportFormat format) {
  ReporterSettings settings;
  switch (format) {
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      settings.format = ReportFormat::Pretty;
      break;
    case ReportFormat::Terse:
      settings.format = ReportFormat::Terse;
      break;
    case ReportFormat::Json:
      settings.format = ReportFormat::Json;
      break;
  }
  return settings;
}

}  // namespace

void list_tests(const RunOptions& options, std::vector<TestDescriptor> registry) {
  // Never coloured, so written as plain bytes without reading any terminal description.
  std::unique_ptr<Reporter> reporter = make_reporter(
      listing_settings(options.format), std::make_unique<ReportOutput>(make_stdout_stream()));
  std::unique_ptr<LogFile> log;
  if (options.logfile) log = std::make_unique<LogFile>(*options.logfile);

  reporter->on_listing_started();
  ListingTally tally;
  for (const TestDescriptor& desc : select_tests(options, std::move(registry))) {
    const std::string_view kind_word = desc.is_benchmark() ? "benchmark" : "test";
    ++(desc.is_benchmark() ? tally.benchmarks : tally.tests);
    if (desc.ignore) ++tally.ignored;
    reporter->on_test_listed(desc, kind_word);
    if (log) log->write_line(std::string(kind_word) + " " + desc.name + "\n");
  }
  reporter->on_listing_finished(tally);
}

}  // namespace harness

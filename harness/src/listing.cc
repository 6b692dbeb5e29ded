// --list: names the selected tests through a reporter made for listing, and in the log file.
#include <memory>

#include "event_router.h"
#include "output_file.h"
#include "reporters/make_reporter.h"
#include "selection.h"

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
  const std::unique_ptr<Reporter> reporter =
      make_reporter(listing_settings(options.format), plain_stdout_reporter_output());
  const std::unique_ptr<OutputFile> log =
      options.logfile ? std::make_unique<OutputFile>(*options.logfile) : nullptr;

  EventRouter router({reporter.get()}, log.get(), false);
  router.handle(ListingStarted{});
  for (const TestDescriptor& desc : select_tests(options, std::move(registry))) {
    router.handle(TestListed{&desc});
  }
  router.handle(ListingFinished{});
}

}  // namespace harness

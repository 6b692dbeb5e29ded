// How the reporters of a run or a listing are made.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "options.h"
#include "reporters/reporter.h"
#include "reporters/reporter_output.h"

namespace harness {

struct ReporterSettings {
  ReportFormat format = ReportFormat::Pretty;
  bool use_color = false;             // pretty and terse
  std::size_t name_width = 0;         // pretty and terse
  bool multithreaded = false;         // pretty and terse
  std::optional<TimeReporting> time;  // pretty only
  bool show_output = false;           // JSON, which shows passing output as each test finishes
};

// Creates the reporter for `settings.format`. For a listing, pretty and junit both list in
// the pretty style (the caller passes Pretty).
std::unique_ptr<Reporter> make_reporter(const ReporterSettings& settings,
                                        std::unique_ptr<ReporterOutput> output);

// The JUnit reporter that writes to the file XML_OUTPUT_FILE names (build tools such as
// Bazel read each test's result from it), creating or replacing the file; null when the
// variable is unset or empty. Raises IoError when the file cannot be created.
std::unique_ptr<Reporter> make_xml_output_file_reporter(const EnvLookup& env);

}  // namespace harness

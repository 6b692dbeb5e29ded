/*
 * Turns report settings into a reporter: make_reporter picks one of four reporter types by format,
 * and make_xml_output_file_reporter builds a JUnit reporter over a file whose path comes from the
 * environment. Each function hands the output it is given, or creates, to the reporter it returns.
 */
#include "reporters/make_reporter.h"

#include "output_file.h"
#include "reporters/json_reporter.h"
#include "reporters/junit_reporter.h"
#include "reporters/pretty_reporter.h"
#include "reporters/terse_reporter.h"

namespace harness {

std::unique_ptr<Reporter> make_reporter(const ReporterSettings& settings,
                                        std::unique_ptr<ReporterOutput> output) {
  // Each reporter receives only the settings its constructor takes: show_output reaches only the
  // JSON reporter, because the JUnit reporter reads it from the run's tally at the end.
  switch (settings.format) {
    case ReportFormat::Pretty:
      return std::make_unique<PrettyReporter>(std::move(output), settings.use_color,
                                              settings.name_width, settings.multithreaded,
                                              settings.time);
    case ReportFormat::Terse:
      return std::make_unique<TerseReporter>(std::move(output), settings.use_color,
                                             settings.name_width, settings.multithreaded);
    case ReportFormat::Json:
      return std::make_unique<JsonReporter>(std::move(output), settings.show_output);
    case ReportFormat::Junit:
      return std::make_unique<JunitReporter>(std::move(output));
  }
  // Reached only for a format value outside the four cases, and the caller then gets null.
  return nullptr;
}

std::unique_ptr<Reporter> make_xml_output_file_reporter(const EnvLookup& env) {
  const std::optional<std::string> path = env("XML_OUTPUT_FILE");
  // An empty value counts as unset, so no file is opened.
  if (!path || path->empty()) return nullptr;
  return std::make_unique<JunitReporter>(
      std::make_unique<ReporterOutput>(std::make_unique<OutputFile>(*path)));
}

}  // namespace harness

// A JUnit XML document for CI systems, on a single line. Accumulates: the suite element
// carries the totals, so only the declaration is written while tests run, and the body is
// written from the run's tally when the run has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "reporters/reporter.h"
#include "reporters/reporter_output.h"

namespace harness {

class JunitReporter final : public Reporter {
 public:
  explicit JunitReporter(std::unique_ptr<ReporterOutput> out);

  // A listing in the junit format is written by the pretty reporter: no listing events here.
  using Reporter::on;
  void on(const RunStarted& event) override;
  void on(const RunFinished& event) override;

  // Passing tests have elements of their own.
  bool needs_every_result() const override { return true; }

 private:
  void write_piece(std::string_view piece);
  void write_test_case(const KeptResult& result, bool show_output);

  std::unique_ptr<ReporterOutput> out_;
};

// The JUnit class name and test name of a test, by its kind.
struct JunitNames {
  std::string class_name;
  std::string test_name;
};
JunitNames junit_names(std::string_view name, TestKind kind);

// A value made safe for an XML attribute: characters XML forbids become U+FFFD, and & < > "
// and the line-breaking characters become references, so the document stays on one line.
std::string xml_attribute(std::string_view value);

// Captured output as CDATA sections joined by &#xA; references, one line in all.
std::string xml_character_data(std::span<const std::uint8_t> output);

}  // namespace harness

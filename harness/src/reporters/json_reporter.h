// JSON events, one object per line, for tools that follow a run as it happens. Streams.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "reporters/reporter.h"
#include "reporters/reporter_output.h"

namespace harness {

class JsonReporter final : public Reporter {
 public:
  // With `show_output`, a passing test's line carries its output too.
  JsonReporter(std::unique_ptr<ReporterOutput> out, bool show_output);

  using Reporter::on;
  void on(const ListingStarted& event) override;
  void on(const TestListed& event) override;
  void on(const ListingFinished& event) override;
  void on(const RunStarted& event) override;
  void on(const TestStarted& event) override;
  void on(const TestRunningLong& event) override;
  void on(const TestFinished& event) override;
  void on(const RunFinished& event) override;

 private:
  void write_line(const std::string& line);

  std::unique_ptr<ReporterOutput> out_;
  bool show_output_;
};

// Bytes escaped for a JSON string: quote, backslash and the control bytes; everything else,
// multi-byte UTF-8 included, is copied.
std::string json_escape(std::string_view bytes);

}  // namespace harness

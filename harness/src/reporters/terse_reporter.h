// The quiet report: one character per test, 87 to a line, failures on lines of their own,
// then the final report. Streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "reporters/reporter.h"
#include "reporters/reporter_output.h"

namespace harness {

class TerseReporter final : public Reporter {
 public:
  TerseReporter(std::unique_ptr<ReporterOutput> out, bool use_color, std::size_t name_width,
                bool multithreaded);

  using Reporter::on;
  void on(const TestListed& event) override;
  void on(const RunStarted& event) override;
  void on(const TestStarted& event) override;
  void on(const TestRunningLong& event) override;
  void on(const TestFinished& event) override;
  void on(const RunFinished& event) override;
  void flush() override;

 private:
  void write_short_result(std::string_view character, Color color);
  void write_progress_marker();

  std::unique_ptr<ReporterOutput> out_;
  bool use_color_;
  std::size_t name_width_;
  bool multithreaded_;
  std::uint64_t results_written_ = 0;
  std::uint64_t line_length_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace harness

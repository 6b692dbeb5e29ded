// The default report: one line per test, "test NAME ... ok", then the final report. Streams.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "reporters/reporter.h"
#include "reporters/reporter_output.h"

namespace harness {

// Text reporter that streams each event as it arrives; it owns its ReporterOutput, and its
// settings are fixed when it is built.
class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(std::unique_ptr<ReporterOutput> out, bool use_color, std::size_t name_width,
                 bool multithreaded, std::optional<TimeReporting> time);

  using Reporter::on;
  void on(const TestListed& event) override;
  void on(const ListingFinished& event) override;
  void on(const RunStarted& event) override;
  void on(const TestStarted& event) override;
  void on(const TestRunningLong& event) override;
  void on(const TestFinished& event) override;
  void on(const RunFinished& event) override;
  void flush() override;

 private:
  // Appends " <TIME>" to the line, coloured by the test kind's limits; callers must first check
  // that time_ is set.
  void write_exec_time(const TestDescriptor& desc, Duration exec_time);

  std::unique_ptr<ReporterOutput> out_;
  bool use_color_;
  std::size_t name_width_;
  bool multithreaded_;
  // Empty unless time reporting was asked for; when set, it supplies the per-kind warn and
  // critical limits.
  std::optional<TimeReporting> time_;
};

}  // namespace harness

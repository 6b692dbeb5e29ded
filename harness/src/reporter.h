// The Reporter: everything the harness prints while listing or running goes through one.
//
// The operations are declared in the order in which they fire. A listing calls 1-3; a run
// calls 4-8. Every operation is called on the main thread only. A write that fails raises
// IoError, which ends the listing or run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "run_types.h"
#include "terminal.h"

namespace harness {

class Reporter {
 public:
  virtual ~Reporter() = default;

  // 1. Before the first test of a listing is named.
  virtual void on_listing_started() = 0;
  // 2. For each selected test of a listing, in selection order; `type_word` is "test" or
  //    "benchmark".
  virtual void on_test_listed(const TestDescriptor& desc, std::string_view type_word) = 0;
  // 3. After the last listed test.
  virtual void on_listing_finished(const ListingTally& tally) = 0;
  // 4. Once, before any test of a run starts.
  virtual void on_run_started(std::uint64_t test_count,
                              std::optional<std::uint64_t> shuffle_seed) = 0;
  // 5. When a test is started, in start order.
  virtual void on_test_started(const TestDescriptor& desc) = 0;
  // 6. At most once per test, when it is still running 60 seconds after it started.
  virtual void on_test_running_long(const TestDescriptor& desc) = 0;
  // 7. When a test's result arrives, in completion order; `tallies` are as they were before
  //    this test.
  virtual void on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                                std::optional<Duration> exec_time,
                                std::span<const std::uint8_t> output,
                                const RunTallies& tallies) = 0;
  // 8. Once, after the last test. Returns true when no test failed.
  virtual bool on_run_finished(const RunTallies& tallies) = 0;
};

// Where a reporter writes: a Terminal when one could be created, else plain standard
// output.
class ReportOutput {
 public:
  explicit ReportOutput(std::unique_ptr<Terminal> terminal);
  explicit ReportOutput(std::unique_ptr<OutputStream> plain);

  // Writes all bytes, then flushes.
  void plain(std::string_view text);
  // On a terminal with `use_color`: set_foreground, the word, reset; then flush. Otherwise
  // a plain write.
  void colored(std::string_view word, Color color, bool use_color);
  // One write-all call without an explicit flush (the JSON and JUnit reporters).
  void write_all(std::string_view bytes);

 private:
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<OutputStream> plain_;
  OutputStream& stream();
};

// How a reporter is made for a run or a listing.
struct ReporterSettings {
  ReportFormat format = ReportFormat::Pretty;
  bool use_color = false;
  std::size_t name_width = 0;
  bool multithreaded = false;
  std::optional<TimeReporting> time;  // pretty reporter only
  bool show_output = false;           // JUnit reporter: whether passing tests show output
};

// Creates the reporter for `settings.format`. For a listing, pretty and junit both list in
// the pretty style (the caller passes Pretty).
std::unique_ptr<Reporter> make_reporter(const ReporterSettings& settings,
                                        std::unique_ptr<ReportOutput> output);

}  // namespace harness

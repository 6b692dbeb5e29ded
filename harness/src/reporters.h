// The four reporters, one per report format. Pretty, terse and JSON write each event as it
// happens; JUnit keeps the results and writes the document when the run ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporter.h"

namespace harness {

// One line per test, "test NAME ... ok", then the final report.
class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(std::unique_ptr<ReportOutput> out, bool use_color, std::size_t name_width,
                 bool multithreaded, std::optional<TimeReporting> time);

  void on_listing_started() override;
  void on_test_listed(const TestDescriptor& desc, std::string_view type_word) override;
  void on_listing_finished(const ListingTally& tally) override;
  void on_run_started(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void on_test_started(const TestDescriptor& desc) override;
  void on_test_running_long(const TestDescriptor& desc) override;
  void on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                        std::optional<Duration> exec_time, std::span<const std::uint8_t> output,
                        const RunTallies& tallies) override;
  bool on_run_finished(const RunTallies& tallies) override;

 private:
  void write_exec_time(const TestDescriptor& desc, Duration exec_time);

  std::unique_ptr<ReportOutput> out_;
  bool use_color_;
  std::size_t name_width_;
  bool multithreaded_;
  std::optional<TimeReporting> time_;
};

// One character per test, 87 to a line, then the final report.
class TerseReporter final : public Reporter {
 public:
  TerseReporter(std::unique_ptr<ReportOutput> out, bool use_color, std::size_t name_width,
                bool multithreaded);

  void on_listing_started() override;
  void on_test_listed(const TestDescriptor& desc, std::string_view type_word) override;
  void on_listing_finished(const ListingTally& tally) override;
  void on_run_started(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void on_test_started(const TestDescriptor& desc) override;
  void on_test_running_long(const TestDescriptor& desc) override;
  void on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                        std::optional<Duration> exec_time, std::span<const std::uint8_t> output,
                        const RunTallies& tallies) override;
  bool on_run_finished(const RunTallies& tallies) override;

 private:
  void write_short_result(std::string_view character, Color color);
  void write_progress_marker();

  std::unique_ptr<ReportOutput> out_;
  bool use_color_;
  std::size_t name_width_;
  bool multithreaded_;
  std::uint64_t results_written_ = 0;
  std::uint64_t line_length_ = 0;
  std::uint64_t total_ = 0;
};

// One JSON object per event and line.
class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::unique_ptr<ReportOutput> out);

  void on_listing_started() override;
  void on_test_listed(const TestDescriptor& desc, std::string_view type_word) override;
  void on_listing_finished(const ListingTally& tally) override;
  void on_run_started(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void on_test_started(const TestDescriptor& desc) override;
  void on_test_running_long(const TestDescriptor& desc) override;
  void on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                        std::optional<Duration> exec_time, std::span<const std::uint8_t> output,
                        const RunTallies& tallies) override;
  bool on_run_finished(const RunTallies& tallies) override;

 private:
  void write_line(const std::string& line);

  std::unique_ptr<ReportOutput> out_;
};

// Bytes escaped for a JSON string: quote, backslash and the control bytes; everything else,
// multi-byte UTF-8 included, is copied.
std::string json_escape(std::string_view bytes);

// One JUnit XML document on a single line, written when the run ends.
class JunitReporter final : public Reporter {
 public:
  explicit JunitReporter(std::unique_ptr<ReportOutput> out);

  // A listing in the junit format is written by the pretty reporter, so these do nothing.
  void on_listing_started() override;
  void on_test_listed(const TestDescriptor& desc, std::string_view type_word) override;
  void on_listing_finished(const ListingTally& tally) override;
  void on_run_started(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void on_test_started(const TestDescriptor& desc) override;
  void on_test_running_long(const TestDescriptor& desc) override;
  void on_test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                        std::optional<Duration> exec_time, std::span<const std::uint8_t> output,
                        const RunTallies& tallies) override;
  bool on_run_finished(const RunTallies& tallies) override;

 private:
  struct KeptResult {
    std::string name;
    TestKind kind;
    TestOutcome outcome;
    Duration exec_time;
    Bytes output;
  };

  void write_piece(std::string_view piece);
  void write_test_case(const KeptResult& result, bool show_output);

  std::unique_ptr<ReportOutput> out_;
  std::vector<KeptResult> kept_;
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

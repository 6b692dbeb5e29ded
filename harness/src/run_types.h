// What a run produces: outcomes, finished tests, events and the run tallies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/harness.h"
#include "options.h"

namespace harness {

using Bytes = std::vector<std::uint8_t>;

struct TestOutcome {
  enum class Kind { Passed, Failed, FailedWithMessage, Ignored, Benchmarked, TimeLimitExceeded };
  Kind kind = Kind::Passed;
  std::string message;   // FailedWithMessage only
  BenchSamples samples;  // Benchmarked only

  static TestOutcome passed() { return {Kind::Passed, {}, {}}; }
  static TestOutcome failed() { return {Kind::Failed, {}, {}}; }
  static TestOutcome failed_with_message(std::string m) {
    return {Kind::FailedWithMessage, std::move(m), {}};
  }
  static TestOutcome ignored() { return {Kind::Ignored, {}, {}}; }
  static TestOutcome benchmarked(BenchSamples s) { return {Kind::Benchmarked, {}, s}; }
  static TestOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }

  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

// Sent by a worker when its test ends.
struct FinishedTest {
  std::size_t id = 0;
  const TestDescriptor* desc = nullptr;
  TestOutcome outcome;
  std::optional<Duration> exec_time;
  Bytes output;
};

// Events of a run, delivered in order to the reporting side on the main thread.
struct FilteredOut {
  std::uint64_t count = 0;
};
struct RunStarted {
  std::uint64_t test_count = 0;  // selected tests and benchmarks
  std::optional<std::uint64_t> shuffle_seed;
};
struct TestStarted {
  const TestDescriptor* desc = nullptr;
};
struct TestRunningLong {
  const TestDescriptor* desc = nullptr;
};
struct TestFinished {
  FinishedTest test;
};
using RunEvent = std::variant<FilteredOut, RunStarted, TestStarted, TestRunningLong, TestFinished>;

// One entry of the tallies' lists.
struct ReportedTest {
  const TestDescriptor* desc = nullptr;
  Bytes output;
};

struct BenchMetric {
  double median_ns = 0;
  double deviation_ns = 0;
};

// Kept by the run loop on the main thread; reporters only read them.
struct RunTallies {
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  std::vector<ReportedTest> failures;       // completion order
  std::vector<ReportedTest> successes;      // every Passed test, with its output
  std::vector<ReportedTest> time_failures;  // TimeLimitExceeded tests
  std::vector<ReportedTest> ignored_tests;
  std::map<std::string, BenchMetric> metrics;
  std::optional<Duration> elapsed;
  bool show_output = false;
};

// The listing counters.
struct ListingTally {
  std::uint64_t tests = 0;
  std::uint64_t benchmarks = 0;
  std::uint64_t ignored = 0;
};

}  // namespace harness

// What a run produces for each test: its outcome, and the finished test a worker sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace harness

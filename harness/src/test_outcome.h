// What a run produces for each test: its outcome (outcome_rules.h decides it), and the
// finished test a worker sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/system.h"
#include "options.h"

namespace harness {

struct TestOutcome {
  enum class Verdict { Passed, Failed, FailedWithMessage, Ignored, Benchmarked, TimeLimitExceeded };
  Verdict verdict = Verdict::Passed;
  std::string message;   // FailedWithMessage only
  BenchSamples samples;  // Benchmarked only

  static TestOutcome passed() { return {Verdict::Passed, {}, {}}; }
  static TestOutcome failed() { return {Verdict::Failed, {}, {}}; }
  static TestOutcome failed_with_message(std::string m) {
    return {Verdict::FailedWithMessage, std::move(m), {}};
  }
  static TestOutcome ignored() { return {Verdict::Ignored, {}, {}}; }
  static TestOutcome benchmarked(BenchSamples s) { return {Verdict::Benchmarked, {}, s}; }
  static TestOutcome time_limit_exceeded() { return {Verdict::TimeLimitExceeded, {}, {}}; }

  bool is_failure() const {
    return verdict == Verdict::Failed || verdict == Verdict::FailedWithMessage ||
           verdict == Verdict::TimeLimitExceeded;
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

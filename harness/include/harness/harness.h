// Tests as the harness holds them: descriptors, test bodies and their results, benchmarks.
// harness/registration.h builds descriptors and runs them; a test executable includes that.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harness {

// Selects the time limits of a test (--report-time / --ensure-time, each kind with its own
// RUST_TEST_TIME_* variable) and its JUnit naming:
//   Unit         a unit test; JUnit class and name from its last "::" ("crate" without one)
//   Integration  the default: JUnit class "integration", the whole name as the test name
//   Doctest      a documentation example named "FILE - ITEM": JUnit class FILE, name ITEM
//   Unknown      JUnit class "unknown"; the default time limits (60 s, 120 s)
enum class TestKind { Unit, Integration, Doctest, Unknown };

// How a report line labels a test made from another tool's compile check: " - compile" for one
// that only had to compile, " - compile fail" for one that had to fail to compile. No
// registration sets it (a C++ test that compiles something runs the compiler and checks its
// result); it is for descriptors that a generator builds from such checks.
enum class CompileCheck { None, MustCompile, MustFailToCompile };

// Whether a test is expected to raise a test failure, optionally with a text the failure
// message must contain.
struct ShouldPanic {
  enum class Mode { No, Yes, YesWithExpected };
  Mode mode = Mode::No;
  std::string expected;  // only meaningful with YesWithExpected

  static ShouldPanic no() { return {}; }
  static ShouldPanic yes() { return {Mode::Yes, {}}; }
  static ShouldPanic with_expected(std::string text) {
    return {Mode::YesWithExpected, std::move(text)};
  }
  bool expected_to_fail() const { return mode != Mode::No; }
};

// What a test function returns: success, or a failure text.
class TestResult {
 public:
  static TestResult success() { return TestResult{}; }
  static TestResult failure(std::string text) { return TestResult{std::move(text)}; }
  // The adapter from a termination status code: 0 is success, anything else the standard
  // "non-zero status code" failure text.
  static TestResult from_status_code(int code);

  bool ok() const { return !failure_.has_value(); }
  const std::string& failure_text() const { return *failure_; }

 private:
  TestResult() = default;
  explicit TestResult(std::string text) : failure_(std::move(text)) {}
  std::optional<std::string> failure_;
};

// Samples of a benchmark run, summarised in nanoseconds per iteration.
struct BenchSamples {
  double median_ns = 0;
  double deviation_ns = 0;  // maximum minus minimum
  double total_ns = 0;      // sum of all samples (the JUnit time of a benchmark)
  std::uint64_t mb_per_second = 0;
};

// The timing object handed to a benchmark function.
class Bencher {
 public:
  // Runs `routine` repeatedly and records the samples.
  void iter(const std::function<void()>& routine);
  // Bytes processed per iteration; makes the summary show a throughput.
  void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }
  // Runs the routine once, as a plain test does, without measuring.
  void set_single_pass(bool single) { single_pass_ = single; }
  const BenchSamples& samples() const { return samples_; }

 private:
  std::uint64_t bytes_ = 0;
  bool single_pass_ = false;
  BenchSamples samples_;
};

using TestFunction = std::function<TestResult()>;
using BenchFunction = std::function<void(Bencher&)>;
using TestBody = std::variant<TestFunction, BenchFunction>;

// A test's static record in the registry.
struct TestDescriptor {
  std::string name;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
  ShouldPanic should_panic;
  CompileCheck compile_check = CompileCheck::None;
  TestKind kind = TestKind::Integration;
  TestBody body;

  bool is_benchmark() const { return std::holds_alternative<BenchFunction>(body); }
  // Benchmark names are padded to a common width in the text reports.
  bool has_padded_name() const { return is_benchmark(); }
};

}  // namespace harness

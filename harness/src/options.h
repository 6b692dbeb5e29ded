// The command line and the harness's environment variables, parsed into RunOptions.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "harness/harness.h"

namespace harness {

enum class IgnoredMode { Skip, Include, Only };
enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };

using Duration = std::chrono::nanoseconds;

struct TimeLimits {
  Duration warn;
  Duration critical;
};

struct TimeReporting {
  bool fail_on_excess = false;
  TimeLimits unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeLimits integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeLimits doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  // The limits of a kind; unknown kinds have a fixed 60 s / 120 s.
  TimeLimits limits_for(TestKind kind) const;
};

// This process's share of a suite split across processes by a distributed test engine
// (TEST_TOTAL_SHARDS / TEST_SHARD_INDEX, or their GTEST_ spellings).
struct Shard {
  std::size_t index = 0;  // < total
  std::size_t total = 1;
  // TEST_SHARD_STATUS_FILE: touched to tell the engine that sharding was honoured.
  std::optional<std::string> status_file;
};

// The parsed command line. Built once by parse_options, read-only afterwards.
struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  bool run_tests = true;
  bool run_benchmarks = false;
  IgnoredMode ignored = IgnoredMode::Skip;
  bool exclude_should_panic = false;
  std::optional<std::string> logfile;
  bool no_capture = false;
  ColorMode color = ColorMode::Auto;
  ReportFormat format = ReportFormat::Pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::size_t> test_threads;
  bool show_output = false;
  bool fail_fast = false;
  bool force_run_in_process = false;
  std::optional<TimeReporting> time;
  std::optional<Shard> shard;  // absent when the shard variables are unset
};

// Reads one environment variable: its value, or nothing when unset or not valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
// The process environment.
EnvLookup process_env();

// A condition that ends the process at once with its message and status 101 (bad
// environment variable values and the like). Raised on the main thread, caught by the
// harness main.
class FatalError {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

struct HelpRequested {
  std::string text;  // the complete usage text
};
struct OptionsError {
  std::string message;  // printed after "error: "
};
using ParsedCommandLine = std::variant<RunOptions, HelpRequested, OptionsError>;

// Parses `args` (args[0] is the program path). May raise FatalError for the environment
// variables whose bad values are fatal. Writes the --logfile deprecation warning to
// standard output as the last step.
ParsedCommandLine parse_options(std::span<const std::string> args, const EnvLookup& env);

// The usage text for a program path.
std::string help_text(std::string_view program);

}  // namespace harness

// Formatting pieces shared by the reporters and the log file of --logfile: numbers, times,
// the name prefix, result sections, the summary line and the log line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/utf8.h"
#include "reporters/reporter_output.h"
#include "run_tally.h"

namespace harness {

// The shortest decimal text that reads back as `value`, never with an exponent and with no
// fraction when the value is whole: 2, 1.5, 0.0125, 0.0000001.
std::string shortest_decimal(double value);

// Seconds as a double, for the JSON and JUnit times.
double to_seconds(Duration duration);

// An exec time with three decimals and "s": "0.532s".
std::string format_exec_time(Duration duration);
// The run's elapsed time with two decimals and "s": "3.27s".
std::string format_elapsed(Duration duration);

// Groups of three digits joined by ",", the units group with two decimals: 1,234,567.89.
std::string format_thousands(double value);
// "     1,234.00 ns/iter (+/- 5.00)" with " = N MB/s" when there is a throughput.
std::string bench_summary(const BenchSamples& samples);

// "test NAME ... " or "test NAME - MODE ... "; benchmark names padded to `name_width`.
std::string name_prefix(const TestDescriptor& desc, std::size_t name_width);

// "test" or "benchmark": how a listing names the kind of a test.
std::string_view type_word(const TestDescriptor& desc);
// "NAME: TYPE\n", the listing line of the text formats.
std::string listing_line(const TestDescriptor& desc);
// "\nrunning N tests[ (shuffle seed: S)]\n".
std::string run_header(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed);
// "test NAME has been running for over 60 seconds\n".
std::string running_long_line(const TestDescriptor& desc);

// The section of a final report: title, the captured output of every entry that has some,
// title again and the names in byte order.
void write_result_section(ReporterOutput& out, std::string_view title,
                          const std::vector<const KeptResult*>& entries);

// "\ntest result: ok. 1 passed; ...; finished in 3.27s\n\n" with the verdict word coloured.
void write_summary(ReporterOutput& out, const RunTally& tally, bool use_color);

// The result text of a log-file line: "ok", "failed: MESSAGE", "ignored", a bench summary...
std::string log_result_text(const TestDescriptor& desc, const TestOutcome& outcome);
// One log-file line: "RESULT NAME[ <0.532s>]\n".
std::string log_line(const TestDescriptor& desc, const TestOutcome& outcome,
                     std::optional<Duration> exec_time);

}  // namespace harness

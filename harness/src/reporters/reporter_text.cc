/*
 * Formats numbers, times, name prefixes and report sections for the text reporters, the JSON and
 * JUnit reports and the log file. Numbers take one of two paths. Times and benchmark figures use
 * snprintf with fixed decimals. Machine-read reports use to_chars digits laid out in positional
 * form. The section and summary writers only call plain and colored on a ReporterOutput, so their
 * plain text reaches the stream at its next flush or coloured write.
 */
#include "reporters/reporter_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace harness {
namespace {

// snprintf returns the full length even when it truncates. A result longer than 63 characters is
// therefore formatted again into a string one byte larger, to hold the terminator, which is then
// dropped. A negative length, an encoding error, gives empty text.
std::string printf_double(const char* format, double value) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, format, value);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, length);
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(large.data(), large.size(), format, value);
  large.resize(static_cast<std::size_t>(length));
  return large;
}

// plural(1, "test") gives "1 test" and plural(0, "test") gives "0 tests".
std::string plural(std::uint64_t count, std::string_view word) {
  std::string text = std::to_string(count) + " " + std::string(word);
  if (count != 1) text += "s";
  return text;
}

}  // namespace

// std::to_chars gives the shortest digits that read back exactly; they are laid out here
// in positional form because the readers of our JSON and XML expect no exponent.
std::string shortest_decimal(double value) {
  char buffer[64];
  // Infinity and NaN have no digits to lay out, so the spelling of to_chars is returned as it is.
  if (!std::isfinite(value)) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  }
  // Scientific form has one digit before the point, so the exponent alone fixes where the point
  // goes; 0.0125 becomes "1.25e-02".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string text;
  if (!scientific.empty() && scientific.front() == '-') {
    text = "-";
    scientific.remove_prefix(1);
  }
  // For "1.25e-02" the digits are "125" and the exponent text is "-02".
  const std::size_t exponent_mark = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, exponent_mark)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(exponent_mark + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  // from_chars accepts a leading minus but not a plus, which is why the plus was stripped.
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // Zero has no significant digit to place, so it is written as a single 0 after any sign.
  if (digits == "0") return text + "0";
  // Position of the decimal point counted in digits from the left.
  const long point = static_cast<long>(exponent) + 1;
  const long digit_count = static_cast<long>(digits.size());
  // With point -1 and digits "125": "0." plus one zero plus "125" gives "0.0125".
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (point >= digit_count) {
    text += digits;
    text.append(static_cast<std::size_t>(point - digit_count), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

double to_seconds(Duration duration) {
  const auto count = duration.count();
  // The count is taken as nanoseconds. Splitting it into whole seconds and the remainder keeps
  // each part exact as a double before they are summed.
  const auto whole = count / 1'000'000'000;
  const auto nanos = count % 1'000'000'000;
  return static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
}

std::string format_exec_time(Duration duration) {
  return printf_double("%.3f", to_seconds(duration)) + "s";
}

std::string format_elapsed(Duration duration) {
  return printf_double("%.2f", to_seconds(duration)) + "s";
}

std::string format_thousands(double value) {
  std::string text;
  bool group_written = false;
  // 1234567.891 skips the billions, writes "1," for the millions, then "234," after fmod leaves
  // 234567.891, and 567.891 is left for the units group.
  for (double power : {1e9, 1e6, 1e3}) {
    const double groups = value / power;
    if (groups >= 1 || group_written) {
      // Through printf rather than an integer cast, so no value is too large to write.
      text += printf_double(group_written ? "%03.0f," : "%.0f,", std::floor(groups));
      group_written = true;
    }
    value = std::fmod(value, power);
  }
  // The width of 6 counts the point and two decimals, so after a group the units have three
  // digits: 5 becomes "005.00", giving "1,005.00".
  text += printf_double(group_written ? "%06.2f" : "%.2f", value);
  return text;
}

std::string bench_summary(const BenchSamples& samples) {
  std::string median = format_thousands(samples.median_ns);
  std::string text;
  // The median is right-aligned in 14 columns; a longer median is written without padding.
  if (median.size() < 14) text.append(14 - median.size(), ' ');
  text += median;
  text += " ns/iter (+/- ";
  text += format_thousands(samples.deviation_ns);
  text += ")";
  // A throughput of zero means there is none, so the suffix is left out.
  if (samples.mb_per_second != 0) {
    text += " = " + std::to_string(samples.mb_per_second) + " MB/s";
  }
  return text;
}

std::string name_prefix(const TestDescriptor& desc, std::size_t name_width) {
  std::string name = desc.name;
  // Only descriptors that ask for padding are padded, and a name already at or past the width is
  // left as it is.
  if (desc.has_padded_name() && name.size() < name_width) {
    name.append(name_width - name.size(), ' ');
  }
  std::string_view mode;
  // An ignored test shows no mode even when it should panic or is a compile check; should panic
  // comes before either compile check.
  if (desc.ignore) {
    mode = {};
  } else if (desc.should_panic.expected_to_fail()) {
    mode = "should panic";
  } else if (desc.compile_check == CompileCheck::MustFailToCompile) {
    mode = "compile fail";
  } else if (desc.compile_check == CompileCheck::MustCompile) {
    mode = "compile";
  }
  if (mode.empty()) return "test " + name + " ... ";
  return "test " + name + " - " + std::string(mode) + " ... ";
}

std::string_view type_word(const TestDescriptor& desc) {
  return desc.is_benchmark() ? "benchmark" : "test";
}

std::string listing_line(const TestDescriptor& desc) {
  return desc.name + ": " + std::string(type_word(desc)) + "\n";
}

std::string run_header(std::uint64_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  // run_header(1, nullopt) gives "\nrunning 1 test\n"; with seed 7 it gives "\nrunning 1 test
  // (shuffle seed: 7)\n".
  std::string text = "\nrunning " + plural(test_count, "test");
  if (shuffle_seed) text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  text += "\n";
  return text;
}

std::string running_long_line(const TestDescriptor& desc) {
  return "test " + desc.name + " has been running for over 60 seconds\n";
}

void write_result_section(ReporterOutput& out, std::string_view title,
                          const std::vector<const KeptResult*>& entries) {
  // The heading is written twice: once above the captured outputs and once above the sorted names.
  const std::string heading = std::string("\n").append(title).append(":\n");
  out.plain(heading);

  std::vector<std::string> names;
  names.reserve(entries.size());
  std::string outputs;
  for (const KeptResult* entry : entries) {
    names.push_back(entry->desc->name);
    // A test without output still appears in the name list.
    if (entry->output.empty()) continue;
    outputs += "---- " + entry->desc->name + " stdout ----\n";
    outputs += lossy_utf8(entry->output);
    outputs += "\n";
  }
  // The blank line and the outputs appear only when some entry captured output.
  if (!outputs.empty()) {
    out.plain("\n");
    out.plain(outputs);
  }

  out.plain(heading);
  // std::string compares as unsigned bytes, so a name sorts before every longer name it
  // begins, and upper case before lower case.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) out.plain("    " + name + "\n");
}

void write_summary(ReporterOutput& out, const RunTally& tally, bool use_color) {
  out.plain("\ntest result: ");
  // The verdict word depends only on the failure count, so ignored and filtered tests never make
  // it FAILED.
  if (tally.failed == 0) {
    out.colored("ok", kGreen, use_color);
  } else {
    out.colored("FAILED", kRed, use_color);
  }
  out.plain(". " + std::to_string(tally.passed) + " passed; " + std::to_string(tally.failed) +
            " failed; " + std::to_string(tally.ignored) + " ignored; " +
            std::to_string(tally.measured) + " measured; " + std::to_string(tally.filtered_out) +
            " filtered out");
  // Without an elapsed time the line ends after "filtered out".
  if (tally.elapsed) out.plain("; finished in " + format_elapsed(*tally.elapsed));
  out.plain("\n\n");
}

std::string log_result_text(const TestDescriptor& desc, const TestOutcome& outcome) {
  switch (outcome.verdict) {
    case TestOutcome::Verdict::Passed:
      return "ok";
    case TestOutcome::Verdict::Failed:
      return "failed";
    case TestOutcome::Verdict::FailedWithMessage:
      return "failed: " + outcome.message;
    case TestOutcome::Verdict::Ignored:
      if (desc.ignore_message) return "ignored: " + *desc.ignore_message;
      return "ignored";
    case TestOutcome::Verdict::Benchmarked:
      return bench_summary(outcome.samples);
    case TestOutcome::Verdict::TimeLimitExceeded:
      return "failed (time limit exceeded)";
  }
  // Reached only for a verdict value outside the listed ones, giving empty text.
  return {};
}

std::string log_line(const TestDescriptor& desc, const TestOutcome& outcome,
                     std::optional<Duration> exec_time) {
  // The result text comes first, e.g. "failed: boom my_test <0.532s>".
  std::string line = log_result_text(desc, outcome) + " " + desc.name;
  if (exec_time) line += " <" + format_exec_time(*exec_time) + ">";
  line += "\n";
  return line;
}

}  // namespace harness

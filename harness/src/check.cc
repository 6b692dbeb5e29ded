// Checks for test code and the texts of their failure reports.
#include "harness/check.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/debug_text.h"
#include "harness/harness.h"

namespace harness {

void fail(std::string message, std::source_location where) {
  throw TestFailure(std::move(message), where);
}

namespace {

// "assertion `ASSERTION` failed[: message]" and one line per value, each label right-aligned
// so that the values start in the same column in every report.
std::string assertion_report(std::string_view assertion, std::string_view message,
                             std::string_view first_label, std::string_view first,
                             std::string_view second_label, std::string_view second) {
  std::string report = "assertion `";
  report += assertion;
  report += "` failed";
  if (!message.empty()) {
    report += ": ";
    report += message;
  }
  report += "\n";
  report += first_label;
  report += first;
  report += "\n";
  report += second_label;
  report += second;
  return report;
}

}  // namespace

std::string equality_report(std::string_view message, std::string_view left,
                            std::string_view right) {
  return assertion_report("left == right", message, "  left: ", left, " right: ", right);
}

std::string containment_report(std::string_view message, std::string_view text,
                               std::string_view needle) {
  return assertion_report("text contains needle", message, "  text: ", quoted(text),
                          "needle: ", quoted(needle));
}

void check_contains(std::string_view text, std::string_view needle, std::string_view message,
                    std::source_location where) {
  if (text.find(needle) == std::string_view::npos) {
    fail(containment_report(message, text, needle), where);
  }
}

std::string fill_placeholder(std::string_view text_template, std::string_view value) {
  const std::size_t at = text_template.find("{}");
  if (at == std::string_view::npos) return std::string(text_template);
  std::string filled(text_template.substr(0, at));
  filled += value;
  filled += text_template.substr(at + 2);
  return filled;
}

void check(bool condition, std::string_view message_template, std::string_view value,
           std::source_location where) {
  if (!condition) fail(fill_placeholder(message_template, value), where);
}

TestResult TestResult::from_status_code(int code) {
  if (code == 0) return success();
  return failure("the test returned a termination value with a non-zero status code (" +
                 std::to_string(code) + ") which indicates a failure");
}

}  // namespace harness

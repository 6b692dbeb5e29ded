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

std::string equality_report(std::string_view message, std::string_view left,
                            std::string_view right) {
  std::string report = "assertion `left == right` failed";
  if (!message.empty()) {
    report += ": ";
    report += message;
  }
  report += "\n  left: ";
  report += left;
  report += "\n right: ";
  report += right;
  return report;
}

std::string containment_report(std::string_view message, std::string_view text,
                               std::string_view needle) {
  std::string report = "assertion `text contains needle` failed";
  if (!message.empty()) {
    report += ": ";
    report += message;
  }
  // Labels end where the equality report's do, so values start in the same column.
  report += "\n  text: ";
  report += quoted(text);
  report += "\nneedle: ";
  report += quoted(needle);
  return report;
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

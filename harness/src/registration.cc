// Test registration: descriptors from one statement each, the process's registry, and its
// ordering before the harness main takes it.
#include "harness/registration.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "harness_main.h"
#include "platform/platform.h"

namespace harness {
namespace {

// A function-local static, so that registrations in other files' static initialisers find it
// constructed whatever order the linker gave those files.
std::vector<TestDescriptor>& process_registry() {
  static std::vector<TestDescriptor> registry;
  return registry;
}

std::string place_of(const TestDescriptor& test) {
  // A descriptor without a path prints as "an unknown place"; otherwise it prints as
  // "path:line:col".
  if (test.source_path.empty()) return "an unknown place";
  return test.source_path + ":" + std::to_string(test.start_line) + ":" +
         std::to_string(test.start_col);
}

bool by_name(const TestDescriptor& a, const TestDescriptor& b) {
  return a.name < b.name;
}

// Tests of one name keep the order they were given in, so that a duplicate's places read in
// that order. Not std::stable_sort: inside libstdc++ 12 it calls get_temporary_buffer, which
// Clang 19 flags as deprecated.
std::vector<TestDescriptor> sorted_by_name(std::vector<TestDescriptor> tests) {
  // Sorts indices rather than descriptors, with the index as tie-breaker, so equal names keep
  // their input order. Names b, a, b at 0, 1, 2 give the order 1, 0, 2.
  std::vector<std::size_t> order(tests.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(tests[a].name, a) < std::tie(tests[b].name, b);
  });
  std::vector<TestDescriptor> sorted;
  sorted.reserve(tests.size());
  // Moves each descriptor out of `tests`, which is a by-value parameter that nothing reads
  // afterwards.
  for (const std::size_t index : order) sorted.push_back(std::move(tests[index]));
  return sorted;
}

}  // namespace

Ignored ignored() {
  return Ignored{};
}

Ignored ignored(std::string reason) {
  return Ignored{std::move(reason)};
}

ShouldPanic should_panic() {
  return ShouldPanic::yes();
}

ShouldPanic should_panic(std::string expected_text) {
  return ShouldPanic::with_expected(std::move(expected_text));
}

namespace detail {

void apply_mark(TestDescriptor& test, Ignored mark) {
  test.ignore = true;
  test.ignore_message = std::move(mark.reason);
}

void apply_mark(TestDescriptor& test, ShouldPanic mark) {
  test.should_panic = std::move(mark);
}

void apply_mark(TestDescriptor& test, KindMark mark) {
  test.kind = mark.value;
}

void apply_mark(TestDescriptor& test, SourceSpan mark) {
  test.source_path = std::move(mark.path);
  test.start_line = mark.start_line;
  test.start_col = mark.start_col;
  test.end_line = mark.end_line;
  test.end_col = mark.end_col;
}

// The span starts at the call site and ends on the same line, the name's length further on: a name
// "adds" at column 5 gives end_col 9. A SourceSpan mark replaces all of it.
TestDescriptor describe_test(TestName name) {
  const std::source_location& where = name.where();
  TestDescriptor test;
  test.name = name.text();
  test.source_path = where.file_name();
  test.start_line = where.line();
  test.start_col = where.column();
  test.end_line = where.line();
  test.end_col = where.column() + test.name.size();
  return test;
}

}  // namespace detail

std::string DuplicateTestName::describe() const {
  std::string text = "duplicate test name '" + name + "', registered";
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Joins places with commas and " and" before the last. Three places give "registered at A, at
    // B and at C"; two give "at A and at B".
    if (i > 0) text += i + 1 == places.size() ? " and" : ",";
    text += " at " + places[i];
  }
  return text;
}

Result<std::vector<TestDescriptor>, std::vector<DuplicateTestName>> in_registry_order(
    std::vector<TestDescriptor> tests) {
  // by_name is strictly less-than, so equal neighbours still count as sorted, and input that is
  // already in order keeps the order it was given in.
  if (!std::is_sorted(tests.begin(), tests.end(), by_name))
    tests = sorted_by_name(std::move(tests));
  std::vector<DuplicateTestName> duplicates;
  // Walks runs of equal names: find_if stops at the first different name, and any run longer than
  // one becomes one duplicate carrying every place in that run.
  for (auto first = tests.begin(); first != tests.end();) {
    const auto last = std::find_if(
        first, tests.end(), [&](const TestDescriptor& test) { return test.name != first->name; });
    if (last - first > 1) {
      DuplicateTestName duplicate{first->name, {}};
      for (auto it = first; it != last; ++it) duplicate.places.push_back(place_of(*it));
      duplicates.push_back(std::move(duplicate));
    }
    first = last;
  }
  // Any duplicate makes the whole result an error, and no tests are returned with it.
  if (!duplicates.empty()) return duplicates;
  return tests;
}

Registration::Registration(TestDescriptor test) {
  process_registry().push_back(std::move(test));
}

const std::vector<TestDescriptor>& registered_tests() {
  return process_registry();
}

int run_tests(std::span<const std::string> args, std::vector<TestDescriptor> tests) {
  // On duplicates, one "error:" line per name goes to standard error, the write's result is
  // ignored, and harness_main is never reached.
  auto ordered = in_registry_order(std::move(tests));
  if (!ordered.ok()) {
    std::string report;
    for (const DuplicateTestName& duplicate : ordered.error()) {
      report += "error: " + duplicate.describe() + "\n";
    }
    (void)platform::write_stderr(report);
    return kFailureStatus;
  }
  return harness_main(args, std::move(ordered).value());
}

int run_tests(int argc, char** argv, std::vector<TestDescriptor> tests) {
  // Copies every argument, argv[0] included, into owned strings for the span overload.
  const std::vector<std::string> args(argv, argv + argc);
  return run_tests(std::span<const std::string>(args), std::move(tests));
}

int run_registered_tests(int argc, char** argv) {
  // exchange leaves the process registry empty, so later calls here or to registered_tests see no
  // tests.
  return run_tests(argc, argv, std::exchange(process_registry(), {}));
}

}  // namespace harness

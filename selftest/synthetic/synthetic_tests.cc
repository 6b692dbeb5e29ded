// synthetic_tests: a registry made to walk every path of test execution. Each entry's source
// place is where it is registered, so the reports' places point into this file.
//
// `terminate_with_output` and the `crash_` tests end the whole process on purpose; they are
// ignored so that only a run that names them (--ignored) reaches them.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/capture.h"
#include "harness/check.h"
#include "harness/harness.h"

namespace {

using harness::Bencher;
using harness::ShouldPanic;
using harness::TestDescriptor;
using harness::TestResult;

struct Marks {
  bool ignore = false;
  std::optional<std::string> ignore_message;
  ShouldPanic should_panic;
};

TestDescriptor describe(std::string name, harness::TestBody body, Marks marks,
                        std::source_location where) {
  TestDescriptor desc;
  desc.end_col = where.column() + name.size();
  desc.name = std::move(name);
  desc.ignore = marks.ignore;
  desc.ignore_message = std::move(marks.ignore_message);
  desc.source_path = where.file_name();
  desc.start_line = where.line();
  desc.start_col = where.column();
  desc.end_line = where.line();
  desc.should_panic = std::move(marks.should_panic);
  desc.kind = harness::TestKind::Integration;
  desc.body = std::move(body);
  return desc;
}

TestDescriptor test(std::string name, harness::TestFunction body, Marks marks = {},
                    std::source_location where = std::source_location::current()) {
  return describe(std::move(name), std::move(body), std::move(marks), where);
}

TestDescriptor bench(std::string name, harness::BenchFunction body,
                     std::source_location where = std::source_location::current()) {
  return describe(std::move(name), std::move(body), {}, where);
}

Marks ignored(std::optional<std::string> message = std::nullopt) {
  Marks marks;
  marks.ignore = true;
  marks.ignore_message = std::move(message);
  return marks;
}

Marks should_panic(ShouldPanic expectation) {
  Marks marks;
  marks.should_panic = std::move(expectation);
  return marks;
}

TestResult pass() {
  return TestResult::success();
}

// Each frame keeps a buffer alive across the call, so the recursion cannot become a loop.
std::size_t recurse_deeply(std::size_t depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == std::numeric_limits<std::size_t>::max()) return 0;
  return recurse_deeply(depth + 1) + static_cast<std::size_t>(frame[0]);
}

std::vector<TestDescriptor> synthetic_registry() {
  using namespace std::chrono_literals;
  std::vector<TestDescriptor> registry;
  registry.push_back(bench("bench_sum_bytes", [](Bencher& b) {
    b.set_bytes(1024);
    b.iter([] {
      volatile unsigned sum = 0;
      for (unsigned i = 0; i < 1024; ++i) sum = sum + i;
    });
  }));
  registry.push_back(test(
      "crash_abort",
      []() -> TestResult {
        std::cout << "captured before the abort\n";
        std::abort();
      },
      ignored("ends the process")));
  registry.push_back(test(
      "crash_in_spawned_thread",
      [] {
        std::cout << "captured on the test's thread\n";
        harness::spawn_thread([] {
          std::cout << "captured on its spawned thread\n";
          std::raise(SIGFPE);
        }).join();
        return pass();
      },
      ignored("ends the process")));
  registry.push_back(test(
      "crash_null_write",
      []() -> TestResult {
        std::cout << "captured before the fault\n";
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        return pass();
      },
      ignored("ends the process")));
  registry.push_back(test(
      "crash_stack_overflow",
      []() -> TestResult {
        std::cout << "captured before the overflow\n";
        return TestResult::failure(std::to_string(recurse_deeply(0)));
      },
      ignored("ends the process")));
  registry.push_back(test("detached_thread_outlives_test", [] {
    harness::spawn_thread([] {
      std::this_thread::sleep_for(300ms);
      std::cout << "late line from a thread that outlived its test\n";
    }).detach();
    return pass();
  }));
  registry.push_back(test("fail_check_eq", [] {
    harness::check_eq(1 + 1, 3, "sums differ");
    return pass();
  }));
  registry.push_back(test("fail_foreign_value", []() -> TestResult { throw 42; }));
  registry.push_back(
      test("fail_returned_text", [] { return TestResult::failure("returned failure text"); }));
  registry.push_back(test("fail_std_exception", []() -> TestResult {
    std::cout << "before the exception\n";
    throw std::runtime_error("runtime trouble");
  }));
  registry.push_back(test("ignored_plain", pass, ignored()));
  registry.push_back(test("ignored_with_message", pass, ignored("needs a network")));
  registry.push_back(test("output_invalid_utf8", []() -> TestResult {
    std::cout << "bad bytes: \xff\xfe end\n";
    harness::fail("invalid output shown");
  }));
  registry.push_back(test("output_megabytes", [] {
    const std::string line(1023, 'x');
    for (int i = 0; i < 4096; ++i) std::cout << line << '\n';
    return pass();
  }));
  registry.push_back(test("pass_plain", pass));
  registry.push_back(test("print_cout_and_cerr", [] {
    std::cout << "to cout " << 1 << '\n';
    std::cerr << "to cerr\n";
    harness::print("via print\n");
    harness::eprint("via eprint\n");
    return pass();
  }));
  registry.push_back(test("print_from_spawned_thread", [] {
    std::thread child = harness::spawn_thread([] { std::cout << "from spawned thread\n"; });
    child.join();
    return pass();
  }));
  registry.push_back(test(
      "should_panic_expected_found",
      []() -> TestResult { harness::fail("the expected text is here"); },
      should_panic(ShouldPanic::with_expected("expected text"))));
  registry.push_back(test(
      "should_panic_expected_missing", []() -> TestResult { harness::fail("haystack only"); },
      should_panic(ShouldPanic::with_expected("needle"))));
  registry.push_back(test("should_panic_no_failure", pass, should_panic(ShouldPanic::yes())));
  registry.push_back(test(
      "should_panic_non_string_value", []() -> TestResult { throw 7; },
      should_panic(ShouldPanic::with_expected("needle"))));
  registry.push_back(test(
      "should_panic_plain", []() -> TestResult { harness::fail("any failure"); },
      should_panic(ShouldPanic::yes())));
  registry.push_back(test("slow_pass", [] {
    std::this_thread::sleep_for(1200ms);
    return pass();
  }));
  registry.push_back(test(
      "terminate_with_output",
      []() -> TestResult {
        std::cout << "captured before the end\n";
        std::terminate();
      },
      ignored("ends the process")));
  return registry;
}

}  // namespace

int main(int argc, char** argv) {
  return harness::harness_main(argc, argv, synthetic_registry());
}

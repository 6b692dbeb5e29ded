// synthetic_tests: a registry made to walk every path of test execution, written with the
// harness's registration functions. Each entry's source place is where it is registered, so
// the reports' places point into this file.
//
// What the entries walk, by name:
// - bench_ignored: an ignored benchmark, reported with its reason and never measured.
// - bench_sum_bytes: a benchmark with a throughput; without --bench, one unmeasured pass.
// - crash_*, terminate_with_output: the process ends by a signal, an abort or std::terminate;
//   ignored, so that only a run that names them with --ignored reaches them.
// - detached_thread_outlives_test: a thread that prints after its test ended reaches nothing.
// - fail_*: a failed check, a thrown value that is not text, a returned failure text and a
//   standard exception; the last three have no check's place and report the registration's.
// - ignored_*: an ignored test without and with a reason.
// - output_*: output that is not UTF-8, and megabytes of output kept whole.
// - pass_plain, print_*: a pass, and capture of every way a test prints, spawned threads too.
// - should_panic_*: every outcome of a test expected to fail.
// - slow_pass: a pass over the integration kind's critical time limit.
//
// The harness orders the registry by name, so the entries need no order of their own. They
// come in two groups: first those whose places no report shows, then those whose places the
// expected reports (selftest/e2e/expected) hold, down to the line and column; the second
// group stays where it is.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/capture.h"
#include "harness/check.h"
#include "harness/harness.h"
#include "harness/registration.h"

namespace {

using harness::bench;
using harness::Bencher;
using harness::ignored;
using harness::should_panic;
using harness::test;
using harness::TestDescriptor;
using harness::TestResult;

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

  // ---- Entries whose places no expected report holds --------------------------------------
  // Their lines are free, as long as the second group keeps its own.

  // Ignored as any test is: with --bench too it is reported as ignored, with its reason, and
  // counted under "ignored", never run and measured.
  registry.push_back(
      bench("bench_ignored", ignored("measured by hand"), [](Bencher& b) { b.iter([] {}); }));

  // Measured only with --bench; a run of tests makes one unmeasured pass.
  registry.push_back(bench("bench_sum_bytes", [](Bencher& b) {
    b.set_bytes(1024);
    b.iter([] {
      volatile unsigned sum = 0;
      for (unsigned i = 0; i < 1024; ++i) sum = sum + i;
    });
  }));

  // Each ends the whole process, so a run reaches it only when asked for it by name.
  registry.push_back(test("crash_abort", ignored("ends the process"), []() -> TestResult {
    std::cout << "captured before the abort\n";
    std::abort();
  }));
  registry.push_back(test(
      "crash_in_spawned_thread",
      [] {
        std::cout << "captured on the test's thread\n";
        harness::spawn_thread([] {
          std::cout << "captured on its spawned thread\n";
          std::raise(SIGFPE);
        }).join();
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
  registry.push_back(test("terminate_with_output", ignored("ends the process"), []() -> TestResult {
    std::cout << "captured before the end\n";
    std::terminate();
  }));

  // The thread prints after its test has ended, when no test's output takes it.
  registry.push_back(test("detached_thread_outlives_test", [] {
    harness::spawn_thread([] {
      std::this_thread::sleep_for(300ms);
      std::cout << "late line from a thread that outlived its test\n";
    }).detach();
  }));
  registry.push_back(test(
      "should_panic_plain", []() -> TestResult { harness::fail("any failure"); }, should_panic()));
  // Over the critical time limit of its kind (integration, as every entry here).
  registry.push_back(test("slow_pass", [] {
    std::this_thread::sleep_for(1200ms);
    return pass();
  }));

  // ---- Entries at the places of the expected reports --------------------------------------
  // From here to should_panic_non_string_value, each line keeps its number: the reports show
  // the places of these registrations and of the failing checks in their bodies. A line added
  // or removed above moves them all: make up for it above, or review the new expected reports.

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
      should_panic("expected text")));
  registry.push_back(test(
      "should_panic_expected_missing", []() -> TestResult { harness::fail("haystack only"); },
      should_panic("needle")));
  registry.push_back(test("should_panic_no_failure", pass, should_panic()));
  registry.push_back(test(
      "should_panic_non_string_value", []() -> TestResult { throw 7; }, should_panic("needle")));
  return registry;
}

}  // namespace

int main(int argc, char** argv) {
  return harness::run_tests(argc, argv, synthetic_registry());
}

// The harness over many trivial tests: SYNTHETIC_TEST_COUNT of them (default 1000), so the
// per-test cost of listing and running can be measured without any test doing real work.
// With MANY_TESTS_PEAK_RSS set, the process's peak resident set ("VmHWM: ... kB") is written
// to standard error at the end, measured from inside so that no parent's memory counts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/registration.h"

int main(int argc, char** argv) {
  const char* count_text = std::getenv("SYNTHETIC_TEST_COUNT");
  const std::size_t count = count_text != nullptr ? std::strtoull(count_text, nullptr, 10) : 1000;
  std::vector<harness::TestDescriptor> registry;
  registry.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Zero-padded, so that the names' byte order is their numeric order.
    char name[32];
    const int length = std::snprintf(name, sizeof name, "trivial_%07zu", i);
    // Generated tests have no line of their own: each points at the start of this file.
    const harness::SourceSpan file_start{.path = "selftest/synthetic/many_tests.cc",
                                         .start_line = 1,
                                         .start_col = 1,
                                         .end_line = 1,
                                         .end_col = 1 + static_cast<std::uint64_t>(length)};
    registry.push_back(harness::test(
        name, [] {}, harness::kind(harness::TestKind::Unit), file_start));
  }
  const int status = harness::run_tests(argc, argv, std::move(registry));
  if (std::getenv("MANY_TESTS_PEAK_RSS") != nullptr) {
    std::ifstream proc_status("/proc/self/status");
    for (std::string line; std::getline(proc_status, line);) {
      if (line.starts_with("VmHWM:")) std::cerr << line << '\n';
    }
  }
  return status;
}

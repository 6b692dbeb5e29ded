// A small test executable built on the installed harness, written as a user writes one.
#include <harness/check.h>
#include <harness/registration.h>

#include <cstdlib>
#include <string>

namespace {

constexpr harness::KindMark unit = harness::kind(harness::TestKind::Unit);

// Registered in any order: the harness lists and runs them by name.
const harness::Registration strings = harness::test("strings_concatenate", unit, [] {
  const std::string joined = std::string("ab") + "c";
  harness::check_eq(joined, std::string("abc"));
  harness::check_eq(joined.size(), 3);
});

const harness::Registration arithmetic =
    harness::test("arithmetic_adds", unit, [] { harness::check_eq(2 + 2, 4); });

// Fails only when asked to, so the discovery test can see a failure reach CTest.
const harness::Registration on_request = harness::test("fails_on_request", unit, [] {
  harness::check(std::getenv("CONSUMER_FAIL") == nullptr, "asked to fail: {}", "CONSUMER_FAIL");
});

}  // namespace

int main(int argc, char** argv) {
  return harness::run_registered_tests(argc, argv);
}

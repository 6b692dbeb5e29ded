// registration_example: a test executable as a user of the harness writes it, run end to end
// by selftest/e2e/test_registration.py against expected outputs that hold the places below.
// The tests are registered out of order, some in another file (more_tests.cc): the harness
// lists and runs them in byte order of their names.
#include <harness/check.h>
#include <harness/registration.h>

#include <limits>
#include <string>
#include <vector>

namespace {

const harness::Registration counts = harness::test("checks_compare_counts_without_casts", [] {
  const std::vector<std::string> agents{"gorse", "todlando", "deployah"};
  harness::check_eq(agents.size(), 3);
});

const harness::Registration shows = harness::test("checks_show_what_they_compared", [] {
  const std::string stderr_text = "No online live agents.\nPass --all to include offline.\n";
  harness::check_contains(stderr_text, "No psyche agents.", "list-psyches hint");
});

const harness::Registration by_value = harness::test("checks_compare_integers_by_value", [] {
  const int exit_code = -1;
  harness::check_eq(exit_code, std::numeric_limits<unsigned>::max(), "exit code");
});

const harness::Registration returned = harness::test("returns_a_failure_text", [] {
  return harness::TestResult::failure("golden file list_empty.stdout is missing");
});

const harness::Registration reason =
    harness::test("ignored_with_a_reason", harness::ignored("needs a network"), [] {});

const harness::Registration plain = harness::test("ignored_plain", harness::ignored(), [] {});

const harness::Registration any_failure = harness::test(
    "should_panic_on_any_failure", harness::should_panic(), [] { harness::fail("gone wrong"); });

const harness::Registration expected_text =
    harness::test("should_panic_with_expected_text", harness::should_panic("overflow"),
                  [] { harness::fail("overflow in slot 3"); });

const harness::Registration no_failure =
    harness::test("should_panic_but_passes", harness::should_panic(), [] {});

const harness::Registration unit_kind =
    harness::test("kind_unit", harness::kind(harness::TestKind::Unit), [] {});

const harness::Registration timed = harness::bench("bench_join", [](harness::Bencher& bencher) {
  bencher.iter([] { (void)(std::string("ab") + "c"); });
});

const harness::Registration first_by_name = harness::test("a_first_by_name_registered_last", [] {});

}  // namespace

int main(int argc, char** argv) {
  return harness::run_registered_tests(argc, argv);
}

// A second source file of registration_example: its registrations join the same registry.
#include <harness/check.h>
#include <harness/registration.h>

namespace {

const harness::Registration elsewhere = harness::test("registered_in_another_file", [] {
  harness::check_contains("registered_in_another_file", "another_file");
});

}  // namespace

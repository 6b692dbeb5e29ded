// registration_duplicates: an executable that gives two tests one name, which the harness
// refuses before doing anything else.
#include <harness/registration.h>

namespace {

const harness::Registration first = harness::test("lists_agents", [] {});
const harness::Registration other = harness::test("lists_psyches", [] {});
const harness::Registration second = harness::test("lists_agents", [] {});

}  // namespace

int main(int argc, char** argv) {
  return harness::run_registered_tests(argc, argv);
}

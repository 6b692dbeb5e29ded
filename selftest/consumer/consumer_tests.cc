// A small registry built on the installed harness.
#include <harness/check.h>
#include <harness/harness.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

harness::TestDescriptor make_test(std::string name, std::function<void()> body) {
  harness::TestDescriptor desc;
  desc.name = std::move(name);
  desc.kind = harness::TestKind::Unit;
  desc.body = harness::TestFunction([body = std::move(body)] {
    body();
    return harness::TestResult::success();
  });
  return desc;
}

}  // namespace

int main(int argc, char** argv) {
  // In byte order of name, as the harness expects.
  std::vector<harness::TestDescriptor> registry;
  registry.push_back(make_test("arithmetic_adds", [] { harness::check_eq(2 + 2, 4); }));
  // Fails only when asked to, so the discovery test can see a failure reach CTest.
  registry.push_back(make_test("fails_on_request", [] {
    harness::check(std::getenv("CONSUMER_FAIL") == nullptr, "asked to fail: {}", "CONSUMER_FAIL");
  }));
  registry.push_back(make_test("strings_concatenate", [] {
    harness::check_eq(std::string("ab") + "c", std::string("abc"));
  }));
  return harness::harness_main(argc, argv, std::move(registry));
}

// Writing tests: one statement per test, its name and its body with optional marks; the
// harness orders the registry and provides a ready entry point.
//
//   #include <harness/check.h>
//   #include <harness/registration.h>
//
//   const harness::Registration adds = harness::test("arithmetic_adds", [] {
//     harness::check_eq(2 + 2, 4);
//   });
//   const harness::Registration fetch =
//       harness::test("network_fetch", harness::ignored("needs a network"), [] {
//         harness::check_contains(fetch_page(), "<title>");
//       });
//
//   int main(int argc, char** argv) { return harness::run_registered_tests(argc, argv); }
//
// Registrations may come in any order and from any number of source files of the
// executable; tests are listed and run in byte order of their names. A registration in a
// static library is linked only if something else pulls its object file in.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/harness.h"
#include "harness/result.h"

namespace harness {

// A test's name and the place of the statement that registers it. The place is taken where
// the name is passed, since a default argument after the body and the marks is not possible.
//
// The place is what the compiler records for that point: the file name as compiled (relative
// to the project root when the build maps the source prefix away) and the line and column.
// GCC records the opening parenthesis of the call that receives the name, Clang the name's
// opening quotation mark; both give the line of the registration statement when the name
// stands on the line of the call.
class TestName {
 public:
  // Implicit, so that a plain string literal names a test.
  template <std::convertible_to<std::string_view> Text>
  TestName(const Text& text,  // NOLINT(google-explicit-constructor)
           std::source_location where = std::source_location::current())
      : text_(std::string_view(text)), where_(where) {}

  const std::string& text() const { return text_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string text_;
  std::source_location where_;
};

// ---- Marks: optional arguments beside a test's body, in any order ---------------------

// The test is not run unless ignored tests are selected; the reason is shown with it.
struct Ignored {
  std::optional<std::string> reason;
};
Ignored ignored();
Ignored ignored(std::string reason);

// The test passes only by failing; with a text, only by a failure whose message contains it.
ShouldPanic should_panic();
ShouldPanic should_panic(std::string expected_text);

// The kind selects the test's time limits and its JUnit class (see TestKind). Unmarked tests
// keep the descriptor's default, integration.
struct KindMark {
  TestKind value = TestKind::Integration;
};
constexpr KindMark kind(TestKind value) {
  return KindMark{value};
}

// A source place given explicitly, for tests whose automatic place would not say where they
// are defined (generated tests, or a table of tests defined elsewhere). It replaces the
// registration's place and file name.
struct SourceSpan {
  std::string path;
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
};

// ---- Building descriptors ------------------------------------------------------------------
// What test() and bench() are made of. Public only because templates need them: not part of
// the harness's promise to its users, and free to change.
namespace detail {

void apply_mark(TestDescriptor& test, Ignored mark);
void apply_mark(TestDescriptor& test, ShouldPanic mark);
void apply_mark(TestDescriptor& test, KindMark mark);
void apply_mark(TestDescriptor& test, SourceSpan mark);

}  // namespace detail

// The marks a test or benchmark takes beside its body.
template <class Mark>
concept TestMark = requires(TestDescriptor& test, Mark mark) {
  detail::apply_mark(test, std::move(mark));
};

namespace detail {

// The descriptor of a test named `name`, placed where the name was passed, without a body yet:
// start_line and start_col are that place, end_line equals start_line and end_col is start_col
// plus the name's length in bytes.
TestDescriptor describe_test(TestName name);

}  // namespace detail

// A test body is called with no arguments and returns void (passing by returning) or a
// TestResult.
template <class Body>
concept TestBodyFunction = std::invocable<Body&> &&
    (std::is_void_v<std::invoke_result_t<Body&>> ||
     std::is_same_v<std::invoke_result_t<Body&>, TestResult>);

// A benchmark body times its routine with the Bencher it is given.
template <class Body>
concept BenchBodyFunction = std::invocable<Body&, Bencher&>;

namespace detail {

// The body as the descriptor holds it.
template <class Body>
TestFunction as_test_function(Body&& body) {
  using Function = std::decay_t<Body>;
  static_assert(TestBodyFunction<Function>,
                "a test body is a function of no arguments returning void or harness::TestResult");
  if constexpr (std::is_void_v<std::invoke_result_t<Function&>>) {
    // Returning nothing is termination status 0: success.
    return [function = Function(std::forward<Body>(body))]() mutable {
      function();
      return TestResult::success();
    };
  } else {
    return TestFunction(std::forward<Body>(body));
  }
}

template <class Part>
concept TestPart = TestMark<std::decay_t<Part>> || TestBodyFunction<std::decay_t<Part>>;
template <class Part>
concept BenchPart = TestMark<std::decay_t<Part>> || BenchBodyFunction<std::decay_t<Part>>;

template <class Part>
constexpr int test_bodies_in() {
  return TestBodyFunction<std::decay_t<Part>> ? 1 : 0;
}
template <class Part>
constexpr int bench_bodies_in() {
  return BenchBodyFunction<std::decay_t<Part>> ? 1 : 0;
}

// A mark is applied; the body is stored as `as_body` makes it.
template <class Part, class AsBody>
void add_part(TestDescriptor& test, Part&& part, AsBody as_body) {
  if constexpr (TestMark<std::decay_t<Part>>) {
    apply_mark(test, std::decay_t<Part>(std::forward<Part>(part)));
  } else {
    test.body = as_body(std::forward<Part>(part));
  }
}

}  // namespace detail

// A test: its name, then its body and its marks in any order. Marks usually follow the body;
// written before it, they let a long body come last.
template <class... Parts>
TestDescriptor test(TestName name, Parts&&... parts) {
  // One error for one mistake: each assertion holds when an earlier one failed, and nothing
  // is built from parts that failed them.
  constexpr bool parts_known = (detail::TestPart<Parts> && ...);
  constexpr bool one_body = (detail::test_bodies_in<Parts>() + ... + 0) == 1;
  static_assert(parts_known,
                "after its name a test takes its body (a function of no arguments returning "
                "void or harness::TestResult) and marks: harness::ignored, "
                "harness::should_panic, harness::kind or a harness::SourceSpan");
  static_assert(!parts_known || one_body, "a test takes exactly one body");
  TestDescriptor descriptor = detail::describe_test(std::move(name));
  if constexpr (parts_known && one_body) {
    const auto as_body = [](auto&& body) {
      return detail::as_test_function(std::forward<decltype(body)>(body));
    };
    (detail::add_part(descriptor, std::forward<Parts>(parts), as_body), ...);
  }
  return descriptor;
}

// A benchmark: its name, then its body, which times its routine with the Bencher it is given,
// and its marks in any order.
template <class... Parts>
TestDescriptor bench(TestName name, Parts&&... parts) {
  constexpr bool parts_known = (detail::BenchPart<Parts> && ...);
  constexpr bool one_body = (detail::bench_bodies_in<Parts>() + ... + 0) == 1;
  static_assert(parts_known,
                "after its name a benchmark takes its body (a function of a harness::Bencher&) "
                "and marks: harness::ignored, harness::should_panic, harness::kind or a "
                "harness::SourceSpan");
  static_assert(!parts_known || one_body, "a benchmark takes exactly one body");
  TestDescriptor descriptor = detail::describe_test(std::move(name));
  if constexpr (parts_known && one_body) {
    const auto as_body = [](auto&& body) {
      return BenchFunction(std::forward<decltype(body)>(body));
    };
    (detail::add_part(descriptor, std::forward<Parts>(parts), as_body), ...);
  }
  return descriptor;
}

// ---- The registration macro ----------------------------------------------------------------
// The same registration in the form other C++ test frameworks use, for those who prefer it:
// the name and marks as harness::test takes them, then the body as a function body. The test
// is placed at the macro's line.
//
//   HARNESS_TEST("arithmetic_adds") { harness::check_eq(2 + 2, 4); }
//   HARNESS_TEST("network_fetch", harness::ignored("needs a network")) {
//     harness::check_contains(fetch_page(), "<title>");
//   }
#define HARNESS_TEST(...) \
  HARNESS_DETAIL_TEST(HARNESS_DETAIL_JOIN(harness_detail_test_, __COUNTER__), __VA_ARGS__)

#define HARNESS_DETAIL_JOIN(a, b) HARNESS_DETAIL_JOIN_EXPANDED(a, b)
#define HARNESS_DETAIL_JOIN_EXPANDED(a, b) a##b
#define HARNESS_DETAIL_TEST(body, name, ...)                                      \
  static void body();                                                             \
  static const ::harness::Registration HARNESS_DETAIL_JOIN(body, _registration) = \
      ::harness::test(name, __VA_ARGS__ __VA_OPT__(, ) body);                     \
  static void body()

// ---- The registry ------------------------------------------------------------------------

// A name given to more than one test: filters and reports could not tell them apart.
struct DuplicateTestName {
  std::string name;
  // "path:line:column" of each test with the name, in the order of the registry given.
  std::vector<std::string> places;

  // "duplicate test name 'NAME', registered at PLACE and at PLACE".
  std::string describe() const;
};

// `tests` as the harness requires its registry: ordered by name in byte order, each name
// once. Fails with every name that more than one test has, in byte order.
Result<std::vector<TestDescriptor>, std::vector<DuplicateTestName>> in_registry_order(
    std::vector<TestDescriptor> tests);

// Adds a test to the process's registry when constructed; a namespace-scope Registration is
// a test of the executable.
class Registration {
 public:
  // Implicit, so that `const harness::Registration x = harness::test(...);` reads as the
  // registration it is.
  Registration(TestDescriptor test);  // NOLINT(google-explicit-constructor)
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
};

// The tests registered so far, in registration order.
const std::vector<TestDescriptor>& registered_tests();

// ---- The entry point ---------------------------------------------------------------------
// A test executable's main is one of two calls: run_registered_tests for the tests that
// Registration objects registered, run_tests for a registry the executable builds itself.

// Runs the harness over the registered tests, which it takes out of the registry, with the
// process arguments: the whole main. Returns the exit status for main: 0 or 101 (see
// run_tests).
int run_registered_tests(int argc, char** argv);

// Runs the harness over `tests`, in any order, with the process arguments (argv[0] is the
// program path): the main of an executable that builds its registry itself. Tests are listed
// and run in byte order of their names. Returns the exit status for main: 0 when every
// selected test passed (or --help / --list was shown), else 101. Names given to more than one
// test are an error of the executable: each is reported on standard error as "error: "
// followed by its description, and nothing runs (status 101).
int run_tests(int argc, char** argv, std::vector<TestDescriptor> tests);

}  // namespace harness

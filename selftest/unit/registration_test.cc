// Registering tests: the descriptor one statement makes, its marks and place, the order and
// uniqueness of the registry, and the process's registry.
#include "harness/registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "harness/harness.h"
#include "harness_main.h"

namespace {

using harness::TestDescriptor;
using harness::TestKind;
using harness::TestResult;

// These two are registered with the process when this executable starts.
constexpr std::uint64_t kLineOfB = __LINE__ + 1;
// Registered with the process registry during static initialization. kLineOfB holds the line of
// this statement.
const harness::Registration b = harness::test("registered_b", [] {});
constexpr std::uint64_t kLineOfA = __LINE__ + 1;
// A mark may sit between the name and the body.
const harness::Registration a = harness::test("registered_a", harness::ignored("x"), [] {});

// And these two by the macro, after them.
int macro_bodies_run = 0;
constexpr std::uint64_t kLineOfMacro = __LINE__ + 1;
HARNESS_TEST("registered_by_macro") {
  ++macro_bodies_run;
}
constexpr std::uint64_t kLineOfMarkedMacro = __LINE__ + 1;
// Marks go inside the macro's parentheses, and the braces that follow become the body.
HARNESS_TEST("registered_by_macro_with_marks", harness::should_panic("x"), harness::ignored()) {}

// Reads the file named by REGISTRATION_TEST_SOURCE and returns line `number`, counted from 1; 0
// gives an empty string.
std::string source_line(std::uint64_t number) {
  std::ifstream file(REGISTRATION_TEST_SOURCE, std::ios::binary);
  std::string line;
  for (std::uint64_t i = 0; i < number && std::getline(file, line); ++i) {
  }
  return line;
}

TestResult run(const TestDescriptor& test) {
  // std::get throws std::bad_variant_access if the body holds a different alternative.
  return std::get<harness::TestFunction>(test.body)();
}

std::vector<std::string> names_of(const std::vector<TestDescriptor>& tests) {
  std::vector<std::string> names;
  for (const TestDescriptor& test : tests) names.push_back(test.name);
  return names;
}

// A span on one line from column 5 to 9. In duplicate reports a place appears as
// path:line:start_col, for example "a.cc:30:5".
TestDescriptor placed(std::string name, std::string path, std::uint64_t line) {
  return harness::test(
      std::move(name), [] {},
      harness::SourceSpan{.path = std::move(path),
                          .start_line = line,
                          .start_col = 5,
                          .end_line = line,
                          .end_col = 9});
}

TEST(Registration, OneStatementMakesAPlainTestPlacedAtIt) {
  const std::uint64_t line = __LINE__ + 1;
  const TestDescriptor test = harness::test("placed_here", [] {});
  EXPECT_EQ(test.name, "placed_here");
  // The automatic place is recorded as this path relative to the tree.
  EXPECT_EQ(test.source_path, "selftest/unit/registration_test.cc");
  EXPECT_EQ(test.start_line, line);
  EXPECT_EQ(test.end_line, line);
  // The point each compiler records for the name (see TestName).
  const std::string text = source_line(line);
#if defined(__clang__)
  // clang records the opening quote of the literal; find gives a 0-based index, hence + 1.
  const std::size_t column = text.find("\"placed_here\"") + 1;
#else
  // GCC records the "(" after test: find gives the index of 't', + 4 reaches '(', and + 1 makes it
  // 1-based.
  const std::size_t column = text.find("test(") + 4 + 1;
#endif
  EXPECT_EQ(test.start_col, column) << text;
  // The span covers the name's 11 characters, from the start column onwards.
  EXPECT_EQ(test.end_col, test.start_col + std::string("placed_here").size());
  // The defaults: not ignored, no panic expected, the kind Integration and no compile check.
  EXPECT_FALSE(test.ignore);
  EXPECT_FALSE(test.ignore_message.has_value());
  EXPECT_EQ(test.should_panic.mode, harness::ShouldPanic::Mode::No);
  EXPECT_EQ(test.kind, TestKind::Integration);
  EXPECT_EQ(test.compile_check, harness::CompileCheck::None);
  EXPECT_FALSE(test.is_benchmark());
}

TEST(Registration, ANameOnTheNextLineIsPlacedAtTheCall) {
  const std::uint64_t line = __LINE__ + 1;
  const TestDescriptor test = harness::test(
      "name_on_its_own_line_of_a_call_that_formatting_broke_after_its_opening_parenthesis", [] {});
#if defined(__clang__)
  // clang places the test at the literal on the following line; column 7 is where the literal
  // begins there.
  EXPECT_EQ(test.start_line, line + 1);
  EXPECT_EQ(test.start_col, 7u);
#else
  // GCC stays on the line of the call.
  EXPECT_EQ(test.start_line, line);
  EXPECT_EQ(test.start_col, source_line(line).find("test(") + 4 + 1);
#endif
}

TEST(Registration, MarksInAnyOrder) {
  // Marks after the body may come in any order.
  const TestDescriptor test = harness::test(
      "marked", [] {}, harness::kind(TestKind::Unit), harness::should_panic("overflow"),
      harness::ignored("needs a network"));
  EXPECT_TRUE(test.ignore);
  EXPECT_EQ(test.ignore_message, "needs a network");
  EXPECT_EQ(test.should_panic.mode, harness::ShouldPanic::Mode::YesWithExpected);
  EXPECT_EQ(test.should_panic.expected, "overflow");
  EXPECT_EQ(test.kind, TestKind::Unit);
}

TEST(Registration, MarksBeforeTheBody) {
  bool ran = false;
  const TestDescriptor test = harness::test("marked_first", harness::kind(TestKind::Doctest),
                                            harness::ignored(), [&ran] { ran = true; });
  EXPECT_TRUE(test.ignore);
  EXPECT_EQ(test.kind, TestKind::Doctest);
  EXPECT_TRUE(run(test).ok());
  EXPECT_TRUE(ran);
}

TEST(Registration, TheLastOfTwoEqualMarksHolds) {
  const TestDescriptor test = harness::test(
      "twice_marked", [] {}, harness::kind(TestKind::Unit), harness::kind(TestKind::Unknown));
  EXPECT_EQ(test.kind, TestKind::Unknown);
}

TEST(Registration, MarksWithoutTheirOptionalTexts) {
  const TestDescriptor test = harness::test(
      "marked", [] {}, harness::ignored(), harness::should_panic());
  EXPECT_TRUE(test.ignore);
  EXPECT_FALSE(test.ignore_message.has_value());
  EXPECT_EQ(test.should_panic.mode, harness::ShouldPanic::Mode::Yes);
  EXPECT_EQ(test.should_panic.expected, "");
}

TEST(Registration, EveryKindCanBeMarked) {
  for (const TestKind kind :
       {TestKind::Unit, TestKind::Integration, TestKind::Doctest, TestKind::Unknown}) {
    EXPECT_EQ(harness::test(
                  "kind", [] {}, harness::kind(kind))
                  .kind,
              kind);
  }
}

TEST(Registration, AGivenSpanReplacesTheAutomaticPlace) {
  // The given span overrides the automatic one, and its path is kept exactly, backslash included.
  const TestDescriptor test = harness::test(
      "golden_list_empty", [] {},
      harness::SourceSpan{.path = "tests\\golden_live.cc",
                          .start_line = 75,
                          .start_col = 4,
                          .end_line = 75,
                          .end_col = 21});
  EXPECT_EQ(test.source_path, "tests\\golden_live.cc");
  EXPECT_EQ(test.start_line, 75u);
  EXPECT_EQ(test.start_col, 4u);
  EXPECT_EQ(test.end_line, 75u);
  EXPECT_EQ(test.end_col, 21u);
}

TEST(Registration, NamesFromEveryKindOfText) {
  const std::string owned = "from_a_string";
  const std::string_view view = "from_a_view";
  const char buffer[] = "from_a_buffer";
  EXPECT_EQ(harness::test(owned, [] {}).name, "from_a_string");
  EXPECT_EQ(harness::test(view, [] {}).name, "from_a_view");
  EXPECT_EQ(harness::test(buffer, [] {}).name, "from_a_buffer");
}

TEST(Registration, ABodyReturningNothingPassesByReturning) {
  int calls = 0;
  // The same body can be run more than once, and returning from a void body counts as a pass.
  const TestDescriptor test = harness::test("counts", [&calls] { ++calls; });
  EXPECT_TRUE(run(test).ok());
  EXPECT_TRUE(run(test).ok());
  EXPECT_EQ(calls, 2);
}

TEST(Registration, ABodyReturningAResultKeepsItsFailureText) {
  const TestDescriptor failing =
      harness::test("fails", [] { return TestResult::failure("returned failure text"); });
  const TestResult result = run(failing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure_text(), "returned failure text");
  EXPECT_TRUE(run(harness::test("passes", [] { return TestResult::success(); })).ok());
}

void plain_function() {}
TestResult result_function() {
  return TestResult::failure("from a function");
}

TEST(Registration, FunctionsAsBodies) {
  // A function name and a pointer to a function both work as bodies.
  EXPECT_TRUE(run(harness::test("plain", plain_function)).ok());
  EXPECT_TRUE(run(harness::test("plain_pointer", &plain_function)).ok());
  EXPECT_EQ(run(harness::test("result", result_function)).failure_text(), "from a function");
}

TEST(Registration, StatefulBodyKeepsItsStateAcrossCalls) {
  // count lives in the stored callable, so the first call gets 1 and fails, and the second gets 2
  // and passes.
  const TestDescriptor test = harness::test("stateful", [count = 0]() mutable {
    return ++count == 2 ? TestResult::success() : TestResult::failure("first call");
  });
  EXPECT_FALSE(run(test).ok());
  EXPECT_TRUE(run(test).ok());
}

TEST(Registration, BenchmarksTakeATimingBody) {
  // A benchmark body takes a Bencher, and marks and the automatic place work as for tests.
  const TestDescriptor test = harness::bench(
      "bench_sum", [](harness::Bencher& bencher) { bencher.set_bytes(8); },
      harness::ignored("slow"));
  EXPECT_TRUE(test.is_benchmark());
  EXPECT_EQ(test.name, "bench_sum");
  EXPECT_TRUE(test.ignore);
  EXPECT_EQ(test.source_path, "selftest/unit/registration_test.cc");
}

TEST(RegistryOrder, SortsByNameInByteOrder) {
  std::vector<TestDescriptor> tests;
  // In byte order 'Z' (0x5a) sorts before lowercase letters, a prefix sorts before its extensions,
  // and "cafe" sorts before the escaped form because 'e' (0x65) is below 0xc3.
  for (const char* name : {"b_second", "caf\xc3\xa9", "a_first", "Zebra", "a_firs", "cafe"}) {
    tests.push_back(harness::test(name, [] {}));
  }
  auto ordered = harness::in_registry_order(std::move(tests));
  ASSERT_TRUE(ordered.ok());
  EXPECT_EQ(
      names_of(ordered.value()),
      (std::vector<std::string>{"Zebra", "a_firs", "a_first", "b_second", "cafe", "caf\xc3\xa9"}));
}

TEST(RegistryOrder, AnEmptyRegistryIsInOrder) {
  // An empty input is a success with an empty result.
  auto ordered = harness::in_registry_order({});
  ASSERT_TRUE(ordered.ok());
  EXPECT_TRUE(ordered.value().empty());
}

TEST(RegistryOrder, EveryDuplicatedNameWithAllItsPlacesInTheOrderGiven) {
  std::vector<TestDescriptor> tests;
  tests.push_back(placed("twice", "a.cc", 30));
  tests.push_back(placed("thrice", "b.cc", 3));
  tests.push_back(placed("once", "a.cc", 1));
  tests.push_back(placed("twice", "a.cc", 10));
  tests.push_back(placed("thrice", "a.cc", 2));
  tests.push_back(placed("thrice", "b.cc", 1));
  auto ordered = harness::in_registry_order(std::move(tests));
  // Any duplicated name makes the whole call fail; "once" is not reported.
  ASSERT_FALSE(ordered.ok());
  const std::vector<harness::DuplicateTestName>& duplicates = ordered.error();
  // Duplicates are reported in name order, so "thrice" comes before "twice", each with its places
  // in the order given.
  ASSERT_EQ(duplicates.size(), 2u);
  EXPECT_EQ(duplicates[0].name, "thrice");
  EXPECT_EQ(duplicates[0].places, (std::vector<std::string>{"b.cc:3:5", "a.cc:2:5", "b.cc:1:5"}));
  // Places are joined as "at X, at Y and at Z"; two places give just "at X and at Y".
  EXPECT_EQ(duplicates[0].describe(),
            "duplicate test name 'thrice', registered at b.cc:3:5, at a.cc:2:5 and at b.cc:1:5");
  EXPECT_EQ(duplicates[1].name, "twice");
  EXPECT_EQ(duplicates[1].describe(),
            "duplicate test name 'twice', registered at a.cc:30:5 and at a.cc:10:5");
}

TEST(RegistryOrder, ATestWithoutAPlace) {
  // A default-constructed descriptor has no source place and is reported as being at an unknown
  // place.
  std::vector<TestDescriptor> tests(2);
  tests[0].name = "by_hand";
  tests[1] = placed("by_hand", "c.cc", 4);
  auto ordered = harness::in_registry_order(std::move(tests));
  ASSERT_FALSE(ordered.ok());
  EXPECT_EQ(ordered.error().at(0).describe(),
            "duplicate test name 'by_hand', registered at an unknown place and at c.cc:4:5");
}

TEST(ProcessRegistry, HoldsTheRegistrationsInTheirOrder) {
  const std::vector<TestDescriptor>& registered = harness::registered_tests();
  // The process registry keeps registration order, not name order: registered_b, made first, comes
  // before registered_a.
  ASSERT_EQ(names_of(registered),
            (std::vector<std::string>{"registered_b", "registered_a", "registered_by_macro",
                                      "registered_by_macro_with_marks"}));
  EXPECT_EQ(registered[0].source_path, "selftest/unit/registration_test.cc");
  // The line captured just before each definition matches the line that was recorded.
  EXPECT_EQ(registered[0].start_line, kLineOfB);
  EXPECT_EQ(registered[1].start_line, kLineOfA);
  EXPECT_EQ(registered[1].ignore_message, "x");
}

TEST(ProcessRegistry, TheMacroRegistersItsBodyAndMarksAtItsLine) {
  const std::vector<TestDescriptor>& registered = harness::registered_tests();
  ASSERT_EQ(registered.size(), 4u);
  // Entries 2 and 3 are the macro registrations, which follow the two registrations by statement.
  const TestDescriptor& plain = registered[2];
  EXPECT_EQ(plain.source_path, "selftest/unit/registration_test.cc");
  EXPECT_EQ(plain.start_line, kLineOfMacro);
  EXPECT_FALSE(plain.ignore);
  EXPECT_EQ(plain.should_panic.mode, harness::ShouldPanic::Mode::No);
  const int before = macro_bodies_run;
  // Running the registered body raises the counter by exactly one.
  EXPECT_TRUE(run(plain).ok());
  EXPECT_EQ(macro_bodies_run, before + 1);

  const TestDescriptor& marked = registered[3];
  EXPECT_EQ(marked.start_line, kLineOfMarkedMacro);
  EXPECT_TRUE(marked.ignore);
  EXPECT_EQ(marked.should_panic.mode, harness::ShouldPanic::Mode::YesWithExpected);
  EXPECT_EQ(marked.should_panic.expected, "x");
}

TEST(RunTests, DuplicateNamesAreReportedAndNothingRuns) {
  bool ran = false;
  std::vector<TestDescriptor> tests;
  tests.push_back(placed("same", "a.cc", 1));
  tests.push_back(harness::test("other", [&ran] { ran = true; }));
  tests.push_back(placed("same", "a.cc", 2));
  tests.push_back(placed("again", "a.cc", 3));
  tests.push_back(placed("again", "a.cc", 4));
  const std::vector<std::string> args = {"program"};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // With duplicate names, run_tests returns 101 without running anything.
  const int status = harness::run_tests(args, std::move(tests));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 101);
  // Nothing goes to stdout; stderr gets one "error: " line for each duplicated name, in name
  // order.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "error: duplicate test name 'again', registered at a.cc:3:5 and at a.cc:4:5\n"
            "error: duplicate test name 'same', registered at a.cc:1:5 and at a.cc:2:5\n");
  EXPECT_FALSE(ran);
}

}  // namespace

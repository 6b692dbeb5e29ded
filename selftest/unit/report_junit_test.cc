// The JUnit reporter: names, attribute escaping, character data and whole documents.
#include <gtest/gtest.h>

#include "report_fakes.h"
#include "reporters.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::CapturedOutput;
using testing::test_named;

#define FFFD "\xEF\xBF\xBD"

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kClosing = "<system-out/><system-err/></testsuite></testsuites>\n";

std::string suite_start(int failures, int tests, int skipped) {
  return "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
         std::to_string(failures) + "\" tests=\"" + std::to_string(tests) + "\" skipped=\"" +
         std::to_string(skipped) + "\" >";
}

struct NameCase {
  std::string name;
  TestKind kind;
  std::string class_name;
  std::string test_name;
};

TEST(JunitNames, DependOnTheKind) {
  const NameCase cases[] = {
      {"golden_list_empty", TestKind::Integration, "integration", "golden_list_empty"},
      {"a::b", TestKind::Unknown, "unknown", "a::b"},
      {"solo", TestKind::Unit, "crate", "solo"},
      {"mod::tests::check", TestKind::Unit, "mod::tests", "check"},
      {"src/lib.rs - item::f (line 3)", TestKind::Doctest, "src/lib.rs", "item::f (line 3)"},
      {"  a.rs  -  f  ", TestKind::Doctest, "a.rs", "f"},
      {"a.rs - f - g", TestKind::Doctest, "a.rs", "f - g"},
      {" lonely ", TestKind::Doctest, "doctest", "lonely"},
  };
  for (const NameCase& c : cases) {
    const JunitNames names = junit_names(c.name, c.kind);
    EXPECT_EQ(names.class_name, c.class_name) << c.name;
    EXPECT_EQ(names.test_name, c.test_name) << c.name;
  }
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(XmlAttribute, EscapesMarkupAndLineBreaks) {
  const TextCase cases[] = {
      {"golden_list_empty", "golden_list_empty"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"line\nnext\r\ttab", "line&#xA;next&#xD;&#x9;tab"},
      {"bell\x07 nul" + std::string(1, '\0') + "esc\x1B", "bell" FFFD " nul" FFFD "esc" FFFD},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", FFFD FFFD FFFD},
      {"caf\xC3\xA9 \x7F", "caf\xC3\xA9 \x7F"},
      {"bad\xFF", "bad" FFFD},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_attribute(c.input), c.expected) << c.input;
}

TEST(XmlCharacterData, SplitsAtLineFeedsAndMarkup) {
  const TextCase cases[] = {
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"a\n\n\nb\n", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>&#xA;<![CDATA[]]>"},
      {"\nb", "<![CDATA[]]>&#xA;<![CDATA[b]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"]]><?", "<![CDATA[]]]]><![CDATA[><]]><![CDATA[?]]>"},
      {"tab\there\r", "<![CDATA[tab\there\r]]>"},
      {"esc\x1B[0m\x01", "<![CDATA[esc" FFFD "[0m" FFFD "]]>"},
      {"x\xFFy", "<![CDATA[x" FFFD "y]]>"},
      // Output that itself holds the opening marker keeps it as text.
      {"<![CDATA[\nz", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[z]]>"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(xml_character_data(bytes_of(c.input)), c.expected) << c.input;
  }
}

struct JunitFixture {
  CapturedOutput captured;
  JunitReporter reporter{captured.terminal_output()};
  RunTallies tallies;

  void finish(const TestDescriptor& desc, const TestOutcome& outcome,
              std::optional<Duration> exec_time = std::nullopt, const Bytes& output = {}) {
    reporter.on_test_finished(desc, outcome, exec_time, output, tallies);
  }
  const std::string& text() const { return captured.text(); }
};

TEST(JunitReporter, WritesOnlyTheDeclarationWhileRunning) {
  JunitFixture f;
  TestDescriptor t = test_named("t");
  f.reporter.on_run_started(1, 5);
  f.reporter.on_test_started(t);
  f.reporter.on_test_running_long(t);
  f.finish(t, TestOutcome::failed(), std::nullopt, bytes_of("x"));
  EXPECT_EQ(f.text(), kDeclaration);
}

TEST(JunitReporter, PassingRun) {
  JunitFixture f;
  TestDescriptor a = test_named("golden_list_empty"), b = test_named("pick_spec_zero");
  f.reporter.on_run_started(2, std::nullopt);
  f.finish(a, TestOutcome::passed(), std::nullopt, bytes_of("out"));
  f.finish(b, TestOutcome::passed(), 1500ms);
  f.tallies.total = 2;
  f.tallies.passed = 2;
  EXPECT_TRUE(f.reporter.on_run_finished(f.tallies));
  EXPECT_EQ(f.text(), kDeclaration + suite_start(0, 2, 0) +
                          "<testcase classname=\"integration\" name=\"golden_list_empty\" "
                          "time=\"0\"/>"
                          "<testcase classname=\"integration\" name=\"pick_spec_zero\" "
                          "time=\"1.5\"/>" +
                          kClosing);
  EXPECT_EQ(f.captured.recording->flushes, 0);
}

TEST(JunitReporter, ShowOutputPutsPassingOutputInSystemOut) {
  JunitFixture f;
  TestDescriptor a = test_named("a"), quiet = test_named("q");
  f.finish(a, TestOutcome::passed(), std::nullopt, bytes_of("hi\n"));
  f.finish(quiet, TestOutcome::passed());
  f.tallies = testing::tallies_with(2, 2, 0);
  f.tallies.show_output = true;
  f.reporter.on_run_finished(f.tallies);
  EXPECT_EQ(f.text(), suite_start(0, 2, 0) +
                          "<testcase classname=\"integration\" name=\"a\" time=\"0\">"
                          "<system-out><![CDATA[hi]]>&#xA;<![CDATA[]]></system-out></testcase>"
                          "<testcase classname=\"integration\" name=\"q\" time=\"0\"/>" +
                          kClosing);
}

TEST(JunitReporter, FailuresIgnoredAndBenchmarks) {
  JunitFixture f;
  TestDescriptor failed = test_named("failed"), messaged = test_named("messaged"),
                 slow = test_named("slow"), quiet = test_named("quiet"), unit = test_named("m::u");
  unit.kind = TestKind::Unit;
  TestDescriptor bench = testing::bench_named("b::fast");
  bench.kind = TestKind::Unit;
  f.finish(failed, TestOutcome::failed(), 2s, bytes_of("boom\n"));
  f.finish(messaged, TestOutcome::failed_with_message("did \"not\" <panic>\nat all"), std::nullopt,
           bytes_of("note: did \"not\" <panic>\nat all"));
  f.finish(unit, TestOutcome::failed_with_message("no output"));
  f.finish(slow, TestOutcome::time_limit_exceeded(), 1200ms, bytes_of("never shown"));
  f.finish(quiet, TestOutcome::ignored());
  f.finish(bench, TestOutcome::benchmarked({10, 1, 123456.5, 0}));
  f.tallies = testing::tallies_with(7, 0, 4, 1, 1, 3);
  EXPECT_FALSE(f.reporter.on_run_finished(f.tallies));
  EXPECT_EQ(f.text(),
            suite_start(4, 7, 1) +
                "<testcase classname=\"integration\" name=\"failed\" time=\"2\">"
                "<failure type=\"assert\"/><system-out><![CDATA[boom]]>&#xA;<![CDATA[]]>"
                "</system-out></testcase>"
                "<testcase classname=\"integration\" name=\"messaged\" time=\"0\">"
                "<failure message=\"did &quot;not&quot; &lt;panic&gt;&#xA;at all\" "
                "type=\"assert\"/><system-out><![CDATA[note: did \"not\" <panic>]]>&#xA;"
                "<![CDATA[at all]]></system-out></testcase>"
                "<testcase classname=\"m\" name=\"u\" time=\"0\"><failure message=\"no output\" "
                "type=\"assert\"/><system-out><![CDATA[note: no output]]></system-out></testcase>"
                "<testcase classname=\"integration\" name=\"slow\" time=\"1.2\">"
                "<failure type=\"timeout\"/></testcase>"
                "<testcase classname=\"benchmark::b\" name=\"fast\" time=\"123456.5\" />" +
                kClosing);
  EXPECT_EQ(f.text().find('\n'), f.text().size() - 1);
}

TEST(JunitReporter, KeptResultsAreEmptiedByTheBody) {
  JunitFixture f;
  f.finish(test_named("a"), TestOutcome::passed());
  f.tallies.total = 1;
  f.reporter.on_run_finished(f.tallies);
  f.captured.recording->text.clear();
  f.reporter.on_run_finished(f.tallies);
  EXPECT_EQ(f.text(), suite_start(0, 1, 0) + kClosing);
}

TEST(JunitReporter, WriteErrorStopsTheBodyAtThatPiece) {
  JunitFixture f;
  f.finish(test_named("a"), TestOutcome::passed());
  f.captured.recording->failing_write = 2;
  EXPECT_THROW(f.reporter.on_run_finished(f.tallies), IoError);
  EXPECT_EQ(f.text(), suite_start(0, 0, 0));
}

TEST(JunitReporter, ListingOperationsWriteNothing) {
  JunitFixture f;
  f.reporter.on_listing_started();
  f.reporter.on_test_listed(test_named("a"), "test");
  f.reporter.on_listing_finished({1, 0, 0});
  EXPECT_EQ(f.text(), "");
}

}  // namespace
}  // namespace harness

// The JUnit reporter: names, attribute escaping, character data, whole documents, the note
// of a failure as every report shows it, and the document of XML_OUTPUT_FILE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "event_router.h"
#include "report_fakes.h"
#include "reporters/junit_reporter.h"
#include "reporters/make_reporter.h"
#include "reporters/pretty_reporter.h"
#include "reporters/terse_reporter.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::CapturedOutput;
using testing::finished;
using testing::kept;
using testing::test_named;

// The three bytes every expectation below uses wherever a control byte, an invalid byte or a
// disallowed sequence was replaced.
#define FFFD "\xEF\xBF\xBD"

// Written alone when the run starts, with no line break after it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Every document ends with empty system-out and system-err elements and a single line feed, the
// only one in the whole text.
const std::string kClosing = "<system-out/><system-err/></testsuite></testsuites>\n";

// The suite's opening tags. failures, tests and skipped take the tally's failed, total and ignored
// counts, as FailuresIgnoredAndBenchmarks shows.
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

// Integration and unknown kinds use the kind as the class and the whole name as the test. Unit
// names split at the last ::, with crate as the class when there is none. Doctest names split at
// the first space-hyphen-space and both sides are trimmed; with no separator the class is doctest
// and the name is trimmed.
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

// Every markup character except the apostrophe becomes an entity reference, and line feed,
// carriage return and tab become numeric references. Other control bytes, invalid bytes and the
// three-byte sequences in the fifth case are replaced, while DEL and valid multi-byte UTF-8 pass
// through.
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

// Each line feed closes the current section and becomes a character reference. A run of line feeds
// adds no empty sections between them, but a leading or trailing line feed leaves an empty section
// on that side.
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
  // The text ]]> is split after its brackets and <? between its two characters, each half going
  // into its own section. Tab and carriage return stay inside the section unchanged, unlike in
  // attributes.
  for (const TextCase& c : cases) {
    EXPECT_EQ(xml_character_data(bytes_of(c.input)), c.expected) << c.input;
  }
}

// Unlike the JSON fixture, the reporter takes no show_output flag; whether passing output appears
// is read from tally.show_output at the end.
struct JunitFixture {
  CapturedOutput captured;
  JunitReporter reporter{captured.terminal_output()};
  RunTally tally;

  void end() { reporter.on(testing::run_finished(tally)); }
  const std::string& text() const { return captured.text(); }
};

// Before the end, only RunStarted writes anything, and that is the declaration; started,
// long-running and finished events add nothing.
TEST(JunitReporter, WritesOnlyTheDeclarationWhileRunning) {
  JunitFixture f;
  TestDescriptor t = test_named("t");
  f.reporter.on(RunStarted{1, 5});
  f.reporter.on(TestStarted{&t});
  f.reporter.on(TestRunningLong{&t});
  f.reporter.on(finished(t, TestOutcome::failed(), std::nullopt, bytes_of("x")));
  EXPECT_EQ(f.text(), kDeclaration);
}

// The body is built from tally.results, so the reporter asks the router to keep every result.
TEST(JunitReporter, NeedsEveryResultKept) {
  JunitFixture f;
  EXPECT_TRUE(f.reporter.needs_every_result());
}

// A result without exec_time prints time 0, and 1500ms prints as 1.5; nothing is flushed.
TEST(JunitReporter, PassingRun) {
  JunitFixture f;
  TestDescriptor a = test_named("golden_list_empty"), b = test_named("pick_spec_zero");
  f.reporter.on(RunStarted{2, std::nullopt});
  f.tally = testing::tally_with(2, 2, 0);
  f.tally.results = {kept(a, TestOutcome::passed()), kept(b, TestOutcome::passed(), {}, 1500ms)};
  f.end();
  EXPECT_EQ(f.text(), kDeclaration + suite_start(0, 2, 0) +
                          "<testcase classname=\"integration\" name=\"golden_list_empty\" "
                          "time=\"0\"/>"
                          "<testcase classname=\"integration\" name=\"pick_spec_zero\" "
                          "time=\"1.5\"/>" +
                          kClosing);
  EXPECT_EQ(f.captured.recording->flushes, 0);
}

// There is no RunStarted here, so the document has no declaration. With tally.show_output set, a
// passing test's output goes into system-out, while a test with empty output stays a self-closing
// testcase.
TEST(JunitReporter, ShowOutputPutsPassingOutputInSystemOut) {
  JunitFixture f;
  TestDescriptor a = test_named("a"), quiet = test_named("q");
  f.tally = testing::tally_with(2, 2, 0);
  f.tally.show_output = true;
  f.tally.results = {kept(a, TestOutcome::passed(), bytes_of("hi\n")),
                     kept(quiet, TestOutcome::passed())};
  f.end();
  EXPECT_EQ(f.text(), suite_start(0, 2, 0) +
                          "<testcase classname=\"integration\" name=\"a\" time=\"0\">"
                          "<system-out><![CDATA[hi]]>&#xA;<![CDATA[]]></system-out></testcase>"
                          "<testcase classname=\"integration\" name=\"q\" time=\"0\"/>" +
                          kClosing);
}

// Plain failures get type assert, with a message attribute only when the outcome has one, escaped
// and with its line feed as a reference. A time-limit failure gets type timeout and its output is
// left out. The ignored test gets no testcase. The benchmark's name splits like a unit name under
// a benchmark prefix, its third value becomes the time, and its tag has a space before the slash.
TEST(JunitReporter, FailuresIgnoredAndBenchmarks) {
  JunitFixture f;
  TestDescriptor failed = test_named("failed"), messaged = test_named("messaged"),
                 slow = test_named("slow"), quiet = test_named("quiet"), unit = test_named("m::u");
  unit.kind = TestKind::Unit;
  TestDescriptor bench = testing::bench_named("b::fast");
  bench.kind = TestKind::Unit;
  // This gives failures 4, tests 7 and skipped 1 in the suite tag; the measured and filtered_out
  // counts do not appear.
  f.tally = testing::tally_with(7, 0, 4, 1, 1, 3);
  f.tally.results = {
      kept(failed, TestOutcome::failed(), bytes_of("boom\n"), 2s),
      kept(messaged, TestOutcome::failed_with_message("did \"not\" <panic>\nat all"),
           bytes_of("note: did \"not\" <panic>\nat all")),
      kept(unit, TestOutcome::failed_with_message("no output"), bytes_of("note: no output")),
      kept(slow, TestOutcome::time_limit_exceeded(), bytes_of("never shown"), 1200ms),
      kept(quiet, TestOutcome::ignored()),
      kept(bench, TestOutcome::benchmarked({10, 1, 123456.5, 0})),
  };
  f.end();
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
  // The document's only line feed is its last byte; every line feed in outputs and messages became
  // a character reference.
  EXPECT_EQ(f.text().find('\n'), f.text().size() - 1);
}

// Finished events do not feed the body; only tally.results at RunFinished become testcases.
TEST(JunitReporter, TheBodyListsTheTallysResultsAndNothingItSawItself) {
  JunitFixture f;
  TestDescriptor seen = test_named("seen"), in_tally = test_named("in_tally");
  f.reporter.on(finished(seen, TestOutcome::failed(), std::nullopt, bytes_of("x")));
  f.tally = testing::tally_with(1, 1, 0);
  f.tally.results = {kept(in_tally, TestOutcome::passed())};
  f.end();
  EXPECT_EQ(f.text(), suite_start(0, 1, 0) +
                          "<testcase classname=\"integration\" name=\"in_tally\" time=\"0\"/>" +
                          kClosing);
}

// failing_write 2 makes the third write call throw. The first two calls had already written the
// suite opening, so the captured text stops there and the testcase never appears. The counts are
// zero because only results were set.
TEST(JunitReporter, WriteErrorStopsTheBodyAtThatPiece) {
  JunitFixture f;
  TestDescriptor a = test_named("a");
  f.tally.results = {kept(a, TestOutcome::passed())};
  f.captured.recording->failing_write = 2;
  EXPECT_THROW(f.end(), IoError);
  EXPECT_EQ(f.text(), suite_start(0, 0, 0));
}

// Listing events produce no XML at all, not even the declaration.
TEST(JunitReporter, ListingEventsWriteNothing) {
  JunitFixture f;
  TestDescriptor a = test_named("a");
  f.reporter.on(ListingStarted{});
  f.reporter.on(TestListed{&a});
  f.reporter.on(testing::listing_finished({1, 0, 0}));
  EXPECT_EQ(f.text(), "");
}

// The note that explains a failure is added once, by the tally, to the output that every
// report then shows, even when the test's own output already ends with the same text.
TEST(TheNote, ShowsOnceInEveryReportWhateverTheOutputEndsWith) {
  // Three reporters share one router, so all of them see the same finished event and the same
  // tally at the end.
  CapturedOutput pretty_out, terse_out, junit_out;
  PrettyReporter pretty(pretty_out.plain_output(), false, 0, false, std::nullopt);
  TerseReporter terse(terse_out.plain_output(), false, 0, false);
  JunitReporter junit(junit_out.plain_output());
  EventRouter router({&pretty, &terse, &junit}, nullptr, false);

  const TestDescriptor t = test_named("t");
  router.handle(RunStarted{1, std::nullopt});
  router.handle(TestStarted{&t});
  router.handle(finished(t, TestOutcome::failed_with_message("why"), std::nullopt,
                         bytes_of("printed\nnote: why")));
  // RunFinished carries no tally here, yet every report lists the failure, so the end-of-run
  // output comes from the router's own tally.
  router.handle(RunFinished{});

  // The test's output already ends with note: why, and the tally appends the note again with no
  // separator, giving note: whynote: why in each report.
  const std::string shown = "---- t stdout ----\nprinted\nnote: whynote: why\n";
  EXPECT_NE(pretty_out.text().find(shown), std::string::npos) << pretty_out.text();
  EXPECT_NE(terse_out.text().find(shown), std::string::npos) << terse_out.text();
  // In the JUnit document the line feed splits the output into two sections.
  EXPECT_NE(junit_out.text().find("<system-out><![CDATA[printed]]>&#xA;"
                                  "<![CDATA[note: whynote: why]]></system-out>"),
            std::string::npos)
      << junit_out.text();
}

// The JSON line shows the output as it arrived, without the note, while the router's kept result
// afterwards holds the output with the note appended.
TEST(TheNote, IsAddedToTheKeptOutputAfterTheReportersSawTheEvent) {
  CapturedOutput json_out;
  ReporterSettings settings;
  settings.format = ReportFormat::Json;
  // The reporter comes from make_reporter with the Json format rather than being built directly.
  const std::unique_ptr<Reporter> json = make_reporter(settings, json_out.plain_output());
  EventRouter router({json.get()}, nullptr, false);
  const TestDescriptor t = test_named("t");
  router.handle(
      finished(t, TestOutcome::failed_with_message("why"), std::nullopt, bytes_of("printed\n")));
  EXPECT_NE(json_out.text().find("\"stdout\": \"printed\\n\", \"message\": \"why\""),
            std::string::npos)
      << json_out.text();
  ASSERT_EQ(router.tally().results.size(), 1u);
  // The note follows the existing line feed directly: printed, line feed, note: why.
  EXPECT_EQ(router.tally().results[0].output, bytes_of("printed\nnote: why"));
}

// A directory of its own under the system's temporary directory, removed afterwards.
class XmlOutputFile : public ::testing::Test {
 protected:
  // The test name plus a steady-clock count gives each test a directory whose name differs from
  // the others'.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("harness-xml-") + info->name() + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
  }
  // Removes the directory and everything the test wrote in it.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A lookup that answers only XML_OUTPUT_FILE, with the given value, and nothing for any other
  // name.
  static EnvLookup env_with(std::optional<std::string> value) {
    return [value](const std::string& name) -> std::optional<std::string> {
      return name == "XML_OUTPUT_FILE" ? value : std::nullopt;
    };
  }
  // Reads the whole file in binary mode so its bytes come back exactly as written.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
};

// Both an unset variable and an empty value mean no file reporter is made.
TEST_F(XmlOutputFile, UnsetOrEmptyMakesNoReporter) {
  EXPECT_EQ(make_xml_output_file_reporter(env_with(std::nullopt)), nullptr);
  EXPECT_EQ(make_xml_output_file_reporter(env_with("")), nullptr);
}

// The old 1000-byte file must be replaced rather than appended to or partly overwritten, since its
// contents must equal the console document exactly.
TEST_F(XmlOutputFile, ReplacesTheFileWithTheDocumentTheJunitFormatPrints) {
  const std::filesystem::path path = dir_ / "test.xml";
  {
    std::ofstream old(path, std::ios::binary);
    old << std::string(1000, 'x');
  }
  const std::unique_ptr<Reporter> file_reporter =
      make_xml_output_file_reporter(env_with(path.string()));
  ASSERT_NE(file_reporter, nullptr);
  // The file reporter also asks for every result to be kept.
  EXPECT_TRUE(file_reporter->needs_every_result());
  CapturedOutput console_out;
  JunitReporter console(console_out.plain_output());
  // The console reporter and the file reporter receive the same events, so the file must match,
  // byte for byte, what the JUnit format prints.
  EventRouter router({&console, file_reporter.get()}, nullptr, false);

  const TestDescriptor a = test_named("a"), b = test_named("b"), c = test_named("c");
  router.handle(RunStarted{3, std::nullopt});
  router.handle(finished(a, TestOutcome::passed(), std::nullopt, bytes_of("quiet")));
  // This output exercises both the ]]> split and the replacement of a control byte in the written
  // file.
  router.handle(finished(b, TestOutcome::failed(), std::nullopt, bytes_of("]]>\x01")));
  router.handle(finished(c, TestOutcome::ignored()));
  router.handle(RunFinished{});

  EXPECT_EQ(read(path), console_out.text());
  // The router's tally counts one failure, three tests and one skipped, and the passing test's
  // output does not appear in its testcase.
  EXPECT_EQ(read(path), kDeclaration + suite_start(1, 3, 1) +
                            "<testcase classname=\"integration\" name=\"a\" time=\"0\"/>"
                            "<testcase classname=\"integration\" name=\"b\" time=\"0\">"
                            "<failure type=\"assert\"/><system-out><![CDATA[]]]]><![CDATA[>" FFFD
                            "]]></system-out></testcase>" +
                            kClosing);
}

// The file is opened when the reporter is made, so a missing parent directory, or a path that
// names a directory, throws from the factory itself.
TEST_F(XmlOutputFile, AFileThatCannotBeCreatedIsAnIoError) {
  EXPECT_THROW(make_xml_output_file_reporter(env_with((dir_ / "missing" / "test.xml").string())),
               IoError);
  EXPECT_THROW(make_xml_output_file_reporter(env_with(dir_.string())), IoError);
}

}  // namespace
}  // namespace harness

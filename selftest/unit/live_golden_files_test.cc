// Reading golden files: the exit-code format and the failures of unreadable or malformed files.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "live/golden_files.h"
#include "live/project_paths.h"
#include "live_test_support.h"
#include "platform/platform.h"

namespace {

using Kind = live::ParseIntError::Kind;

// A case whose value is set must parse to that value. Otherwise it must fail with `error`, which
// defaults to Empty.
struct ExitCodeCase {
  std::string_view text;
  std::optional<std::int32_t> value;
  Kind error = Kind::Empty;
};

// The accepted texts cover signs, leading zeros, padding of white space that includes multibyte
// sequences, and both 32-bit limits. The rejections show that the overflow kind follows the sign.
// "99999999999x" gives PosOverflow, not InvalidDigit, so overflow is found while reading the
// digits, before the x.
const ExitCodeCase kExitCodeCases[] = {
    {"0\n", 0},
    {" -1 ", -1},
    {"+2", 2},
    {"101", 101},
    {"\t\r\n7\r\n\n", 7},
    {"\xC2\xA0"
     "3\xE3\x80\x80",
     3},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"-0", 0},
    {"", std::nullopt, Kind::Empty},
    {" \n\t", std::nullopt, Kind::Empty},
    {"+", std::nullopt, Kind::InvalidDigit},
    {"-", std::nullopt, Kind::InvalidDigit},
    {"1.0", std::nullopt, Kind::InvalidDigit},
    {"0x1", std::nullopt, Kind::InvalidDigit},
    {"1 2", std::nullopt, Kind::InvalidDigit},
    {"+-1", std::nullopt, Kind::InvalidDigit},
    {"one", std::nullopt, Kind::InvalidDigit},
    // U+200B is not white space, so it stays and is no digit.
    {"1\xE2\x80\x8B", std::nullopt, Kind::InvalidDigit},
    {"2147483648", std::nullopt, Kind::PosOverflow},
    {"-2147483649", std::nullopt, Kind::NegOverflow},
    {"99999999999x", std::nullopt, Kind::PosOverflow},
    {"-99999999999x", std::nullopt, Kind::NegOverflow},
};

// An ASSERT inside the loop stops the whole test at the first case that goes wrong. PrintToString
// shows the case text with its escapes visible.
TEST(ParseExitCode, TrimsUnicodeWhiteSpaceThenReadsASigned32BitDecimal) {
  for (const ExitCodeCase& c : kExitCodeCases) {
    const auto parsed = live::parse_exit_code(c.text);
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    if (c.value) {
      // gtest streams the message only when the assertion fails, so error() is called only on a
      // failed parse.
      ASSERT_TRUE(parsed.ok()) << shown << ": " << parsed.error().describe();
      EXPECT_EQ(parsed.value(), *c.value) << shown;
    } else {
      // In the same way, value() is printed only when a parse that should have failed succeeded.
      ASSERT_FALSE(parsed.ok()) << shown << " gave " << parsed.value();
      EXPECT_EQ(parsed.error().kind, c.error) << shown << ": " << parsed.error().describe();
    }
  }
}

TEST(ParseExitCode, DescribesEachErrorKind) {
  // Each kind is shown by its bare name inside a fixed wrapper. The unwrap reports further down
  // embed this same text.
  EXPECT_EQ(live::ParseIntError{Kind::Empty}.describe(), "ParseIntError { kind: Empty }");
  EXPECT_EQ(live::ParseIntError{Kind::InvalidDigit}.describe(),
            "ParseIntError { kind: InvalidDigit }");
  EXPECT_EQ(live::ParseIntError{Kind::PosOverflow}.describe(),
            "ParseIntError { kind: PosOverflow }");
  EXPECT_EQ(live::ParseIntError{Kind::NegOverflow}.describe(),
            "ParseIntError { kind: NegOverflow }");
}

// golden_dir is the project root joined with tests/golden/live.
TEST(GoldenFiles, LieUnderTheProjectRoot) {
#ifdef _WIN32
  // The relative piece keeps its forward slashes.
  EXPECT_EQ(live::golden_dir(), live::project_root() + "\\tests/golden/live");
#else
  EXPECT_EQ(live::golden_dir(), live::project_root() + "/tests/golden/live");
#endif
}

// The system's own texts on Windows: they differ between Windows versions, languages and wine.
#ifdef _WIN32
const std::string kNotFoundDisplay =
    harness::OsError(ERROR_FILE_NOT_FOUND).message() + " (os error 2)";
// Windows refuses to open a directory as a file with its access-denied error.
const std::string kIsADirectoryDisplay =
    harness::OsError(ERROR_ACCESS_DENIED).message() + " (os error 5)";
// A file in a directory that is gone: Windows tells this apart from a missing file.
const std::string kNoDirectoryDisplay =
    harness::OsError(ERROR_PATH_NOT_FOUND).message() + " (os error 3)";
#else
// On POSIX the message is followed by "(os error N)".
const std::string kNotFoundDisplay = "No such file or directory (os error 2)";
const std::string kIsADirectoryDisplay = "Is a directory (os error 21)";
// A file under a directory that is gone gives the same missing-file error as a missing file, so
// both constants are equal here.
const std::string kNoDirectoryDisplay = kNotFoundDisplay;
#endif

// The exit-code file's padding and CRLF are trimmed before parsing. The stdout file comes back as
// raw bytes, with CR, NUL and 0xFF kept.
TEST(GoldenFiles, ReadTheExitCodeAndTheRawOutputBytes) {
  live_test::ScratchDir dir;
  dir.write("case.exitcode", "  -3\r\n");
  // The length 5 keeps the embedded NUL, which the C-string constructor would treat as the end.
  dir.write("case.stdout", std::string("a\r\n\0\xFF", 5));
  EXPECT_EQ(live::golden_exit_code_in(dir.path(), "case"), -3);
  const live::Bytes expected{'a', '\r', '\n', 0, 0xFF};
  EXPECT_EQ(live::golden_stdout_in(dir.path(), "case"), expected);
}

TEST(GoldenFiles, AnEmptyStdoutFileExpectsEmptyOutput) {
  live_test::ScratchDir dir;
  // An empty file is read as an empty expectation, not as a failure.
  dir.write("empty.stdout", "");
  EXPECT_TRUE(live::golden_stdout_in(dir.path(), "empty").empty());
}

// Each message names the full path: the directory, the test name and the extension.
TEST(GoldenFiles, AMissingFileFailsWithItsFullPath) {
  live_test::ScratchDir dir;
  EXPECT_EQ(live_test::failure_of([&] { live::golden_exit_code_in(dir.path(), "gone"); }),
            "Failed to read " + dir.file("gone.exitcode") + ": " + kNotFoundDisplay);
  EXPECT_EQ(live_test::failure_of([&] { live::golden_stdout_in(dir.path(), "gone"); }),
            "Failed to read " + dir.file("gone.stdout") + ": " + kNotFoundDisplay);
}

TEST(GoldenFiles, ADirectoryInPlaceOfAFileIsUnreadable) {
  live_test::ScratchDir dir;
  // A directory takes the place of odd.stdout, so reading it fails with the is-a-directory error
  // (21 on POSIX).
  ASSERT_TRUE(harness::platform::create_dir_all(dir.file("odd.stdout")).ok());
  EXPECT_EQ(live_test::failure_of([&] { live::golden_stdout_in(dir.path(), "odd"); }),
            "Failed to read " + dir.file("odd.stdout") + ": " + kIsADirectoryDisplay);
}

// The exit-code file is read as UTF-8 text, so the 0xFF byte fails the read before any parsing.
TEST(GoldenFiles, AnExitCodeFileThatIsNotUtf8IsUnreadable) {
  live_test::ScratchDir dir;
  dir.write("latin.exitcode", "0\xFF\n");
  EXPECT_EQ(
      live_test::failure_of([&] { live::golden_exit_code_in(dir.path(), "latin"); }),
      "Failed to read " + dir.file("latin.exitcode") + ": stream did not contain valid UTF-8");
}

// Parse errors reach the test as unwrap reports that embed describe(). 4294967296 is beyond
// 2147483647, so its kind is PosOverflow, and with a minus sign NegOverflow. Each case overwrites
// the same file.
TEST(GoldenFiles, AMalformedExitCodeFailsWithTheUnwrapReportOfTheParseError) {
  live_test::ScratchDir dir;
  const struct {
    std::string_view text;
    std::string_view kind;
  } cases[] = {{"", "Empty"},
               {" \n", "Empty"},
               {"1.5\n", "InvalidDigit"},
               {"0x10", "InvalidDigit"},
               {"4294967296", "PosOverflow"},
               {"-4294967296", "NegOverflow"}};
  for (const auto& c : cases) {
    dir.write("bad.exitcode", c.text);
    EXPECT_EQ(live_test::failure_of([&] { live::golden_exit_code_in(dir.path(), "bad"); }),
              "called `Result::unwrap()` on an `Err` value: ParseIntError { kind: " +
                  std::string(c.kind) + " }");
  }
}

// ---- Re-recording ----------------------------------------------------------------------------

namespace golden_update {

using live::GoldenChecks;
using live::GoldenMode;

// Lists the file names in a directory. The tests use it to prove no staged files are left behind.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

live::Bytes bytes(std::string_view text) {
  return live::Bytes(text.begin(), text.end());
}

// A run of kiv that returned `exit_code` and printed `output`.
live::CommandResult ran(std::int32_t exit_code, std::string_view output = {}) {
  // A run with nothing printed unless `output` is given.
  live::CommandResult result;
  result.exit_code = exit_code;
  result.stdout_bytes = bytes(output);
  return result;
}

// Only the exact text "1" selects Update. Padding, leading zeros, other true-looking words, an
// empty value and an unset value all give Check.
TEST(GoldenMode, OnlyExactlyOneSelectsUpdate) {
  EXPECT_EQ(live::golden_mode_from("1"), GoldenMode::Update);
  for (const char* value : {"", "0", "2", "01", " 1", "1 ", "1\n", "true", "yes", "TRUE"}) {
    EXPECT_EQ(live::golden_mode_from(value), GoldenMode::Check) << '"' << value << '"';
  }
  EXPECT_EQ(live::golden_mode_from(std::nullopt), GoldenMode::Check);
}

// golden_mode reads GOLDEN_LIVE_UPDATE: with "1" it gives Update, with "yes" Check.
TEST(GoldenMode, ComesFromGoldenLiveUpdate) {
  {
    live_test::ScopedEnv update("GOLDEN_LIVE_UPDATE", "1");
    EXPECT_EQ(live::golden_mode(), GoldenMode::Update);
  }
  live_test::ScopedEnv other("GOLDEN_LIVE_UPDATE", "yes");
  EXPECT_EQ(live::golden_mode(), GoldenMode::Check);
}

// One update case: the golden files' bytes, what the run returned, the lines rewrite_held_back
// must report, and the files' bytes afterwards.
struct UpdateCase {
  const char* label;
  std::string_view golden_exit_code;
  std::string_view golden_stdout;
  std::int32_t exit_code;
  std::string_view output;
  std::vector<std::string> report;
  std::string_view exit_code_after;
  std::string_view stdout_after;
};

TEST(GoldenChecks, UpdateRewritesWhatDiffersAndReportsEachFile) {
  // " +0 \r\n" parses to 0 and matches, so it is left as written. A rewritten exit code is stored
  // as the number and a newline. Byte counts use "byte" for 1.
  const UpdateCase cases[] = {
      {"all agree", "0\n", "out\n", 0, "out\n", {}, "0\n", "out\n"},
      {"padding is no difference", " +0 \r\n", "out\n", 0, "out\n", {}, " +0 \r\n", "out\n"},
      {"exit code",
       "0\n",
       "out\n",
       3,
       "out\n",
       {"rewrote shown/case.exitcode: exit code 0 \u2192 3"},
       "3\n",
       "out\n"},
      {"negative exit code",
       "1",
       "",
       -1,
       "",
       {"rewrote shown/case.exitcode: exit code 1 \u2192 -1"},
       "-1\n",
       ""},
      {"standard output",
       "0\n",
       "stale\n",
       0,
       "x",
       {"rewrote shown/case.stdout: standard output 6 bytes \u2192 1 byte"},
       "0\n",
       "x"},
      {"standard output of the same size",
       "0\n",
       "ab",
       0,
       "ba",
       {"rewrote shown/case.stdout: standard output 2 bytes \u2192 2 bytes"},
       "0\n",
       "ba"},
      {"both, exit code first",
       "2\n",
       "",
       0,
       std::string_view("\r\n\0\xff", 4),
       {"rewrote shown/case.exitcode: exit code 2 \u2192 0",
        "rewrote shown/case.stdout: standard output 0 bytes \u2192 4 bytes"},
       "0\n",
       std::string_view("\r\n\0\xff", 4)},
  };
  // In Update mode the checks record each difference instead of failing. rewrite_held_back then
  // writes the files and reports one line per file, exit code first.
  for (const UpdateCase& c : cases) {
    live_test::ScratchDir dir;
    dir.write("case.exitcode", c.golden_exit_code);
    dir.write("case.stdout", c.golden_stdout);
    GoldenChecks golden(dir.path(), "shown", "case", GoldenMode::Update);
    // The exit-code check reads only exit_code, and the stdout check only the output, so each gets
    // its own run.
    golden.check_exit_code(ran(c.exit_code));
    golden.check_stdout(ran(0, c.output));
    EXPECT_EQ(golden.rewrite_held_back(), c.report) << c.label;
    EXPECT_EQ(live_test::read_text(dir.file("case.exitcode")), c.exit_code_after) << c.label;
    EXPECT_EQ(live_test::read_text(dir.file("case.stdout")), c.stdout_after) << c.label;
    // Nothing staged is left beside the golden files.
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"case.exitcode", "case.stdout"}))
        << c.label;
    // What was rewritten is not rewritten twice.
    EXPECT_TRUE(golden.rewrite_held_back().empty()) << c.label;
  }
}

// A wrong exit code is held back, yet check_stdout still reads its file. With that file missing
// the test fails at once, and rewrite_held_back is never reached, so the exit-code file keeps
// "1\n".
TEST(GoldenChecks, UpdateReadsTheOutputFileAfterAWrongExitCode) {
  live_test::ScratchDir dir;
  dir.write("case.exitcode", "1\n");
  GoldenChecks golden(dir.path(), "shown", "case", GoldenMode::Update);
  golden.check_exit_code(ran(0));
  // A name without a `.stdout` file gets none: the read fails the test as it always does.
  EXPECT_EQ(live_test::failure_of([&] { golden.check_stdout(ran(0, "out")); }),
            "Failed to read " + dir.file("case.stdout") + ": " + kNotFoundDisplay);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"case.exitcode"});
  EXPECT_EQ(live_test::read_text(dir.file("case.exitcode")), "1\n");
}

// Update mode does not cover over a missing or malformed file. Both fail just as in Check mode,
// and no file is created or changed.
TEST(GoldenChecks, UpdateLeavesUnreadableAndMalformedFilesFailing) {
  live_test::ScratchDir dir;
  GoldenChecks missing(dir.path(), "shown", "gone", GoldenMode::Update);
  EXPECT_EQ(live_test::failure_of([&] { missing.check_exit_code(ran(0)); }),
            "Failed to read " + dir.file("gone.exitcode") + ": " + kNotFoundDisplay);
  dir.write("bad.exitcode", "zero\n");
  GoldenChecks malformed(dir.path(), "shown", "bad", GoldenMode::Update);
  EXPECT_EQ(live_test::failure_of([&] { malformed.check_exit_code(ran(0)); }),
            "called `Result::unwrap()` on an `Err` value: ParseIntError { kind: InvalidDigit }");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"bad.exitcode"});
  EXPECT_EQ(live_test::read_text(dir.file("bad.exitcode")), "zero\n");
}

// In Check mode a mismatch fails inside the check itself: left is the run, right is the golden
// file, and output is shown as lists of byte values. Matching checks afterwards pass and leave
// nothing held back.
TEST(GoldenChecks, CheckFailsAtOnceAndNeverWrites) {
  live_test::ScratchDir dir;
  dir.write("case.exitcode", "0\n");
  dir.write("case.stdout", "out\n");
  GoldenChecks golden(dir.path(), "shown", "case", GoldenMode::Check);
  EXPECT_EQ(live_test::failure_of([&] { golden.check_exit_code(ran(4)); }),
            "assertion `left == right` failed: exit code mismatch for case\n"
            "  left: 4\n"
            " right: 0");
  EXPECT_EQ(live_test::failure_of([&] { golden.check_stdout(ran(0, "x")); }),
            "assertion `left == right` failed\n"
            "  left: [120]\n"
            " right: [111, 117, 116, 10]");
  golden.check_exit_code(ran(0));
  golden.check_stdout(ran(0, "out\n"));
  EXPECT_TRUE(golden.rewrite_held_back().empty());
  EXPECT_EQ(live_test::read_text(dir.file("case.exitcode")), "0\n");
  EXPECT_EQ(live_test::read_text(dir.file("case.stdout")), "out\n");
}

// The difference is recorded while the directory exists. The directory is then removed, so the
// write in rewrite_held_back fails, reporting the file's path and the missing-directory error.
TEST(GoldenChecks, AFileThatCannotBeRewrittenFailsTheTestWithItsPath) {
  live_test::ScratchDir parent;
  const std::string dir = parent.file("golden");
  ASSERT_TRUE(harness::platform::create_dir_all(dir).ok());
  const std::string file = harness::platform::join_path(dir, "case.exitcode");
  ASSERT_TRUE(harness::platform::write_file(file, "0\n").ok());
  GoldenChecks golden(dir, "shown", "case", GoldenMode::Update);
  golden.check_exit_code(ran(1));
  ASSERT_TRUE(harness::platform::remove_tree(dir).ok());
  EXPECT_EQ(live_test::failure_of([&] { golden.rewrite_held_back(); }),
            "Failed to rewrite " + file + ": " + kNoDirectoryDisplay);
}

// The exit code comes from the golden file itself, so the check agrees and nothing is rewritten. A
// name with no file fails with its path under golden_dir.
TEST(GoldenChecks, DefaultToTheGoldenDirectory) {
  // Only exercised on a file that agrees, so that nothing of the project tree is rewritten.
  GoldenChecks golden("clear_psyche_none", GoldenMode::Update);
  golden.check_exit_code(ran(live::golden_exit_code("clear_psyche_none")));
  EXPECT_TRUE(golden.rewrite_held_back().empty());
  EXPECT_EQ(live_test::failure_of([&] { GoldenChecks("no_such_name").check_exit_code(ran(0)); }),
            "Failed to read " +
                harness::platform::join_path(live::golden_dir(), "no_such_name.exitcode") + ": " +
                kNotFoundDisplay);
}

}  // namespace golden_update

}  // namespace

// Reading golden files: the exit-code format and the failures of unreadable or malformed files.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/platform.h"
#include "live/golden_files.h"
#include "live/project_paths.h"
#include "live_test_support.h"

namespace {

using Kind = live::ParseIntError::Kind;

struct ExitCodeCase {
  std::string_view text;
  std::optional<std::int32_t> value;
  Kind error = Kind::Empty;
};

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

TEST(ParseExitCode, TrimsUnicodeWhiteSpaceThenReadsASigned32BitDecimal) {
  for (const ExitCodeCase& c : kExitCodeCases) {
    const auto parsed = live::parse_exit_code(c.text);
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    if (c.value) {
      ASSERT_TRUE(parsed.ok()) << shown << ": " << parsed.error().describe();
      EXPECT_EQ(parsed.value(), *c.value) << shown;
    } else {
      ASSERT_FALSE(parsed.ok()) << shown << " gave " << parsed.value();
      EXPECT_EQ(parsed.error().kind, c.error) << shown << ": " << parsed.error().describe();
    }
  }
}

TEST(ParseExitCode, DescribesEachErrorKind) {
  EXPECT_EQ(live::ParseIntError{Kind::Empty}.describe(), "ParseIntError { kind: Empty }");
  EXPECT_EQ(live::ParseIntError{Kind::InvalidDigit}.describe(),
            "ParseIntError { kind: InvalidDigit }");
  EXPECT_EQ(live::ParseIntError{Kind::PosOverflow}.describe(),
            "ParseIntError { kind: PosOverflow }");
  EXPECT_EQ(live::ParseIntError{Kind::NegOverflow}.describe(),
            "ParseIntError { kind: NegOverflow }");
}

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
#else
const std::string kNotFoundDisplay = "No such file or directory (os error 2)";
const std::string kIsADirectoryDisplay = "Is a directory (os error 21)";
#endif

TEST(GoldenFiles, ReadTheExitCodeAndTheRawOutputBytes) {
  live_test::ScratchDir dir;
  dir.write("case.exitcode", "  -3\r\n");
  dir.write("case.stdout", std::string("a\r\n\0\xFF", 5));
  EXPECT_EQ(live::golden_exit_code_in(dir.path(), "case"), -3);
  const live::Bytes expected{'a', '\r', '\n', 0, 0xFF};
  EXPECT_EQ(live::golden_stdout_in(dir.path(), "case"), expected);
}

TEST(GoldenFiles, AnEmptyStdoutFileExpectsEmptyOutput) {
  live_test::ScratchDir dir;
  dir.write("empty.stdout", "");
  EXPECT_TRUE(live::golden_stdout_in(dir.path(), "empty").empty());
}

TEST(GoldenFiles, AMissingFileFailsWithItsFullPath) {
  live_test::ScratchDir dir;
  EXPECT_EQ(live_test::failure_of([&] { live::golden_exit_code_in(dir.path(), "gone"); }),
            "Failed to read " + dir.file("gone.exitcode") + ": " + kNotFoundDisplay);
  EXPECT_EQ(live_test::failure_of([&] { live::golden_stdout_in(dir.path(), "gone"); }),
            "Failed to read " + dir.file("gone.stdout") + ": " + kNotFoundDisplay);
}

TEST(GoldenFiles, ADirectoryInPlaceOfAFileIsUnreadable) {
  live_test::ScratchDir dir;
  ASSERT_TRUE(harness::platform::create_dir_all(dir.file("odd.stdout")).ok());
  EXPECT_EQ(live_test::failure_of([&] { live::golden_stdout_in(dir.path(), "odd"); }),
            "Failed to read " + dir.file("odd.stdout") + ": " + kIsADirectoryDisplay);
}

TEST(GoldenFiles, AnExitCodeFileThatIsNotUtf8IsUnreadable) {
  live_test::ScratchDir dir;
  dir.write("latin.exitcode", "0\xFF\n");
  EXPECT_EQ(
      live_test::failure_of([&] { live::golden_exit_code_in(dir.path(), "latin"); }),
      "Failed to read " + dir.file("latin.exitcode") + ": stream did not contain valid UTF-8");
}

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

}  // namespace

// The harness's command-line options: one table drives both the scanner and the help text.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace harness {

// One row of the option table. The scanner matches written names against these rows and the help
// printer renders them, so a row added here is both accepted and, unless it is the alias,
// advertised.
struct OptionSpec {
  // Flag takes no value. Value takes one value and may be given at most once. RepeatableValue may
  // be given any number of times, and every value is kept in order.
  enum class Kind { Flag, Value, RepeatableValue };

  char short_name;             // '\0' when the option has none
  std::string_view long_name;  // empty when the option has none
  Kind kind;
  std::string_view hint;  // shown after the names for options that take a value
  std::string_view help;  // re-wrapped by the help printer, so only words and line breaks count

  // Both value kinds take a value, so a repeatable option is written and scanned exactly like a
  // single-valued one; only the duplicate check tells them apart.
  bool takes_value() const { return kind != Kind::Flag; }
  // Repeated options are reported by their long name when they have one.
  std::string display_name() const {
    // The short name stands in only when there is no long name; for example, the -Z row is
    // reported as 'Z'.
    return long_name.empty() ? std::string(1, short_name) : std::string(long_name);
  }
};

// Indices into kParsingTable, so the interpreter names options without string look-ups.
enum OptionId : std::size_t {
  // Each enumerator must sit at the same position as its row in kParsingTable. The scanner turns
  // table positions into these ids and the interpreter indexes occurrences by them, so a row
  // inserted in the table needs its id inserted here at the same place.
  kIncludeIgnored,
  kIgnored,
  kForceRunInProcess,
  kExcludeShouldPanic,
  kTest,
  kBench,
  kList,
  kFailFast,
  kHelp,
  // Takes a value and may be given once. parse_options prints a deprecation warning on standard
  // output whenever it is used.
  kLogfile,
  // This id and kNocaptureAlias both turn capturing off; the interpreter checks either one before
  // reading RUST_TEST_NOCAPTURE.
  kNoCapture,
  kTestThreads,
  kSkip,
  kQuiet,
  kExact,
  kColor,
  kFormat,
  kShowOutput,
  // The -Z row. When -Z is given, it must carry the value unstable-options and RUSTC_BOOTSTRAP
  // must be set, or interpretation fails before any other option is read. Without it, the gated
  // flags, options and formats are rejected.
  kUnstable,
  kReportTime,
  kEnsureTime,
  kShuffle,
  kShuffleSeed,
  // Must stay the last real row, because kHelpTable ends just before it.
  kNocaptureAlias,
  // The number of rows. It sizes kParsingTable and the scanner's occurrence array; a table
  // initialised with more rows than this does not compile.
  kOptionCount
};

// Flags carry an empty hint, so their help row shows only the names.
constexpr OptionSpec flag_option(char short_name, std::string_view long_name,
                                 std::string_view help) {
  return {short_name, long_name, OptionSpec::Kind::Flag, "", help};
}
// Either name may be absent. The -Z row uses an empty long name, and find_long never matches an
// empty name.
constexpr OptionSpec value_option(char short_name, std::string_view long_name,
                                  std::string_view hint, std::string_view help) {
  return {short_name, long_name, OptionSpec::Kind::Value, hint, help};
}
// Repeatable options are given no short name.
constexpr OptionSpec repeatable_option(std::string_view long_name, std::string_view hint,
                                       std::string_view help) {
  return {'\0', long_name, OptionSpec::Kind::RepeatableValue, hint, help};
}

// The help lists every option but the last: the old spelling `nocapture` is accepted and
// never advertised.
inline constexpr std::array<OptionSpec, kOptionCount> kParsingTable{{
    flag_option('\0', "include-ignored", "Run ignored and not ignored tests"),
    flag_option('\0', "ignored", "Run only ignored tests"),
    flag_option('\0', "force-run-in-process", "Forces tests to run in-process when panic=abort"),
    flag_option('\0', "exclude-should-panic", "Excludes tests marked as should_panic"),
    flag_option('\0', "test", "Run tests and not benchmarks"),
    flag_option('\0', "bench", "Run benchmarks instead of tests"),
    flag_option('\0', "list", "List all tests and benchmarks"),
    flag_option('\0', "fail-fast", "Don't start new tests after the first failure"),
    flag_option('h', "help", "Display this message"),
    value_option('\0', "logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag_option('\0', "no-capture",
                "don't capture stdout/stderr of each task, allow printing directly"),
    value_option('\0', "test-threads", "n_threads",
                 "Number of threads used for running tests in parallel"),
    repeatable_option("skip", "FILTER",
                      "Skip tests whose names contain FILTER (this flag can be used multiple "
                      "times)"),
    flag_option('q', "quiet",
                "Display one character per test instead of one line. Alias to --format=terse"),
    flag_option('\0', "exact", "Exactly match filters rather than by substring"),
    value_option('\0', "color", "auto|always|never",
                 "Configure coloring of output:\n"
                 "            auto   = colorize if stdout is a tty and tests are run on serially "
                 "(default);\n"
                 "            always = always colorize output;\n"
                 "            never  = never colorize output;\n"),
    value_option('\0', "format", "pretty|terse|json|junit",
                 "Configure formatting of output:\n"
                 "            pretty = Print verbose output;\n"
                 "            terse  = Display one character per test;\n"
                 "            json   = Output a json document;\n"
                 "            junit  = Output a JUnit document\n"),
    flag_option('\0', "show-output", "Show captured stdout of successful tests"),
    value_option('Z', "", "unstable-options",
                 "Enable nightly-only flags:\n"
                 "            unstable-options = Allow use of experimental features"),
    flag_option('\0', "report-time",
                "Show execution time of each test.\n"
                "\n"
                "            Threshold values for colorized output can be configured via\n"
                "            `RUST_TEST_TIME_UNIT`, `RUST_TEST_TIME_INTEGRATION` and\n"
                "            `RUST_TEST_TIME_DOCTEST` environment variables.\n"
                "\n"
                "            Expected format of environment variable is "
                "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
                "            Durations must be specified in milliseconds, e.g. `500,2000` means "
                "that the warn time\n"
                "            is 0.5 seconds, and the critical time is 2 seconds.\n"
                "\n"
                "            Not available for --format=terse"),
    flag_option('\0', "ensure-time",
                "Treat excess of the test execution time limit as error.\n"
                "\n"
                "            Threshold values for this option can be configured via\n"
                "            `RUST_TEST_TIME_UNIT`, `RUST_TEST_TIME_INTEGRATION` and\n"
                "            `RUST_TEST_TIME_DOCTEST` environment variables.\n"
                "\n"
                "            Expected format of environment variable is "
                "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
                "\n"
                "            `CRITICAL_TIME` here means the limit that should not be exceeded by "
                "test.\n"),
    flag_option('\0', "shuffle", "Run tests in random order"),
    value_option('\0', "shuffle-seed", "SEED",
                 "Run tests in random order; seed the random number generator with SEED"),
    flag_option('\0', "nocapture", "Deprecated, use `--no-capture`"),
}};

// A view over the first kNocaptureAlias rows of kParsingTable, with no copy. It leaves out exactly
// the alias only as long as the alias is the last row.
inline constexpr std::span<const OptionSpec> kHelpTable{kParsingTable.data(), kNocaptureAlias};

}  // namespace harness

// The command line: every message, the scanning forms, the unstable-options gate and the
// environment variables, all through an injected environment.
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace harness {
namespace {

using Env = std::map<std::string, std::string>;

// An environment that remembers which variables were asked for, and how often.
class FakeEnv {
 public:
  // Keeps the variables by value; reads_ starts empty and grows only as lookups happen.
  explicit FakeEnv(Env values) : values_(std::move(values)) {}

  // The returned function captures this, so the FakeEnv must outlive every call made through it.
  // Each call counts the name before looking it up, so a request for an unset variable is counted
  // too.
  EnvLookup lookup() {
    return [this](const std::string& name) -> std::optional<std::string> {
      ++reads_[name];
      auto it = values_.find(name);
      if (it == values_.end()) return std::nullopt;
      return it->second;
    };
  }
  // Names never requested give 0, which is how tests show that a variable was not consulted at
  // all.
  int reads(const std::string& name) const {
    auto it = reads_.find(name);
    return it == reads_.end() ? 0 : it->second;
  }

 private:
  // The variables this environment holds; any name not in it reads as unset.
  Env values_;
  // How many times each name was requested, whether it was set or not.
  std::map<std::string, int> reads_;
};

// Standard output is captured and dropped: the --logfile warning has a test of its own.
ParsedCommandLine parse(std::vector<std::string> args, FakeEnv& env) {
  // parse_options expects the program path first, as in argv, so a placeholder is added; the help
  // test below relies on it being prog.
  args.insert(args.begin(), "prog");
  // The capture must end on every path: success ends it before returning, and the catch block ends
  // it before rethrowing a FatalError, so a later capture in the same test can start.
  testing::internal::CaptureStdout();
  try {
    ParsedCommandLine parsed = parse_options(args, env.lookup());
    (void)testing::internal::GetCapturedStdout();
    return parsed;
  } catch (...) {
    (void)testing::internal::GetCapturedStdout();
    throw;
  }
}

// A fresh environment per call, for tests that do not count reads.
ParsedCommandLine parse(std::vector<std::string> args, Env values = {}) {
  FakeEnv env(std::move(values));
  return parse(std::move(args), env);
}

// Records a test failure and returns default options instead of throwing, so one bad case does not
// stop the remaining checks of the same test.
RunOptions parse_ok(std::vector<std::string> args, Env values = {}) {
  ParsedCommandLine parsed = parse(args, std::move(values));
  if (auto* error = std::get_if<OptionsError>(&parsed)) {
    ADD_FAILURE() << "unexpected error: " << error->message;
    return {};
  }
  if (std::holds_alternative<HelpRequested>(parsed)) {
    ADD_FAILURE() << "unexpected help";
    return {};
  }
  return std::get<RunOptions>(parsed);
}

// With this variable present, -Zunstable-options opens the gate for the gated flags and formats
// below.
const Env kBootstrap{{"RUSTC_BOOTSTRAP", "1"}};
// The one -Z value that opens the gate; with the variable set, any other value is reported as
// Unrecognized option to Z.
const std::string kUnstable = "-Zunstable-options";

// Arguments, environment and the exact message expected in the returned OptionsError.
struct ErrorCase {
  std::vector<std::string> args;
  Env env;
  std::string message;
};

// Builds the message for a gated flag, option or format; for example gate("shuffle\" flag") gives:
// The "shuffle" flag is only accepted on the nightly compiler with -Z unstable-options.
std::string gate(const std::string& what) {
  return "The \"" + what + " is only accepted on the nightly compiler with -Z unstable-options";
}

// Rows such as --list --list --bogus show that an unrecognized option is reported ahead of an
// earlier repetition, and a -Z value other than unstable-options gets the nightly-compiler message
// when the bootstrap variable is unset but Unrecognized option to Z when it is set.
TEST(ParseOptions, ReportsEachErrorExactly) {
  const std::vector<ErrorCase> cases = {
      // Scanning.
      {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"-x"}, {}, "Unrecognized option: 'x'"},
      {{"-qx"}, {}, "Unrecognized option: 'x'"},
      {{"--=value"}, {}, "Unrecognized option: ''"},
      {{"---"}, {}, "Unrecognized option: '-'"},
      {{"-\xc3\xa9"}, {}, "Unrecognized option: '\xc3\xa9'"},
      {{"-\xff"}, {}, "Unrecognized option: '\xff'"},
      {{"--x"}, {}, "Unrecognized option: 'x'"},
      {{"--h=x"}, {}, "Option 'h' does not take an argument"},
      {{"-q", "--q"}, {}, "Option 'quiet' given more than once"},
      {{"-h=x"}, {}, "Unrecognized option: '='"},
      {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
      {{"--list="}, {}, "Option 'list' does not take an argument"},
      {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
      {{"-Z"}, {}, "Argument to option 'Z' missing"},
      {{"-qZ"}, {}, "Argument to option 'Z' missing"},
      {{"--exact", "--exact"}, {}, "Option 'exact' given more than once"},
      {{"-q", "-q"}, {}, "Option 'quiet' given more than once"},
      {{"-qq"}, {}, "Option 'quiet' given more than once"},
      {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
      {{"-Za", "-Z", "b"}, {}, "Option 'Z' given more than once"},
      {{"--help", "-h"}, {}, "Option 'help' given more than once"},
      {{"--color", "auto", "--color=never"}, {}, "Option 'color' given more than once"},
      {{"--list", "--list", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      // The gate.
      {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
      {{"-Zanything"}, {}, "the option `Z` is only accepted on the nightly compiler"},
      {{"-Zunstable"}, kBootstrap, "Unrecognized option to `Z`"},
      {{"-ZUnstable-options"}, {{"RUSTC_BOOTSTRAP", ""}}, "Unrecognized option to `Z`"},
      {{"--force-run-in-process"}, kBootstrap, gate("force-run-in-process\" flag")},
      {{"--exclude-should-panic"}, {}, gate("exclude-should-panic\" flag")},
      {{"--fail-fast"}, kBootstrap, gate("fail-fast\" flag")},
      {{"--report-time"}, {}, gate("report-time\" flag")},
      {{"--ensure-time"}, {}, gate("ensure-time\" flag")},
      {{"--shuffle"}, kBootstrap, gate("shuffle\" flag")},
      {{"--shuffle-seed", "x"}, {}, gate("shuffle-seed\" option")},
      {{"--format", "json"}, {}, gate("json\" format")},
      {{"--format=junit"}, kBootstrap, gate("junit\" format")},
      {{"--ensure-time", "--fail-fast", "--force-run-in-process"},
       {},
       gate("force-run-in-process\" flag")},
      {{"--shuffle", "--ensure-time"}, {}, gate("ensure-time\" flag")},
      {{"--shuffle-seed", "1", "--shuffle"}, {}, gate("shuffle\" flag")},
      // Values.
      {{kUnstable, "--shuffle-seed", "x"},
       kBootstrap,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{kUnstable, "--shuffle-seed="},
       kBootstrap,
       "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
       "string)"},
      {{kUnstable, "--shuffle-seed", "18446744073709551616"},
       kBootstrap,
       "argument for --shuffle-seed must be a number (error: number too large to fit in target "
       "type)"},
      {{kUnstable, "--shuffle-seed", "-1"},
       kBootstrap,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{kUnstable, "--shuffle-seed", "+"},
       kBootstrap,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"--include-ignored", "--ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=+0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=abc"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", ""},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
       "empty string)"},
      {{"--test-threads", " 4"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "18446744073709551616"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      // An overflow found before a bad digit is reported as the overflow.
      {{"--test-threads", "99999999999999999999x"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"--color=Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
      {{"--color", ""}, {}, "argument for --color must be auto, always, or never (was )"},
      {{"--format", "xml"},
       {},
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--format", "Pretty"},
       kBootstrap,
       "argument for --format must be pretty, terse, json or junit (was Pretty)"},
      // The interpretation order decides which of several problems is reported.
      {{"--format", "xml", "--color", "x", "--test-threads", "0", "--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--format", "xml", "--color", "x", "--test-threads", "0"},
       {},
       "argument for --test-threads must not be 0"},
      {{"--format", "xml", "--color", "x"},
       {},
       "argument for --color must be auto, always, or never (was x)"},
      {{"--ignored", "--include-ignored", "--shuffle-seed", "x"},
       {},
       gate("shuffle-seed\" option")},
      {{"--format", "json", "--fail-fast", "-Zx"},
       {},
       "the option `Z` is only accepted on the nightly compiler"},
  };
  // Each argument is wrapped in brackets, as in [--color][auto], so empty arguments and leading
  // spaces stay visible in a failure message.
  for (const ErrorCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    ParsedCommandLine parsed = parse(c.args, c.env);
    const auto* error = std::get_if<OptionsError>(&parsed);
    // A case that parsed or asked for help is reported and skipped, since it has no message to
    // compare.
    if (error == nullptr) {
      ADD_FAILURE() << joined << ": expected error " << c.message;
      continue;
    }
    EXPECT_EQ(error->message, c.message) << joined;
  }
}

// With no arguments and an empty environment, tests run, benchmarks do not, ignored tests are
// skipped and every optional setting stays unset.
TEST(ParseOptions, DefaultsWithNoArguments) {
  const RunOptions o = parse_ok({});
  EXPECT_FALSE(o.list);
  EXPECT_TRUE(o.filters.empty());
  EXPECT_FALSE(o.exact);
  EXPECT_TRUE(o.skip.empty());
  EXPECT_TRUE(o.run_tests);
  EXPECT_FALSE(o.run_benchmarks);
  EXPECT_EQ(o.ignored, IgnoredMode::Skip);
  EXPECT_FALSE(o.exclude_should_panic);
  EXPECT_FALSE(o.logfile.has_value());
  EXPECT_FALSE(o.no_capture);
  EXPECT_EQ(o.color, ColorMode::Auto);
  EXPECT_EQ(o.format, ReportFormat::Pretty);
  EXPECT_FALSE(o.shuffle);
  EXPECT_FALSE(o.shuffle_seed.has_value());
  EXPECT_FALSE(o.test_threads.has_value());
  EXPECT_FALSE(o.show_output);
  EXPECT_FALSE(o.fail_fast);
  EXPECT_FALSE(o.force_run_in_process);
  EXPECT_FALSE(o.time.has_value());
  EXPECT_FALSE(o.shard.has_value());
}

// Called directly, without the prog placeholder: an empty list has no program path to drop and
// must still parse to options.
TEST(ParseOptions, EmptyArgumentListIsAcceptedWithoutProgramPath) {
  FakeEnv env({});
  ParsedCommandLine parsed = parse_options({}, env.lookup());
  EXPECT_TRUE(std::holds_alternative<RunOptions>(parsed));
}

// -- ends option scanning, so --list, -q and a second -- after it are filters and list stays off;
// before it, - and the empty string are filters too, while --exact is still an option.
TEST(ParseOptions, FreeArgumentsBecomeFiltersInOrder) {
  const RunOptions o = parse_ok({"a", "--exact", "-", "", "b", "--", "--list", "-q", "--"});
  EXPECT_EQ(o.filters, (std::vector<std::string>{"a", "-", "", "b", "--list", "-q", "--"}));
  EXPECT_TRUE(o.exact);
  EXPECT_FALSE(o.list);
  EXPECT_EQ(o.format, ReportFormat::Pretty);
}

// Bytes that are not valid UTF-8 are kept as they are in filters, --skip values and --logfile
// values.
TEST(ParseOptions, BytesThatAreNotUtf8PassThroughAsFiltersAndValues) {
  const RunOptions o = parse_ok({"\xff\xfe", "--skip", "\x80", "--logfile=\xc3"});
  EXPECT_EQ(o.filters, std::vector<std::string>{"\xff\xfe"});
  EXPECT_EQ(o.skip, std::vector<std::string>{"\x80"});
  EXPECT_EQ(o.logfile, "\xc3");
}

// A value option takes the next argument even when it begins with dashes, so --list after
// --logfile does not turn list on; after = the rest of the argument is the value, even an empty
// rest or one with more equals signs.
TEST(ParseOptions, ValueOptionTakesTheNextArgumentWhateverItLooksLike) {
  EXPECT_EQ(parse_ok({"--logfile", "--"}).logfile, "--");
  EXPECT_EQ(parse_ok({"--logfile", "--list"}).logfile, "--list");
  EXPECT_FALSE(parse_ok({"--logfile", "--list"}).list);
  EXPECT_EQ(parse_ok({"--logfile="}).logfile, "");
  EXPECT_EQ(parse_ok({"--logfile=a=b"}).logfile, "a=b");
  EXPECT_EQ(parse_ok({"--skip", "-q"}).skip, std::vector<std::string>{"-q"});
}

// Values are kept in order with duplicates; unlike other options, --skip is never reported as
// given more than once.
TEST(ParseOptions, SkipIsRepeatable) {
  EXPECT_EQ(parse_ok({"--skip", "a", "--skip=b", "--skip", "a"}).skip,
            (std::vector<std::string>{"a", "b", "a"}));
}

// In a short cluster Z takes the rest of the argument, unstable-options, as its value, which opens
// the gate for --fail-fast; the same holds when the value follows as its own argument.
TEST(ParseOptions, ShortClusterValueTakesTheRestOfTheArgument) {
  const RunOptions o = parse_ok({"-qZunstable-options", "--fail-fast"}, kBootstrap);
  EXPECT_EQ(o.format, ReportFormat::Terse);
  EXPECT_TRUE(o.fail_fast);
  const RunOptions spaced = parse_ok({"-qZ", "unstable-options", "--fail-fast"}, kBootstrap);
  EXPECT_TRUE(spaced.fail_fast);
}

// A single letter after two dashes is looked up as the short option, so --q is quiet, --Z takes a
// value and --h asks for help.
TEST(ParseOptions, OneLetterAfterTwoDashesIsTheShortOption) {
  EXPECT_EQ(parse_ok({"--q"}).format, ReportFormat::Terse);
  EXPECT_TRUE(parse_ok({"--Z=unstable-options", "--fail-fast"}, kBootstrap).fail_fast);
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"--h"})));
}

// In these rows an explicit --format given after -q decides the format; json and junit also need
// the gate open.
TEST(ParseOptions, QuietAndFormat) {
  EXPECT_EQ(parse_ok({"-q"}).format, ReportFormat::Terse);
  EXPECT_EQ(parse_ok({"--quiet"}).format, ReportFormat::Terse);
  EXPECT_EQ(parse_ok({"-q", "--format", "pretty"}).format, ReportFormat::Pretty);
  EXPECT_EQ(parse_ok({"--format=terse"}).format, ReportFormat::Terse);
  EXPECT_EQ(parse_ok({kUnstable, "--format", "json"}, kBootstrap).format, ReportFormat::Json);
  EXPECT_EQ(parse_ok({kUnstable, "-q", "--format", "junit"}, kBootstrap).format,
            ReportFormat::Junit);
}

// Only these exact lower-case spellings are accepted; Always fails in the error table.
TEST(ParseOptions, ColorValues) {
  EXPECT_EQ(parse_ok({"--color", "auto"}).color, ColorMode::Auto);
  EXPECT_EQ(parse_ok({"--color", "always"}).color, ColorMode::Always);
  EXPECT_EQ(parse_ok({"--color=never"}).color, ColorMode::Never);
}

// --nocapture and --no-capture are accepted together without a repetition error, and a leading
// plus is accepted in the thread count.
TEST(ParseOptions, PlainFlags) {
  const RunOptions o = parse_ok({"--list", "--include-ignored", "--show-output", "--nocapture",
                                 "--no-capture", "--test-threads=+8", "--logfile", "log.txt"});
  EXPECT_TRUE(o.list);
  EXPECT_EQ(o.ignored, IgnoredMode::Include);
  EXPECT_TRUE(o.show_output);
  EXPECT_TRUE(o.no_capture);
  EXPECT_EQ(o.test_threads, 8u);
  EXPECT_EQ(o.logfile, "log.txt");
  EXPECT_EQ(parse_ok({"--ignored"}).ignored, IgnoredMode::Only);
  // The largest 64-bit value is accepted; one more overflows, as the error table shows.
  EXPECT_EQ(parse_ok({"--test-threads", "18446744073709551615"}).test_threads,
            std::size_t{18446744073709551615ULL});
}

// --bench alone turns tests off; adding --test turns them back on, and --test alone leaves
// benchmarks off.
TEST(ParseOptions, BenchAndTestDecideWhatRuns) {
  const RunOptions bench = parse_ok({"--bench"});
  EXPECT_TRUE(bench.run_benchmarks);
  EXPECT_FALSE(bench.run_tests);
  const RunOptions both = parse_ok({"--bench", "--test"});
  EXPECT_TRUE(both.run_benchmarks);
  EXPECT_TRUE(both.run_tests);
  const RunOptions test = parse_ok({"--test"});
  EXPECT_FALSE(test.run_benchmarks);
  EXPECT_TRUE(test.run_tests);
}

// An empty bootstrap value still opens the gate, so only whether the variable exists matters here;
// --shuffle alone sets no seed.
TEST(ParseOptions, GatedFlagsWithTheGateOpen) {
  const RunOptions o = parse_ok({"-Z", "unstable-options", "--force-run-in-process",
                                 "--exclude-should-panic", "--fail-fast", "--shuffle"},
                                {{"RUSTC_BOOTSTRAP", ""}});
  EXPECT_TRUE(o.force_run_in_process);
  EXPECT_TRUE(o.exclude_should_panic);
  EXPECT_TRUE(o.fail_fast);
  EXPECT_TRUE(o.shuffle);
  EXPECT_FALSE(o.shuffle_seed.has_value());
}

// The bootstrap variable is consulted only when -Z is given: a gated flag without -Z fails without
// reading it, and with -Z it is read exactly once.
TEST(ParseOptions, BootstrapVariableIsReadOnlyForZ) {
  FakeEnv without_z(kBootstrap);
  EXPECT_TRUE(std::holds_alternative<OptionsError>(parse({"--fail-fast"}, without_z)));
  EXPECT_EQ(without_z.reads("RUSTC_BOOTSTRAP"), 0);

  FakeEnv with_z(kBootstrap);
  EXPECT_TRUE(std::holds_alternative<RunOptions>(parse({kUnstable}, with_z)));
  EXPECT_EQ(with_z.reads("RUSTC_BOOTSTRAP"), 1);
}

TEST(ParseOptions, ShuffleSeedFromOptionAndVariable) {
  // A leading plus is accepted and the full unsigned 64-bit range fits.
  EXPECT_EQ(parse_ok({kUnstable, "--shuffle-seed", "+42"}, kBootstrap).shuffle_seed, 42u);
  EXPECT_EQ(parse_ok({kUnstable, "--shuffle-seed=18446744073709551615"}, kBootstrap).shuffle_seed,
            18446744073709551615ULL);
  // The option wins; the variable is then not read at all.
  FakeEnv env({{"RUSTC_BOOTSTRAP", "1"}, {"RUST_TEST_SHUFFLE_SEED", "junk"}});
  auto parsed = parse({kUnstable, "--shuffle-seed", "7"}, env);
  EXPECT_EQ(std::get<RunOptions>(parsed).shuffle_seed, 7u);
  EXPECT_EQ(env.reads("RUST_TEST_SHUFFLE_SEED"), 0);

  // The seed variable is read only with the gate open; without -Z the seed stays unset.
  Env with_seed{{"RUSTC_BOOTSTRAP", "1"}, {"RUST_TEST_SHUFFLE_SEED", "99"}};
  EXPECT_EQ(parse_ok({kUnstable}, with_seed).shuffle_seed, 99u);
  EXPECT_FALSE(parse_ok({}, with_seed).shuffle_seed.has_value());
  // A seed does not switch the shuffle flag itself; selection shuffles whenever a seed exists.
  EXPECT_FALSE(parse_ok({kUnstable}, with_seed).shuffle);
}

// Unlike command-line mistakes, which come back as an OptionsError, a bad seed variable throws
// FatalError quoting the value; an empty value counts as bad.
TEST(ParseOptions, BadShuffleSeedVariableIsFatal) {
  for (const std::string value : {"", "abc", "-3", "18446744073709551616"}) {
    try {
      (void)parse({kUnstable}, {{"RUSTC_BOOTSTRAP", "1"}, {"RUST_TEST_SHUFFLE_SEED", value}});
      ADD_FAILURE() << "no fatal error for '" << value << "'";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(), "RUST_TEST_SHUFFLE_SEED is `" + value + "`, should be a number.");
    }
  }
  // Without the gate the variable is not even looked at.
  FakeEnv env(Env{{"RUST_TEST_SHUFFLE_SEED", "abc"}});
  EXPECT_TRUE(std::holds_alternative<RunOptions>(parse({}, env)));
  EXPECT_EQ(env.reads("RUST_TEST_SHUFFLE_SEED"), 0);
}

// Any value other than exactly 0 turns shuffling on, 00 and the empty string included; the
// variable is read once with the gate open and never without it.
TEST(ParseOptions, ShuffleVariable) {
  struct Case {
    std::optional<std::string> value;
    bool gate_open;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{"1", true, true},
                                         {"", true, true},
                                         {"yes", true, true},
                                         {"0", true, false},
                                         {"00", true, true},
                                         {std::nullopt, true, false},
                                         {"1", false, false}}) {
    Env values{{"RUSTC_BOOTSTRAP", "1"}};
    if (c.value) values["RUST_TEST_SHUFFLE"] = *c.value;
    FakeEnv env(values);
    auto parsed =
        parse(c.gate_open ? std::vector<std::string>{kUnstable} : std::vector<std::string>{}, env);
    EXPECT_EQ(std::get<RunOptions>(parsed).shuffle, c.expected) << c.value.value_or("<unset>");
    EXPECT_EQ(env.reads("RUST_TEST_SHUFFLE"), c.gate_open ? 1 : 0);
  }
}

// Same rule as the shuffle variable, only 0 means off; a command-line --no-capture wins and the
// variable is then not read.
TEST(ParseOptions, NoCaptureVariable) {
  EXPECT_FALSE(parse_ok({}, {{"RUST_TEST_NOCAPTURE", "0"}}).no_capture);
  EXPECT_TRUE(parse_ok({}, {{"RUST_TEST_NOCAPTURE", "1"}}).no_capture);
  EXPECT_TRUE(parse_ok({}, {{"RUST_TEST_NOCAPTURE", ""}}).no_capture);
  EXPECT_TRUE(parse_ok({}, {{"RUST_TEST_NOCAPTURE", "no"}}).no_capture);
  FakeEnv env(Env{{"RUST_TEST_NOCAPTURE", "0"}});
  EXPECT_TRUE(std::get<RunOptions>(parse({"--no-capture"}, env)).no_capture);
  EXPECT_EQ(env.reads("RUST_TEST_NOCAPTURE"), 0);
}

using std::chrono::milliseconds;

// Time reporting stays off without --report-time or --ensure-time, and then none of the three
// limit variables is read.
TEST(ParseOptions, TimeReportingDefaultsAndVariables) {
  FakeEnv plain(kBootstrap);
  EXPECT_FALSE(std::get<RunOptions>(parse({kUnstable}, plain)).time.has_value());
  for (const char* name :
       {"RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION", "RUST_TEST_TIME_DOCTEST"}) {
    EXPECT_EQ(plain.reads(name), 0) << name;
  }

  // Defaults with no variable set: unit tests warn at 50 ms and turn critical at 100 ms,
  // integration tests and doctests at 500 and 1000 ms.
  const RunOptions report = parse_ok({kUnstable, "--report-time"}, kBootstrap);
  ASSERT_TRUE(report.time.has_value());
  EXPECT_FALSE(report.time->fail_on_excess);
  EXPECT_EQ(report.time->unit.warn, milliseconds(50));
  EXPECT_EQ(report.time->unit.critical, milliseconds(100));
  EXPECT_EQ(report.time->integration.warn, milliseconds(500));
  EXPECT_EQ(report.time->integration.critical, milliseconds(1000));
  EXPECT_EQ(report.time->doctest.warn, milliseconds(500));
  EXPECT_EQ(report.time->doctest.critical, milliseconds(1000));

  // --ensure-time also reports time but fails on excess. Each variable holds warn,critical in
  // milliseconds: equal limits are allowed, a leading plus is accepted, and 0 and the largest
  // 64-bit value map to zero and Duration::max.
  const RunOptions ensure = parse_ok({kUnstable, "--ensure-time"},
                                     {{"RUSTC_BOOTSTRAP", "1"},
                                      {"RUST_TEST_TIME_UNIT", "+7,7"},
                                      {"RUST_TEST_TIME_INTEGRATION", "10,20"},
                                      {"RUST_TEST_TIME_DOCTEST", "0,18446744073709551615"}});
  ASSERT_TRUE(ensure.time.has_value());
  EXPECT_TRUE(ensure.time->fail_on_excess);
  EXPECT_EQ(ensure.time->unit.warn, milliseconds(7));
  EXPECT_EQ(ensure.time->unit.critical, milliseconds(7));
  EXPECT_EQ(ensure.time->integration.warn, milliseconds(10));
  EXPECT_EQ(ensure.time->integration.critical, milliseconds(20));
  EXPECT_EQ(ensure.time->doctest.warn, Duration::zero());
  EXPECT_EQ(ensure.time->doctest.critical, Duration::max());
}

TEST(ParseOptions, BadTimeVariablesAreFatal) {
  struct Case {
    Env env;
    std::string message;
  };
  // Values are split at the first comma, so 1,2,3 leaves 2,3 as the second number; a leading space
  // is not stripped, and each message quotes the value as given.
  const std::vector<Case> cases = {
      {{{"RUST_TEST_TIME_UNIT", "100,50"}},
       "Test execution warn time should be less or equal to the critical time"},
      {{{"RUST_TEST_TIME_UNIT", "100"}},
       "Duration variable RUST_TEST_TIME_UNIT expected to have 2 numbers separated by comma, "
       "but got 100"},
      {{{"RUST_TEST_TIME_INTEGRATION", ""}},
       "Duration variable RUST_TEST_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but got "},
      {{{"RUST_TEST_TIME_DOCTEST", "a,5"}},
       "Duration value in variable RUST_TEST_TIME_DOCTEST is expected to be a number, but got a"},
      {{{"RUST_TEST_TIME_UNIT", "5,"}},
       "Duration value in variable RUST_TEST_TIME_UNIT is expected to be a number, but got "},
      {{{"RUST_TEST_TIME_UNIT", "1,2,3"}},
       "Duration value in variable RUST_TEST_TIME_UNIT is expected to be a number, but got 2,3"},
      {{{"RUST_TEST_TIME_UNIT", " 1,2"}},
       "Duration value in variable RUST_TEST_TIME_UNIT is expected to be a number, but got  1"},
      // Variables are read unit, integration, doctest; the first bad one stops the process.
      {{{"RUST_TEST_TIME_DOCTEST", "x"}, {"RUST_TEST_TIME_INTEGRATION", "9,1"}},
       "Test execution warn time should be less or equal to the critical time"},
  };
  // Every case gets the gate and --report-time so the variables are actually read; the bootstrap
  // variable is forced to 1.
  for (const Case& c : cases) {
    Env env = c.env;
    env.insert_or_assign("RUSTC_BOOTSTRAP", std::string("1"));
    try {
      (void)parse({kUnstable, "--report-time"}, env);
      ADD_FAILURE() << "no fatal error: " << c.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Without time reporting the same values are never looked at.
  EXPECT_TRUE(std::holds_alternative<RunOptions>(
      parse({kUnstable}, {{"RUSTC_BOOTSTRAP", "1"}, {"RUST_TEST_TIME_UNIT", "100,50"}})));
}

// With -Z and --report-time, each of these variables is requested exactly once, set or not.
TEST(ParseOptions, EachVariableIsReadAtMostOnce) {
  FakeEnv env(Env{{"RUSTC_BOOTSTRAP", "1"}});
  (void)parse({kUnstable, "--report-time"}, env);
  for (const char* name : {"RUSTC_BOOTSTRAP", "RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION",
                           "RUST_TEST_TIME_DOCTEST", "RUST_TEST_SHUFFLE", "RUST_TEST_SHUFFLE_SEED",
                           "RUST_TEST_NOCAPTURE"}) {
    EXPECT_EQ(env.reads(name), 1) << name;
  }
}

// The warning goes to standard output with no line end and only once the whole command line
// parsed: with a bad --color later on, nothing is printed.
TEST(ParseOptions, LogfileWarningIsWrittenWithoutLineBreak) {
  FakeEnv env({});
  const std::vector<std::string> good = {"prog", "--logfile", "x.log"};
  testing::internal::CaptureStdout();
  ParsedCommandLine parsed = parse_options(good, env.lookup());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning: `--logfile` is deprecated");
  EXPECT_EQ(std::get<RunOptions>(parsed).logfile, "x.log");

  const std::vector<std::string> bad = {"prog", "--logfile", "x.log", "--color", "bad"};
  testing::internal::CaptureStdout();
  parsed = parse_options(bad, env.lookup());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no warning when parsing fails";
  EXPECT_TRUE(std::holds_alternative<OptionsError>(parsed));
}

// ---- Sharding ----

struct ShardCase {
  // Expected index and total, and the status file path when one is set.
  Env env;
  std::size_t index;
  std::size_t total;
  std::optional<std::string> status_file;
};

// Either spelling can supply each half of the pair independently, and a leading plus is accepted.
TEST(ParseOptions, ShardFromEitherSpelling) {
  const std::vector<ShardCase> cases = {
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}}, 2, 3, std::nullopt},
      {{{"GTEST_TOTAL_SHARDS", "4"}, {"GTEST_SHARD_INDEX", "0"}}, 0, 4, std::nullopt},
      {{{"TEST_TOTAL_SHARDS", "5"}, {"GTEST_SHARD_INDEX", "1"}}, 1, 5, std::nullopt},
      {{{"GTEST_TOTAL_SHARDS", "5"}, {"TEST_SHARD_INDEX", "4"}}, 4, 5, std::nullopt},
      {{{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}}, 0, 1, std::nullopt},
      {{{"TEST_TOTAL_SHARDS", "+2"}, {"TEST_SHARD_INDEX", "+1"}}, 1, 2, std::nullopt},
      // The TEST_ spelling wins, so a stale GTEST_ value, even a bad one, is never looked at.
      {{{"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "1"},
        {"GTEST_TOTAL_SHARDS", "x"},
        {"GTEST_SHARD_INDEX", "9"}},
       1,
       3,
       std::nullopt},
      {{{"TEST_TOTAL_SHARDS", "2"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", "/tmp/status"}},
       1,
       2,
       "/tmp/status"},
  };
  // Read counts are checked too: in every case each TEST_ name is read once, and a GTEST_ name
  // only when its TEST_ counterpart is absent.
  for (const ShardCase& c : cases) {
    FakeEnv env(c.env);
    const std::optional<Shard> shard = std::get<RunOptions>(parse({}, env)).shard;
    const std::string shown = testing::PrintToString(c.env);
    ASSERT_TRUE(shard.has_value()) << shown;
    EXPECT_EQ(shard->index, c.index) << shown;
    EXPECT_EQ(shard->total, c.total) << shown;
    EXPECT_EQ(shard->status_file, c.status_file) << shown;
    for (const char* name : {"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE"}) {
      EXPECT_EQ(env.reads(name), 1) << name << " " << shown;
    }
    EXPECT_EQ(env.reads("GTEST_TOTAL_SHARDS"), c.env.contains("TEST_TOTAL_SHARDS") ? 0 : 1);
    EXPECT_EQ(env.reads("GTEST_SHARD_INDEX"), c.env.contains("TEST_SHARD_INDEX") ? 0 : 1);
  }
}

// A status file alone does not make a shard, and without the pair the status variable is not read.
TEST(ParseOptions, NoShardWhenThePairIsUnset) {
  FakeEnv env(Env{{"TEST_SHARD_STATUS_FILE", "/tmp/status"}});
  EXPECT_FALSE(std::get<RunOptions>(parse({}, env)).shard.has_value());
  EXPECT_EQ(env.reads("TEST_SHARD_STATUS_FILE"), 0) << "only a sharded run reports its status";
}

// Messages name the spelling actually used, so a mixed pair reports TEST_SHARD_INDEX against
// GTEST_TOTAL_SHARDS; zero, negative, empty, overflowing or space-led values fail, and the index
// must be below the total, so index 3 of total 3 fails.
TEST(ParseOptions, BadShardVariablesAreFatal) {
  struct Case {
    Env env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"TEST_SHARD_INDEX", "1"}}, "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"},
      {{{"GTEST_SHARD_INDEX", "1"}}, "GTEST_SHARD_INDEX is set but GTEST_TOTAL_SHARDS is not"},
      {{{"TEST_TOTAL_SHARDS", "3"}}, "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not"},
      {{{"GTEST_TOTAL_SHARDS", "3"}}, "GTEST_TOTAL_SHARDS is set but GTEST_SHARD_INDEX is not"},
      {{{"TEST_TOTAL_SHARDS", "x"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `x`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is ``, should be a positive integer"},
      {{{"GTEST_TOTAL_SHARDS", "-2"}, {"GTEST_SHARD_INDEX", "0"}},
       "GTEST_TOTAL_SHARDS is `-2`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", "99999999999999999999"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `99999999999999999999`, should be a positive integer"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
       "TEST_SHARD_INDEX is `-1`, should be a non-negative integer"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", " 1"}},
       "TEST_SHARD_INDEX is ` 1`, should be a non-negative integer"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "7"}},
       "TEST_SHARD_INDEX is `7`, should be less than TEST_TOTAL_SHARDS (`3`)"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (`3`)"},
      {{{"GTEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "TEST_SHARD_INDEX is `2`, should be less than GTEST_TOTAL_SHARDS (`2`)"},
      // The total is judged first.
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "x"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      // A good GTEST_ value does not rescue a bad TEST_ one.
      {{{"TEST_TOTAL_SHARDS", "three"}, {"GTEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `three`, should be a positive integer"},
  };
  // Each case must throw FatalError; returning normally is reported with the message that was
  // expected.
  for (const Case& c : cases) {
    try {
      (void)parse({}, c.env);
      ADD_FAILURE() << "no fatal error: " << c.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// The lone shard index would be fatal, but the bad --color comes back as an OptionsError first, so
// the environment is checked only after the command line passes.
TEST(ParseOptions, CommandLineErrorsComeBeforeShardVariables) {
  ParsedCommandLine parsed = parse({"--color", "pink"}, {{"TEST_SHARD_INDEX", "1"}});
  ASSERT_TRUE(std::holds_alternative<OptionsError>(parsed));
  EXPECT_EQ(std::get<OptionsError>(parsed).message,
            "argument for --color must be auto, always, or never (was pink)");
}

// Binary mode keeps line ends byte for byte; a file that cannot be opened yields an empty string,
// which the caller's ASSERT_FALSE catches.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(HelpText, MatchesTheExpectedTextByteForByte) {
  // HELP_EXPECTED_PATH is a macro naming the file that holds the expected text for the program
  // name PROGRAM.
  const std::string expected = read_file(HELP_EXPECTED_PATH);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(help_text("PROGRAM"), expected);
}

// A zero thread count, a bad -Z, an unknown format and a bad seed variable are all ignored once
// --help is seen; the text uses prog, the program path that parse inserts.
TEST(HelpText, HelpWinsOverEveryLaterCheck) {
  ParsedCommandLine parsed = parse({"--test-threads", "0", "--help", "-Zjunk", "--format", "xml"},
                                   {{"RUST_TEST_SHUFFLE_SEED", "x"}});
  auto* help = std::get_if<HelpRequested>(&parsed);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->text.starts_with("Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n"));
  EXPECT_EQ(help->text, help_text("prog"));
}

TEST(TimeReporting, LimitsForEachKind) {
  TimeReporting time;
  time.unit = {milliseconds(1), milliseconds(2)};
  time.integration = {milliseconds(3), milliseconds(4)};
  time.doctest = {milliseconds(5), milliseconds(6)};
  EXPECT_EQ(time.limits_for(TestKind::Unit).critical, milliseconds(2));
  EXPECT_EQ(time.limits_for(TestKind::Integration).warn, milliseconds(3));
  EXPECT_EQ(time.limits_for(TestKind::Doctest).critical, milliseconds(6));
  // Unknown is not one of the three configurable kinds and gets 60 and 120 seconds, whatever
  // limits are set above.
  EXPECT_EQ(time.limits_for(TestKind::Unknown).warn, std::chrono::seconds(60));
  EXPECT_EQ(time.limits_for(TestKind::Unknown).critical, std::chrono::seconds(120));
}

}  // namespace
}  // namespace harness

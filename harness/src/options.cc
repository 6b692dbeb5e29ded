// The command line: a scan that follows the option table, then an interpretation of what was
// found, in a fixed order so that the first error is always the same one.
#include "options.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "harness/result.h"
#include "option_table.h"
#include "platform/platform.h"

namespace harness {
namespace {

// ---- Scanning ------------------------------------------------------------------------------

// What the scan found: every occurrence of every option (flags record an empty value per
// occurrence), and the free arguments in order.
struct ScannedArgs {
  // Indexed by OptionId. Each entry holds one string per occurrence in command-line order, so its
  // size is the occurrence count.
  std::array<std::vector<std::string>, kOptionCount> occurrences;
  // Positional arguments, plus everything after '--'; they become the filters.
  std::vector<std::string> free;

  bool has(OptionId id) const { return !occurrences[id].empty(); }
  // The value of an option that may be given at most once.
  const std::string* value(OptionId id) const {
    // Reading the front is exact because run has already rejected a second occurrence of any
    // option that is not repeatable.
    return has(id) ? &occurrences[id].front() : nullptr;
  }
};

// The empty-name guard keeps rows without a long name from matching. For example, '--=x' gives an
// empty name that fails both look-ups and is reported as Unrecognized option: ''.
std::optional<OptionId> find_long(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kParsingTable.size(); ++i) {
    if (kParsingTable[i].long_name == name) return static_cast<OptionId>(i);
  }
  return std::nullopt;
}

// The '\0' check keeps a NUL byte in an argument from matching rows that have no short name.
std::optional<OptionId> find_short(std::string_view character) {
  if (character.size() != 1) return std::nullopt;
  for (std::size_t i = 0; i < kParsingTable.size(); ++i) {
    if (kParsingTable[i].short_name != '\0' && kParsingTable[i].short_name == character[0]) {
      return static_cast<OptionId>(i);
    }
  }
  return std::nullopt;
}

// Length of the character starting at text[0]: a whole UTF-8 sequence when one is there, so
// that an unknown non-ASCII letter is reported intact; otherwise a single byte, so that
// arguments that are not UTF-8 are still scanned rather than rejected.
std::size_t character_length(std::string_view text) {
  // The ranges are the UTF-8 lead bytes of 2-, 3- and 4-byte sequences. The bytes 0xC0, 0xC1 and
  // 0xF5 and above can never start a valid sequence, so they count as single bytes.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A sequence cut short by the end of the text falls back to one byte.
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    // Every following byte must have the continuation form 10xxxxxx. For example, '-é' (C3 A9)
    // yields the two-byte character é, so the error names it whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

OptionsError unrecognized(std::string_view name) {
  return {"Unrecognized option: '" + std::string(name) + "'"};
}

OptionsError missing_argument(std::string_view name) {
  return {"Argument to option '" + std::string(name) + "' missing"};
}

// Makes one pass over the arguments after the program path. next_ is shared between run and
// take_value_or_flag, so an option that takes its value from the next argument consumes that
// argument and the loop skips it.
class Scanner {
 public:
  explicit Scanner(std::span<const std::string> args) : args_(args) {}

  std::variant<ScannedArgs, OptionsError> run() {
    while (next_ < args_.size()) {
      const std::string& arg = args_[next_++];
      std::optional<OptionsError> error;
      // Everything after a bare '--' is a free argument, even if it starts with '-'.
      if (arg == "--") {
        while (next_ < args_.size()) found_.free.push_back(args_[next_++]);
      } else if (arg.size() > 2 && arg.starts_with("--")) {
        // The size check sends a bare '--' to the branch above, so the name here is never taken
        // from an empty body.
        error = long_option(std::string_view(arg).substr(2));
      } else if (arg.size() > 1 && arg[0] == '-') {
        error = short_cluster(std::string_view(arg).substr(1));
      } else {
        found_.free.push_back(arg);
      }
      // The first scan error ends the scan, so a later unknown option is never reported.
      if (error) return *error;
    }
    // The duplicate check runs only after a scan with no error, and it applies to flags too. For
    // example, '--list --list' and '--color=always --color never' both fail with 'given more than
    // once'.
    for (std::size_t i = 0; i < kParsingTable.size(); ++i) {
      const OptionSpec& option = kParsingTable[i];
      if (option.kind != OptionSpec::Kind::RepeatableValue && found_.occurrences[i].size() > 1) {
        return OptionsError{"Option '" + option.display_name() + "' given more than once"};
      }
    }
    return std::move(found_);
  }

 private:
  // The name ends at the first '=' and the value is everything after it. For example,
  // '--logfile=a=b' logs to 'a=b', and '--logfile=' records an empty value.
  std::optional<OptionsError> long_option(std::string_view body) {
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    // A one-letter name after "--" means that letter's option, so "--q" is "-q".
    std::optional<OptionId> id = find_long(name);
    if (!id) id = find_short(name);
    if (!id) return unrecognized(name);
    if (equals != std::string_view::npos) {
      if (!kParsingTable[*id].takes_value()) {
        // The error uses the name as written, so '--q=1' reports 'q'.
        return OptionsError{"Option '" + std::string(name) + "' does not take an argument"};
      }
      found_.occurrences[*id].emplace_back(body.substr(equals + 1));
      return std::nullopt;
    }
    return take_value_or_flag(*id, name);
  }

  // Letters are read left to right until one takes a value. For example, '-qh' is two flags, and
  // in '-Zunstable-options' the rest of the argument is Z's value. A '-Z' at the end of an
  // argument takes the next argument instead.
  std::optional<OptionsError> short_cluster(std::string_view cluster) {
    while (!cluster.empty()) {
      const std::string_view character = cluster.substr(0, character_length(cluster));
      cluster.remove_prefix(character.size());
      const std::optional<OptionId> id = find_short(character);
      if (!id) return unrecognized(character);
      if (kParsingTable[*id].takes_value() && !cluster.empty()) {
        found_.occurrences[*id].emplace_back(cluster);
        return std::nullopt;
      }
      if (auto error = take_value_or_flag(*id, character)) return error;
    }
    return std::nullopt;
  }

  // A flag is recorded as present; an option that takes a value takes the next argument,
  // whatever it looks like.
  std::optional<OptionsError> take_value_or_flag(OptionId id, std::string_view written_name) {
    if (!kParsingTable[id].takes_value()) {
      found_.occurrences[id].emplace_back();
      return std::nullopt;
    }
    // The message uses the written name; for example, a trailing '-Z' gives Argument to option 'Z'
    // missing.
    if (next_ >= args_.size()) return missing_argument(written_name);
    // Taken without inspection: '--logfile --list' logs to a file named '--list' and lists
    // nothing.
    found_.occurrences[id].push_back(args_[next_++]);
    return std::nullopt;
  }

  std::span<const std::string> args_;
  std::size_t next_ = 0;
  ScannedArgs found_;
};

// ---- Values --------------------------------------------------------------------------------

// Unsigned decimal with an optional leading '+'; the error is the reason shown to the user.
Result<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
  // These reasons are embedded verbatim in the errors of callers.
  if (text.empty()) return std::string("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  // A lone '+' and a second sign, as in '++1', are invalid digits. A '-' is also an invalid digit,
  // while leading zeros are accepted, so '007' is 7.
  if (digits.empty()) return std::string("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::string("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit <= max holds exactly when value <= (max - digit) / 10 in floor division,
    // so the test never overflows. For example, with max 100: 10 followed by 0 passes (100 / 10 =
    // 10), but 10 followed by 1 fails (99 / 10 = 9).
    if (value > (max - digit) / 10) return std::string("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

// Limits far beyond any real run (hundreds of years) saturate instead of overflowing.
Duration from_millis(std::uint64_t millis) {
  // The largest millisecond count Duration can hold.
  constexpr auto kMaxMillis = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
  if (millis > kMaxMillis) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(millis));
}

// Reads 'WARN,CRITICAL' in milliseconds; for example, '500,2000' gives 0.5 s and 2 s. An unset
// variable keeps the fallback. The value is split at its first comma, so '1,2,3' fails on the part
// '2,3'. Errors are thrown as FatalError rather than returned, so harness_main prints them as they
// are.
TimeLimits read_time_limits(const EnvLookup& env, const std::string& variable,
                            TimeLimits fallback) {
  const std::optional<std::string> value = env(variable);
  if (!value) return fallback;
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    throw FatalError("Duration variable " + variable +
                     " expected to have 2 numbers separated by comma, but got " + *value);
  }
  const auto parse_part = [&](const std::string& part) {
    auto parsed = parse_unsigned(part, std::numeric_limits<std::uint64_t>::max());
    if (!parsed) {
      throw FatalError("Duration value in variable " + variable +
                       " is expected to be a number, but got " + part);
    }
    return parsed.value();
  };
  const std::uint64_t warn = parse_part(value->substr(0, comma));
  const std::uint64_t critical = parse_part(value->substr(comma + 1));
  // Equal values are accepted; only warn above critical is rejected.
  if (warn > critical) {
    throw FatalError("Test execution warn time should be less or equal to the critical time");
  }
  return {from_millis(warn), from_millis(critical)};
}

// ---- Sharding ------------------------------------------------------------------------------

// One variable of the sharding protocol as found: distributed engines set either the TEST_
// spelling (Bazel) or the GTEST_ one, and the TEST_ one wins when both are set.
struct ShardVariable {
  std::string prefix;  // "" or "G"
  std::string base;    // the TEST_ spelling
  std::string value;

  std::string name() const { return prefix + base; }
};

// The TEST_ spelling is tried first, and the G one is read only if it is absent.
std::optional<ShardVariable> read_shard_variable(const EnvLookup& env, const std::string& base) {
  for (const char* prefix : {"", "G"}) {
    if (std::optional<std::string> value = env(prefix + base)) {
      return ShardVariable{prefix, base, *value};
    }
  }
  return std::nullopt;
}

// Total and index are looked up separately, so TEST_TOTAL_SHARDS may pair with GTEST_SHARD_INDEX.
std::optional<Shard> read_shard(const EnvLookup& env) {
  const std::optional<ShardVariable> total = read_shard_variable(env, "TEST_TOTAL_SHARDS");
  const std::optional<ShardVariable> index = read_shard_variable(env, "TEST_SHARD_INDEX");
  if (!total && !index) return std::nullopt;
  // Running everything when half the pair is missing would run each test once per shard.
  if (!total) {
    // The missing variable is named with the present one's prefix; for example, GTEST_SHARD_INDEX
    // alone gives GTEST_SHARD_INDEX is set but GTEST_TOTAL_SHARDS is not.
    throw FatalError(index->name() + " is set but " + index->prefix + "TEST_TOTAL_SHARDS is not");
  }
  if (!index) {
    throw FatalError(total->name() + " is set but " + total->prefix + "TEST_SHARD_INDEX is not");
  }
  // Bounded by size_t, so the casts to std::size_t below cannot truncate.
  constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max();
  const auto parsed_total = parse_unsigned(total->value, kMax);
  if (!parsed_total || parsed_total.value() == 0) {
    throw FatalError(total->name() + " is `" + total->value + "`, should be a positive integer");
  }
  const auto parsed_index = parse_unsigned(index->value, kMax);
  if (!parsed_index) {
    throw FatalError(index->name() + " is `" + index->value +
                     "`, should be a non-negative integer");
  }
  // The index must be below the total; for example, total 4 allows indices 0 to 3.
  if (parsed_index.value() >= parsed_total.value()) {
    throw FatalError(index->name() + " is `" + index->value + "`, should be less than " +
                     total->name() + " (`" + total->value + "`)");
  }
  Shard shard;
  shard.index = static_cast<std::size_t>(parsed_index.value());
  shard.total = static_cast<std::size_t>(parsed_total.value());
  // Only the unprefixed name is read for the status file.
  shard.status_file = env("TEST_SHARD_STATUS_FILE");
  return shard;
}

// ---- Interpretation ------------------------------------------------------------------------

// `noun` is "flag", "option" or "format".
std::string gate_message(std::string_view name, std::string_view noun) {
  return "The \"" + std::string(name) + "\" " + std::string(noun) +
         " is only accepted on the nightly compiler with -Z unstable-options";
}

// Turns the scanned options into RunOptions, checking them in a fixed order so that the first
// error reported never changes. unstable_ must be settled before any gated option is read, which
// is why the gate runs first.
class Interpreter {
 public:
  Interpreter(const ScannedArgs& found, const EnvLookup& env) : found_(found), env_(env) {}

  std::variant<RunOptions, OptionsError> run() {
    // A bad -Z is reported before anything else, even a gated flag.
    if (auto error = unstable_gate()) return *error;
    for (OptionId id :
         {kForceRunInProcess, kExcludeShouldPanic, kFailFast, kReportTime, kEnsureTime}) {
      if (found_.has(id) && !unstable_) {
        return OptionsError{gate_message(kParsingTable[id].long_name, "flag")};
      }
    }
    options_.force_run_in_process = found_.has(kForceRunInProcess);
    options_.exclude_should_panic = found_.has(kExcludeShouldPanic);
    options_.fail_fast = found_.has(kFailFast);

    // May throw FatalError from a malformed time variable; only the shuffle, shuffle-seed,
    // test-threads, colour and format checks come after it.
    time_reporting();
    if (auto error = shuffle()) return *error;
    if (auto error = shuffle_seed()) return *error;

    options_.exact = found_.has(kExact);
    options_.list = found_.has(kList);
    options_.skip = found_.occurrences[kSkip];
    options_.run_benchmarks = found_.has(kBench);
    // Tests run unless --bench is given alone; '--bench --test' runs both.
    options_.run_tests = !found_.has(kBench) || found_.has(kTest);
    if (const std::string* logfile = found_.value(kLogfile)) options_.logfile = *logfile;

    if (found_.has(kIncludeIgnored) && found_.has(kIgnored)) {
      return OptionsError{"the options --include-ignored and --ignored are mutually exclusive"};
    }
    options_.ignored = found_.has(kIncludeIgnored) ? IgnoredMode::Include
                       : found_.has(kIgnored)      ? IgnoredMode::Only
                                                   : IgnoredMode::Skip;
    // The free arguments become the filters; a run with none has no filters.
    options_.filters = found_.free;
    no_capture();
    if (auto error = test_threads()) return *error;
    if (auto error = color()) return *error;
    if (auto error = format()) return *error;
    options_.show_output = found_.has(kShowOutput);
    // Runs last, so sharding variables are checked only once the command line itself is valid; it
    // throws rather than returns.
    options_.shard = read_shard(env_);
    return std::move(options_);
  }

 private:
  // RUSTC_BOOTSTRAP is consulted only when -Z asks for it.
  std::optional<OptionsError> unstable_gate() {
    const std::string* z = found_.value(kUnstable);
    if (!z) return std::nullopt;
    // Only the presence of RUSTC_BOOTSTRAP is tested; its value is never read.
    if (!env_("RUSTC_BOOTSTRAP")) {
      return OptionsError{"the option `Z` is only accepted on the nightly compiler"};
    }
    if (*z != "unstable-options") return OptionsError{"Unrecognized option to `Z`"};
    unstable_ = true;
    return std::nullopt;
  }

  void time_reporting() {
    if (!found_.has(kReportTime) && !found_.has(kEnsureTime)) return;
    // Starts from TimeReporting's own limits, so each kind whose variable is unset keeps its
    // default.
    TimeReporting time;
    time.fail_on_excess = found_.has(kEnsureTime);
    time.unit = read_time_limits(env_, "RUST_TEST_TIME_UNIT", time.unit);
    time.integration = read_time_limits(env_, "RUST_TEST_TIME_INTEGRATION", time.integration);
    time.doctest = read_time_limits(env_, "RUST_TEST_TIME_DOCTEST", time.doctest);
    options_.time = time;
  }

  // --shuffle itself needs -Z. Without the flag, RUST_TEST_SHUFFLE is read only when -Z is given,
  // and then any value but '0' turns shuffling on.
  std::optional<OptionsError> shuffle() {
    if (found_.has(kShuffle)) {
      if (!unstable_) return OptionsError{gate_message("shuffle", "flag")};
      options_.shuffle = true;
    } else if (unstable_) {
      const std::optional<std::string> value = env_("RUST_TEST_SHUFFLE");
      options_.shuffle = value && *value != "0";
    }
    return std::nullopt;
  }

  // A bad seed on the command line is an OptionsError, while a bad RUST_TEST_SHUFFLE_SEED throws
  // FatalError; the environment variable is read only when no seed is given and -Z is present.
  std::optional<OptionsError> shuffle_seed() {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (const std::string* seed = found_.value(kShuffleSeed)) {
      if (!unstable_) return OptionsError{gate_message("shuffle-seed", "option")};
      auto parsed = parse_unsigned(*seed, kMax);
      if (!parsed) {
        return OptionsError{
            "argument for --shuffle-seed must be a number (error: " + parsed.error() + ")"};
      }
      options_.shuffle_seed = parsed.value();
    } else if (unstable_) {
      if (const std::optional<std::string> value = env_("RUST_TEST_SHUFFLE_SEED")) {
        auto parsed = parse_unsigned(*value, kMax);
        if (!parsed) {
          throw FatalError("RUST_TEST_SHUFFLE_SEED is `" + *value + "`, should be a number.");
        }
        options_.shuffle_seed = parsed.value();
      }
    }
    return std::nullopt;
  }

  // Either spelling of the flag wins over the environment. Otherwise any value of
  // RUST_TEST_NOCAPTURE but '0' turns capturing off.
  void no_capture() {
    if (found_.has(kNoCapture) || found_.has(kNocaptureAlias)) {
      options_.no_capture = true;
      return;
    }
    const std::optional<std::string> value = env_("RUST_TEST_NOCAPTURE");
    options_.no_capture = value && *value != "0";
  }

  // Without the option, test_threads keeps its default. Zero passes parse_unsigned and is rejected
  // separately, so '--test-threads=0' gets its own message.
  std::optional<OptionsError> test_threads() {
    const std::string* text = found_.value(kTestThreads);
    if (!text) return std::nullopt;
    auto parsed = parse_unsigned(*text, std::numeric_limits<std::size_t>::max());
    if (!parsed) {
      return OptionsError{
          "argument for --test-threads must be a number > 0 (error: " + parsed.error() + ")"};
    }
    if (parsed.value() == 0) return OptionsError{"argument for --test-threads must not be 0"};
    options_.test_threads = static_cast<std::size_t>(parsed.value());
    return std::nullopt;
  }

  // An absent option and 'auto' both give Auto; the comparison is case-sensitive, so 'Always' is
  // an error.
  std::optional<OptionsError> color() {
    const std::string* text = found_.value(kColor);
    if (!text || *text == "auto") {
      options_.color = ColorMode::Auto;
    } else if (*text == "always") {
      options_.color = ColorMode::Always;
    } else if (*text == "never") {
      options_.color = ColorMode::Never;
    } else {
      return OptionsError{"argument for --color must be auto, always, or never (was " + *text +
                          ")"};
    }
    return std::nullopt;
  }

  // An explicit --format wins over -q; for example, '-q --format pretty' gives Pretty. json and
  // junit need -Z, and the gate message names the format as written.
  std::optional<OptionsError> format() {
    const std::string* text = found_.value(kFormat);
    if (!text) {
      options_.format = found_.has(kQuiet) ? ReportFormat::Terse : ReportFormat::Pretty;
    } else if (*text == "pretty") {
      options_.format = ReportFormat::Pretty;
    } else if (*text == "terse") {
      options_.format = ReportFormat::Terse;
    } else if (*text == "json" || *text == "junit") {
      if (!unstable_) return OptionsError{gate_message(*text, "format")};
      options_.format = *text == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return OptionsError{"argument for --format must be pretty, terse, json or junit (was " +
                          *text + ")"};
    }
    return std::nullopt;
  }

  // Both are references, so an Interpreter must not outlive the scan result and lookup it was
  // given. Because run moves options_ out, it is called once per Interpreter.
  const ScannedArgs& found_;
  const EnvLookup& env_;
  bool unstable_ = false;
  RunOptions options_;
};

}  // namespace

TimeLimits TimeReporting::limits_for(TestKind kind) const {
  switch (kind) {
    case TestKind::Unit:
      return unit;
    case TestKind::Integration:
      return integration;
    case TestKind::Doctest:
      return doctest;
    case TestKind::Unknown:
      break;
  }
  // TestKind::Unknown, or any other value, gets a warn time of 60 s and a critical time of 120 s.
  return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

// The returned lookup reads the process environment each time it is called, not once.
EnvLookup process_env() {
  return [](const std::string& name) { return platform::env_var(name); };
}

ParsedCommandLine parse_options(std::span<const std::string> args, const EnvLookup& env) {
  // The first argument is the program path and is skipped; an empty list is scanned as no
  // arguments.
  const std::span<const std::string> rest = args.empty() ? args : args.subspan(1);
  auto scanned = Scanner(rest).run();
  if (auto* error = std::get_if<OptionsError>(&scanned)) return *error;
  const ScannedArgs& found = std::get<ScannedArgs>(scanned);

  // Help is checked after the scan but before interpretation. So '--help --color=bogus' prints the
  // help, while '--help --bogus' fails as an unknown option.
  if (found.has(kHelp)) {
    return HelpRequested{help_text(args.empty() ? std::string_view("...") : args[0])};
  }
  auto interpreted = Interpreter(found, env).run();
  if (auto* error = std::get_if<OptionsError>(&interpreted)) return *error;
  RunOptions& options = std::get<RunOptions>(interpreted);
  // Printed during parsing, so --list runs show the warning too.
  if (options.logfile) {
    // Nothing useful can be done if standard output is gone; the run will find out soon.
    (void)platform::write_stdout("warning: `--logfile` is deprecated");
  }
  return std::move(options);
}

}  // namespace harness

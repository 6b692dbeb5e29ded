// The usage text: one row per advertised option, help texts re-wrapped to a fixed width, and
// a fixed trailer.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "option_table.h"
#include "options.h"

namespace harness {
namespace {

// Width of the name column. Rows shorter than this are padded out to it; longer rows break the
// line, and their description starts on the next line after this many spaces.
constexpr std::size_t kDescriptionColumn = 24;
// Maximum length of a wrapped description line, counted in bytes. A single word longer than this
// still gets a line of its own.
constexpr std::size_t kDescriptionWidth = 54;

// The raw string opens with two line breaks, so after the last option row's own break there are
// two empty lines before the prose.
constexpr std::string_view kTrailer = R"(

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    `#[test]`        - Indicates a function is a test to be run. This function
                       takes no arguments.
    `#[bench]`       - Indicates a function is a benchmark to be run. This
                       function takes one argument (test::Bencher).
    `#[should_panic]` - This function (also labeled with `#[test]`) will only pass if
                        the code causes a panic (an assertion failure or panic!)
                        A message may be provided, which the failure string must
                        contain: #[should_panic(expected = "foo")].
    `#[ignore]`       - When applied to a function which is already attributed as a
                        test, then the test runner will ignore these tests during
                        normal test runs. Running with --ignored or --include-ignored will run
                        these tests.
)";

// A fixed set of ASCII white-space bytes, so the result never depends on the C locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Strips white space from both ends; a text made only of white space becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits on runs of white space. Leading, trailing and repeated spaces never yield an empty word,
// so the indentation written inside the table's help texts is dropped and the column comes from
// option_row alone.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Each line of the stored text starts a new output line; within a line the words are filled
// greedily, and a word too long for the width stands alone.
std::vector<std::string> wrap_description(std::string_view help) {
  std::vector<std::string> out;
  // Blank lines inside the help, such as the gaps between paragraphs of the report-time text, push
  // no output line, so those gaps vanish from the usage text.
  std::string_view rest = trim(help);
  while (true) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    std::string current;
    for (std::string_view word : split_words(line)) {
      if (current.empty()) {
        current = word;
      } else if (current.size() + 1 + word.size() <= kDescriptionWidth) {
        current += ' ';
        current += word;
      } else {
        out.push_back(std::move(current));
        current = word;
      }
    }
    // A line with no words leaves current empty and adds nothing.
    if (!current.empty()) out.push_back(std::move(current));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return out;
}

// When any advertised option has a short name, rows without one get four spaces in place of '-x,
// ', so every long name starts in the same column. For example, '    -h, --help ' is 15 bytes and
// is padded to 24. The include-ignored row is 8 + 18 = 26 bytes, so its description moves to the
// next line.
std::string option_row(const OptionSpec& option, bool any_short_name) {
  std::string row = "    ";
  if (option.short_name != '\0') {
    row += '-';
    row += option.short_name;
    // An option with only a short name gets a single space before its hint. For example, -Z
    // becomes '    -Z unstable-options', 23 bytes, padded to 24.
    row += option.long_name.empty() ? " " : ", ";
  } else if (any_short_name) {
    row += "    ";
  }
  if (!option.long_name.empty()) {
    row += "--";
    row += option.long_name;
    // This space separates the long name from the hint; for a flag it only adds to the padding or
    // pushes a long row over the column.
    row += ' ';
  }
  if (option.takes_value()) row += option.hint;

  const std::string indent(kDescriptionColumn, ' ');
  if (row.size() < kDescriptionColumn) {
    row.resize(kDescriptionColumn, ' ');
  } else {
    row += '\n';
    row += indent;
  }
  // Every description line after the first starts at the same column as the first.
  const std::vector<std::string> lines = wrap_description(option.help);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      row += '\n';
      row += indent;
    }
    row += lines[i];
  }
  return row;
}

}  // namespace

// The program name is whatever the caller passes; parse_options passes the first argument, or
// '...' when the argument list is empty.
std::string help_text(std::string_view program) {
  // Checked over the advertised rows only, since only they are printed.
  const bool any_short_name = std::any_of(kHelpTable.begin(), kHelpTable.end(),
                                          [](const OptionSpec& o) { return o.short_name != '\0'; });
  std::string text = "Usage: ";
  text += program;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionSpec& option : kHelpTable) {
    text += option_row(option, any_short_name);
    text += '\n';
  }
  text += kTrailer;
  return text;
}

}  // namespace harness

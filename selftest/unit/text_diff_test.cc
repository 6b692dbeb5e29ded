// How two outputs differ, as a failure report shows it: exact renderings.
#include "harness/text_diff.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace harness {
namespace {

using namespace std::string_literals;

// The first label names the expected side, shown after "-" and in the left line-number column; the
// second names the actual side, shown after "+" and in the right column.
const DiffLabels kLabels{"golden", "kiv"};

// One table row: the name becomes the test's suffix, expected and actual go to render_difference
// in that order, and view is the whole rendering it must return byte for byte.
struct RenderingCase {
  std::string name;
  std::string expected;
  std::string actual;
  std::string view;
};

// Lets gtest print only the case name when a parameterised test fails, rather than dumping the
// three long strings the case holds.
void PrintTo(const RenderingCase& c, std::ostream* out) {
  *out << c.name;
}

// Each instance is named by its case's name, so names must be unique and use only letters, digits
// and underscores, as gtest requires of parameter names.
class Renders : public testing::TestWithParam<RenderingCase> {};

// Compares the entire rendering, so any change to headers, column widths or escaping fails every
// case it touches.
TEST_P(Renders, ExactView) {
  const RenderingCase& c = GetParam();
  EXPECT_EQ(render_difference(c.expected, c.actual, kLabels), c.view);
}

// Ten one-letter lines, 20 bytes; substr(2) drops "a\n" and substr(0, 18) drops "j\n", each
// leaving 9 lines and 18 bytes.
const std::string kLetters = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n";

// The cases pin the format: a count of one is left out of hunk headers ("-1 +1"), number columns
// widen to two once a side has ten lines, up to three unchanged lines surround a change, and
// removals precede additions. Tabs in changed lines show as \t while unchanged lines keep them
// raw. A NUL byte or mostly non-UTF-8 bytes switch to a dump of 16-byte rows from up to one row
// before the first difference's row (0x10 for a difference at 0x28), with carets under the
// differing byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Renders,
    testing::Values(
        RenderingCase{"one_changed_line", "AGENT\tSTATE\tPID\n", "AGENT\tSTATUS\tPID\n",
                      "- golden: 16 bytes, 1 line\n"
                      "+ kiv: 17 bytes, 1 line\n"
                      "@@ -1 +1 @@\n"
                      "1   - AGENT\\tSTATE\\tPID\n"
                      "  1 + AGENT\\tSTATUS\\tPID\n"},
        RenderingCase{"line_added_at_the_end", "AGENT\tSTATE\tPID\n", "AGENT\tSTATE\tPID\nextra\n",
                      "- golden: 16 bytes, 1 line\n"
                      "+ kiv: 22 bytes, 2 lines\n"
                      "@@ -1 +1,2 @@\n"
                      "1 1   AGENT\tSTATE\tPID\n"
                      "  2 + extra\n"},
        RenderingCase{"line_added_at_the_start", kLetters, "new\n" + kLetters,
                      "- golden: 20 bytes, 10 lines\n"
                      "+ kiv: 24 bytes, 11 lines\n"
                      "@@ -1,3 +1,4 @@\n"
                      "    1 + new\n"
                      " 1  2   a\n"
                      " 2  3   b\n"
                      " 3  4   c\n"},
        RenderingCase{"line_removed_at_the_start", kLetters, kLetters.substr(2),
                      "- golden: 20 bytes, 10 lines\n"
                      "+ kiv: 18 bytes, 9 lines\n"
                      "@@ -1,4 +1,3 @@\n"
                      " 1    - a\n"
                      " 2  1   b\n"
                      " 3  2   c\n"
                      " 4  3   d\n"},
        RenderingCase{"line_removed_at_the_end", kLetters, kLetters.substr(0, 18),
                      "- golden: 20 bytes, 10 lines\n"
                      "+ kiv: 18 bytes, 9 lines\n"
                      "@@ -7,4 +7,3 @@\n"
                      " 7  7   g\n"
                      " 8  8   h\n"
                      " 9  9   i\n"
                      "10    - j\n"},
        // Changes more than six unchanged lines apart are hunks of their own; the middle
        // stretch between them is folded away.
        RenderingCase{"changes_in_the_middle_apart",
                      "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n",
                      "1\n2\nX\n4\n5\n6\n7\n8\n9\n10\n11\n12\nnew\n13\n14\n",
                      "- golden: 33 bytes, 14 lines\n"
                      "+ kiv: 37 bytes, 15 lines\n"
                      "@@ -1,6 +1,6 @@\n"
                      " 1  1   1\n"
                      " 2  2   2\n"
                      " 3    - 3\n"
                      "    3 + X\n"
                      " 4  4   4\n"
                      " 5  5   5\n"
                      " 6  6   6\n"
                      "@@ -10,5 +10,6 @@\n"
                      "10 10   10\n"
                      "11 11   11\n"
                      "12 12   12\n"
                      "   13 + new\n"
                      "13 14   13\n"
                      "14 15   14\n"},
        RenderingCase{"empty_golden", "", "hello\n",
                      "- golden: empty\n"
                      "+ kiv: 6 bytes, 1 line\n"
                      "@@ -0,0 +1 @@\n"
                      "  1 + hello\n"},
        RenderingCase{"empty_output", "hello\nworld\n", "",
                      "- golden: 12 bytes, 2 lines\n"
                      "+ kiv: empty\n"
                      "@@ -1,2 +0,0 @@\n"
                      "1   - hello\n"
                      "2   - world\n"},
        RenderingCase{"crlf_against_lf", "a\nb\n", "a\r\nb\r\n",
                      "- golden: 4 bytes, 2 lines\n"
                      "+ kiv: 6 bytes, 2 lines\n"
                      "@@ -1,2 +1,2 @@\n"
                      "1   - a\n"
                      "2   - b\n"
                      "  1 + a\\r\n"
                      "  2 + b\\r\n"
                      "only the line ends differ: golden has LF line ends, kiv has CR LF line "
                      "ends\n"},
        RenderingCase{"missing_final_line_end", "a\nb\n", "a\nb",
                      "- golden: 4 bytes, 2 lines\n"
                      "+ kiv: 3 bytes, 2 lines\n"
                      "@@ -1,2 +1,2 @@\n"
                      "1 1   a\n"
                      "2   - b\n"
                      "  2 + b\n"
                      "    \\ kiv ends here, without a line end\n"},
        RenderingCase{"tab_against_spaces", "a\tb\n", "a    b\n",
                      "- golden: 4 bytes, 1 line\n"
                      "+ kiv: 7 bytes, 1 line\n"
                      "@@ -1 +1 @@\n"
                      "1   - a\\tb\n"
                      "  1 + a    b\n"},
        RenderingCase{"trailing_white_space", "name  \nx\n", "name\nx\n",
                      "- golden: 9 bytes, 2 lines\n"
                      "+ kiv: 7 bytes, 2 lines\n"
                      "@@ -1,2 +1,2 @@\n"
                      "1   - name\u00b7\u00b7\n"
                      "  1 + name\n"
                      "2 2   x\n"},
        RenderingCase{"byte_order_mark", "id\n", "\xef\xbb\xbfid\n",
                      "- golden: 3 bytes, 1 line\n"
                      "+ kiv: 6 bytes, 1 line\n"
                      "@@ -1 +1 @@\n"
                      "1   - id\n"
                      "  1 + \\ufeffid\n"},
        RenderingCase{"escape_byte_and_invalid_utf8", "colour\n", "\x1b[31mcolour\xff\n",
                      "- golden: 7 bytes, 1 line\n"
                      "+ kiv: 13 bytes, 1 line\n"
                      "@@ -1 +1 @@\n"
                      "1   - colour\n"
                      "  1 + \\x1b[31mcolour\\xff\n"},
        RenderingCase{"nul_byte_shows_bytes", "abc\n", "ab\0c\n"s,
                      "- golden: 4 bytes\n"
                      "+ kiv: 5 bytes, not text (holds a NUL byte)\n"
                      "first difference at byte 2 (0x2)\n"
                      "- 00000000  61 62 63 0a                                      |abc.|\n"
                      "+ 00000000  61 62 00 63 0a                                   |ab.c.|\n"
                      "                  ^^\n"},
        RenderingCase{
            "binary_prefix_of_the_other", std::string(40, '\xfe'), std::string(40, '\xfe') + "\x01",
            "- golden: 40 bytes, not text (mostly bytes that are not UTF-8)\n"
            "+ kiv: 41 bytes, not text (mostly bytes that are not UTF-8)\n"
            "first difference at byte 40 (0x28), where golden ends\n"
            "- 00000010  fe fe fe fe fe fe fe fe fe fe fe fe fe fe fe fe  |................|\n"
            "+ 00000010  fe fe fe fe fe fe fe fe fe fe fe fe fe fe fe fe  |................|\n"
            "- 00000020  fe fe fe fe fe fe fe fe                          |........|\n"
            "+ 00000020  fe fe fe fe fe fe fe fe 01                       |.........|\n"
            "                                    ^^\n"}),
    [](const testing::TestParamInfo<RenderingCase>& info) { return info.param.name; });

// Lines of `count` numbered lines where every `every`-th is written in capitals.
std::string numbered_lines(int count, int every) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // With every 10, indices 3, 13, 23 and 33 are capitalised; with every 0 the every > 0 test
    // keeps all lines lower-case and avoids a modulo by zero.
    text += (every > 0 && i % every == 3 ? "LINE " : "line ") + std::to_string(i) + "\n";
  }
  return text;
}

TEST(RenderDifference, CutsALongDiffAndSaysWhatWasLeftOut) {
  DiffLimits limits;
  limits.max_lines = 6;
  // Forty lines are 10 of 7 bytes and 30 of 8, 310 bytes a side, and the capitals give four
  // changes nine unchanged lines apart, each in its own hunk.
  const std::string view =
      render_difference(numbered_lines(40, 0), numbered_lines(40, 10), kLabels, limits);
  // Each hunk is a header plus 3 + 1 + 1 + 3 rows, 36 lines in all; max_lines 6 shows the first
  // header and five rows, leaving 30 lines over the rest of the first hunk and the three others.
  EXPECT_EQ(view,
            "- golden: 310 bytes, 40 lines\n"
            "+ kiv: 310 bytes, 40 lines\n"
            "@@ -1,7 +1,7 @@\n"
            " 1  1   line 0\n"
            " 2  2   line 1\n"
            " 3  3   line 2\n"
            " 4    - line 3\n"
            "    4 + LINE 3\n"
            "... the diff is cut here: 30 more lines in 4 hunks left out\n");
}

TEST(RenderDifference, TooManyChangesShowTheChangedStretchWhole) {
  DiffLimits limits;
  limits.max_edit_cost = 4;
  limits.max_lines = 8;
  const std::string view =
      render_difference(numbered_lines(20, 0), numbered_lines(20, 5), kLabels, limits);
  // The single hunk has a header, 3 context rows, 16 removals, 16 additions and 1 context row, 37
  // lines; the notice is not counted, so max_lines 8 shows the header and seven rows and leaves
  // 29.
  EXPECT_EQ(view,
            "- golden: 150 bytes, 20 lines\n"
            "+ kiv: 150 bytes, 20 lines\n"
            "more than 4 lines differ: no line-by-line match was searched, and the changed "
            "stretch is shown whole\n"
            "@@ -1,20 +1,20 @@\n"
            " 1  1   line 0\n"
            " 2  2   line 1\n"
            " 3  3   line 2\n"
            " 4    - line 3\n"
            " 5    - line 4\n"
            " 6    - line 5\n"
            " 7    - line 6\n"
            "... the diff is cut here: 29 more lines in 1 hunk left out\n");
}

TEST(RenderDifference, ALongLineIsShownFromWhereItDiffers) {
  const std::string head(1000, 'x');
  const std::string tail(10, 'y');
  DiffLimits limits;
  // The line differs at byte 1000; the 40-byte window starts 32 bytes before it, so 968 leading
  // bytes are folded, 32 x's, the differing byte and 7 y's are shown, and 3 of the 10 y's remain.
  limits.max_line_bytes = 40;
  // Each side is 1000 + 1 + 10 bytes plus its line end, 1012.
  EXPECT_EQ(render_difference(head + "A" + tail + "\n", head + "B" + tail + "\n", kLabels, limits),
            "- golden: 1012 bytes, 1 line\n"
            "+ kiv: 1012 bytes, 1 line\n"
            "@@ -1 +1 @@\n"
            "1   - [968 bytes] ..." +
                std::string(32, 'x') + "A" +
                "yyyyyyy... [3 more bytes]\n"
                "  1 + [968 bytes] ..." +
                std::string(32, 'x') + "B" + "yyyyyyy... [3 more bytes]\n");
}

TEST(RenderDifference, NeverPassesAControlByteOrInvalidUtf8) {
  // Every byte but NUL, among enough text that the output still counts as text.
  std::string hostile = std::string(1000, 't') + "\n\xc2\x85";
  // Skipping the line feed keeps all these bytes on one added line, so they reach the line
  // renderer together.
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '\n') hostile += static_cast<char>(byte);
  }
  // U+202E reverses text direction and U+200B has no width; both are valid UTF-8 that could
  // reorder or hide text if passed raw.
  hostile += "\n\u202e\u200b\n";
  const std::string view = render_difference("x\n", hostile, kLabels);
  // Tab fails this check too: inside a changed line it must come out as \t, unlike in
  // visible_text.
  for (const char c : view) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "raw byte " << int(byte) << " in " << view;
  }
  EXPECT_NE(view.find("\\u202e\\u200b"), std::string::npos) << view;
  EXPECT_NE(view.find("\\x1b"), std::string::npos) << view;
  EXPECT_NE(view.find("\\xff"), std::string::npos) << view;
  EXPECT_NE(view.find("\\u0085"), std::string::npos) << view;  // a C1 control, valid UTF-8
}

TEST(VisibleText, KeepsLineFeedsAndTabsAndEscapesTheRest) {
  // 0xc3 starts a two-byte sequence but '(' is not a continuation byte, so only 0xc3 is escaped
  // and '(' is kept; tab and line feeds stay raw while the carriage return becomes \r.
  EXPECT_EQ(visible_text("a\tb\r\nerror: \x1b[1mbold\x1b[0m \xc3\x28\n"),
            "a\tb\\r\nerror: \\x1b[1mbold\\x1b[0m \\xc3(\n");
}

}  // namespace
}  // namespace harness

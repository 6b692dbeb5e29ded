#include "harness/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/utf8.h"

namespace harness {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_byte(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

std::string count_of(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// Characters that a terminal would act on or that take no room on the screen, and so would
// hide a difference: C0 and C1 controls, zero-width and direction marks, the byte-order mark.
bool is_invisible(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) ||
         (code_point >= 0x200B && code_point <= 0x200F) ||
         (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2060 && code_point <= 0x2069) || code_point == 0xFEFF;
}

void append_escaped(std::string& out, std::uint32_t code_point) {
  if (code_point == '\r') {
    out += "\\r";
  } else if (code_point == '\t') {
    out += "\\t";
  } else if (code_point < 0x80) {
    out += "\\x";
    append_hex_byte(out, static_cast<unsigned char>(code_point));
  } else {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code_point >> shift) & 0xF];
  }
}

enum class Whitespace { Keep, Mark };

// `bytes` with everything invisible escaped. With Whitespace::Mark, tabs show as \t and
// trailing spaces as · so that a difference in white space can be seen; line feeds are kept
// only when `keep_line_feeds`.
std::string escape(std::string_view bytes, Whitespace whitespace, bool keep_line_feeds) {
  std::size_t trailing_spaces_from = bytes.size();
  if (whitespace == Whitespace::Mark) {
    while (trailing_spaces_from > 0 && bytes[trailing_spaces_from - 1] == ' ') {
      --trailing_spaces_from;
    }
  }
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Sequence sequence = next_utf8_sequence(bytes.substr(at));
    if (!sequence.valid) {
      for (std::size_t i = 0; i < sequence.length; ++i) {
        out += "\\x";
        append_hex_byte(out, static_cast<unsigned char>(bytes[at + i]));
      }
    } else if (sequence.code_point == ' ' && at >= trailing_spaces_from) {
      out += "\u00b7";
    } else if ((sequence.code_point == '\t' && whitespace == Whitespace::Keep) ||
               (sequence.code_point == '\n' && keep_line_feeds)) {
      out += bytes[at];
    } else if (is_invisible(sequence.code_point)) {
      append_escaped(out, sequence.code_point);
    } else {
      out.append(bytes.substr(at, sequence.length));
    }
    at += sequence.length;
  }
  return out;
}

// ---- Lines and their line diff -------------------------------------------------------------

struct Line {
  std::string_view text;  // without its line end
  bool has_end = true;
};

std::vector<Line> split_lines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({bytes.substr(start), false});
      break;
    }
    lines.push_back({bytes.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

enum class Op : std::uint8_t { Keep, Remove, Add };

// Each line as a number, equal numbers for equal lines (a missing line end makes a line
// different), so that the diff compares integers. An open-addressing table of line indices
// keeps the memory at a few bytes per line even for outputs of millions of lines.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> number_lines(
    std::span<const Line> expected, std::span<const Line> actual) {
  const std::size_t total = expected.size() + actual.size();
  std::size_t slots = 16;
  while (slots < total * 2) slots *= 2;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<std::uint32_t> table(slots, kEmpty);  // a line's place in `all`
  std::vector<std::uint32_t> number_of;             // by place in `all`
  number_of.reserve(total);
  std::vector<const Line*> all;
  all.reserve(total);
  std::uint32_t next_number = 0;
  const auto number = [&](const Line& line) {
    std::size_t slot = std::hash<std::string_view>{}(line.text) & (slots - 1);
    while (table[slot] != kEmpty && all[table[slot]]->text != line.text) {
      slot = (slot + 1) & (slots - 1);
    }
    std::uint32_t text_number = 0;
    if (table[slot] == kEmpty) {
      table[slot] = static_cast<std::uint32_t>(all.size());
      text_number = next_number++;
    } else {
      text_number = number_of[table[slot]] / 2;
    }
    all.push_back(&line);
    number_of.push_back(text_number * 2 + (line.has_end ? 1 : 0));
    return number_of.back();
  };
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> numbered;
  numbered.first.reserve(expected.size());
  numbered.second.reserve(actual.size());
  for (const Line& line : expected) numbered.first.push_back(number(line));
  for (const Line& line : actual) numbered.second.push_back(number(line));
  return numbered;
}

// The shortest edit script from `a` to `b` by Myers' O(ND) algorithm, or nothing when it would
// take more than `max_cost` removed and added lines, or more than a fixed amount of work (a
// long run of equal lines searched again on every round). Keeps the furthest point of every
// diagonal of every round, so memory grows with the square of the cost, which the cap bounds.
std::optional<std::vector<Op>> shortest_edit(std::span<const std::uint32_t> a,
                                             std::span<const std::uint32_t> b,
                                             std::size_t max_cost) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  const std::int64_t limit = std::min<std::int64_t>(n + m, static_cast<std::int64_t>(max_cost));
  constexpr std::int64_t kMaxWork = 50'000'000;
  std::int64_t work = 0;
  // Furthest x on diagonal k = x - y, stored at k + offset; round d reads the values of d - 1.
  const std::int64_t offset = limit + 1;
  std::vector<std::int64_t> furthest(static_cast<std::size_t>(2 * limit + 3), 0);
  // The diagonals -d..d of each round, one after another.
  std::vector<std::int32_t> rounds;
  std::int64_t found_round = -1;
  for (std::int64_t d = 0; d <= limit && found_round < 0; ++d) {
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x = (k == -d || (k != d && furthest[k - 1 + offset] < furthest[k + 1 + offset]))
                           ? furthest[k + 1 + offset]
                           : furthest[k - 1 + offset] + 1;
      std::int64_t y = x - k;
      const std::int64_t snake_start = x;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      work += (x - snake_start) + 1;
      furthest[k + offset] = x;
      if (x >= n && y >= m) found_round = d;
    }
    for (std::int64_t k = -d; k <= d; ++k) {
      rounds.push_back(static_cast<std::int32_t>(furthest[k + offset]));
    }
    if (work > kMaxWork) return std::nullopt;
  }
  if (found_round < 0) return std::nullopt;

  // Back from the end, one round at a time: each round added one removal or insertion after
  // a run of equal lines.
  std::vector<Op> ops;
  ops.reserve(static_cast<std::size_t>(n + m));
  std::int64_t x = n;
  std::int64_t y = m;
  std::size_t round_end = rounds.size();
  for (std::int64_t d = found_round; d >= 0; --d) {
    const std::size_t round_start = round_end - static_cast<std::size_t>(2 * d + 1);
    if (d == 0) {
      while (x > 0 && y > 0) {
        ops.push_back(Op::Keep);
        --x;
        --y;
      }
      break;
    }
    // The furthest points of round d - 1, whose diagonals are -(d-1)..(d-1).
    const std::size_t previous_start = round_start - static_cast<std::size_t>(2 * d - 1);
    const auto previous = [&](std::int64_t k) {
      return rounds[previous_start + static_cast<std::size_t>(k + d - 1)];
    };
    const std::int64_t k = x - y;
    const bool down = k == -d || (k != d && previous(k - 1) < previous(k + 1));
    const std::int64_t previous_k = down ? k + 1 : k - 1;
    const std::int64_t previous_x = previous(previous_k);
    const std::int64_t previous_y = previous_x - previous_k;
    while (x > previous_x && y > previous_y) {
      ops.push_back(Op::Keep);
      --x;
      --y;
    }
    ops.push_back(down ? Op::Add : Op::Remove);
    x = previous_x;
    y = previous_y;
    round_end = round_start;
  }
  std::reverse(ops.begin(), ops.end());
  return ops;
}

struct EditScript {
  std::vector<Op> ops;
  bool minimal = true;
};

// The edit script of the whole outputs: equal lines at both ends kept as they are, the middle
// by the shortest edit, or shown whole (removed, then added) when that is too costly.
EditScript edit_script(const std::vector<Line>& expected, const std::vector<Line>& actual,
                       std::size_t max_cost) {
  const auto same = [](const Line& a, const Line& b) {
    return a.has_end == b.has_end && a.text == b.text;
  };
  std::size_t prefix = 0;
  while (prefix < expected.size() && prefix < actual.size() &&
         same(expected[prefix], actual[prefix])) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < expected.size() - prefix && suffix < actual.size() - prefix &&
         same(expected[expected.size() - 1 - suffix], actual[actual.size() - 1 - suffix])) {
    ++suffix;
  }
  const auto [middle_a, middle_b] =
      number_lines(std::span(expected).subspan(prefix, expected.size() - prefix - suffix),
                   std::span(actual).subspan(prefix, actual.size() - prefix - suffix));

  EditScript script;
  script.ops.assign(prefix, Op::Keep);
  if (auto middle = shortest_edit(middle_a, middle_b, max_cost)) {
    script.ops.insert(script.ops.end(), middle->begin(), middle->end());
  } else {
    script.minimal = false;
    script.ops.insert(script.ops.end(), middle_a.size(), Op::Remove);
    script.ops.insert(script.ops.end(), middle_b.size(), Op::Add);
  }
  script.ops.insert(script.ops.end(), suffix, Op::Keep);
  // Within each run of changes the removed lines come first, as readers of diffs expect; the
  // lines kept are the same either way.
  for (auto run = script.ops.begin(); run != script.ops.end();) {
    const auto end = std::find(run, script.ops.end(), Op::Keep);
    const auto removals = std::count(run, end, Op::Remove);
    std::fill(run, run + removals, Op::Remove);
    std::fill(run + removals, end, Op::Add);
    run = end == script.ops.end()
              ? end
              : std::find_if(end, script.ops.end(), [](Op op) { return op != Op::Keep; });
  }
  return script;
}

// ---- Hunks ---------------------------------------------------------------------------------

// A stretch of the edit script shown together: changes and the unchanged lines around them.
struct Hunk {
  std::size_t first_op = 0;
  std::size_t end_op = 0;
  std::size_t first_expected = 0;  // index of its first line on each side
  std::size_t first_actual = 0;
};

std::vector<Hunk> group_into_hunks(const std::vector<Op>& ops, std::size_t context) {
  std::vector<Hunk> hunks;
  std::size_t expected_line = 0;
  std::size_t actual_line = 0;
  std::size_t last_change_end = 0;  // one past the last change of the open hunk
  bool open = false;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] != Op::Keep) {
      if (open && i - last_change_end <= 2 * context) {
        last_change_end = i + 1;
      } else {
        if (open) hunks.back().end_op = std::min(ops.size(), last_change_end + context);
        const std::size_t back = std::min(i, context);
        // Context lines before the change are unchanged, so both sides step back alike.
        hunks.push_back({i - back, 0, expected_line - back, actual_line - back});
        open = true;
        last_change_end = i + 1;
      }
    }
    if (ops[i] != Op::Add) ++expected_line;
    if (ops[i] != Op::Remove) ++actual_line;
  }
  if (open) hunks.back().end_op = std::min(ops.size(), last_change_end + context);
  return hunks;
}

// "-3,2" in unified form: a one-line range is just its line, an empty one names the line
// before it.
std::string hunk_range(char marker, std::size_t first, std::size_t count) {
  std::string range(1, marker);
  range += std::to_string(count == 0 ? first : first + 1);
  if (count != 1) {
    range += ',';
    range += std::to_string(count);
  }
  return range;
}

std::size_t digits(std::size_t value) {
  std::size_t count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

std::string padded(std::optional<std::size_t> number, std::size_t width) {
  std::string text = number ? std::to_string(*number) : std::string();
  return std::string(width - text.size(), ' ') + text;
}

// Where two changed lines of a pair first differ, so that a long line is shown from there.
std::size_t first_difference(std::string_view a, std::string_view b) {
  const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(end_a - a.begin());
}

// A line cut to the limit, from near `focus` when that lies beyond it; the cut is said in words.
std::string shown_line(std::string_view text, Whitespace whitespace, std::size_t focus,
                       std::size_t max_bytes) {
  if (text.size() <= max_bytes) return escape(text, whitespace, false);
  std::size_t start = 0;
  if (focus + 16 > max_bytes)
    start = std::min(focus - std::min<std::size_t>(focus, 32), text.size());
  // Never start or end inside a UTF-8 sequence.
  while (start > 0 && start < text.size() &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t end = std::min(text.size(), start + max_bytes);
  while (end < text.size() && end > start &&
         (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  std::string shown;
  if (start > 0) {
    shown += '[';
    shown += count_of(start, "byte", "bytes");
    shown += "] ...";
  }
  shown += escape(text.substr(start, end - start), whitespace, false);
  if (end < text.size()) {
    shown += "... [";
    shown += count_of(text.size() - end, "more byte", "more bytes");
    shown += ']';
  }
  return shown;
}

class HunkPrinter {
 public:
  HunkPrinter(const std::vector<Line>& expected, const std::vector<Line>& actual,
              const DiffLabels& labels, const DiffLimits& limits)
      : expected_(expected),
        actual_(actual),
        labels_(labels),
        limits_(limits),
        width_(digits(std::max(expected.size(), actual.size()))) {}

  // The first `room` lines of one hunk, each with its line end; `total` is set to the number
  // of lines the whole hunk has.
  std::vector<std::string> lines(const std::vector<Op>& ops, const Hunk& hunk, std::size_t room,
                                 std::size_t& total) const {
    std::size_t expected_count = 0;
    std::size_t actual_count = 0;
    for (std::size_t i = hunk.first_op; i < hunk.end_op; ++i) {
      if (ops[i] != Op::Add) ++expected_count;
      if (ops[i] != Op::Remove) ++actual_count;
    }
    std::vector<std::string> out;
    out.push_back("@@ " + hunk_range('-', hunk.first_expected, expected_count) + " " +
                  hunk_range('+', hunk.first_actual, actual_count) + " @@\n");
    std::size_t e = hunk.first_expected;
    std::size_t a = hunk.first_actual;
    std::size_t i = hunk.first_op;
    while (i < hunk.end_op && out.size() < room) {
      if (ops[i] == Op::Keep) {
        out.push_back(row(e + 1, a + 1, ' ', expected_[e].text, Whitespace::Keep, 0));
        ++e;
        ++a;
        ++i;
        continue;
      }
      // A block of removals followed by additions: the i-th removed line pairs with the i-th
      // added one, and a long line is shown from where it differs from its pair.
      std::size_t removals_end = i;
      while (removals_end < hunk.end_op && ops[removals_end] == Op::Remove) ++removals_end;
      std::size_t additions_end = removals_end;
      while (additions_end < hunk.end_op && ops[additions_end] == Op::Add) ++additions_end;
      const std::size_t removed = removals_end - i;
      const std::size_t added = additions_end - removals_end;
      std::size_t r = 0;
      for (; r < removed && out.size() < room; ++r) {
        const Line& line = expected_[e + r];
        const std::size_t focus = r < added ? first_difference(line.text, actual_[a + r].text) : 0;
        out.push_back(row(e + r + 1, std::nullopt, '-', line.text, Whitespace::Mark, focus));
        if (!line.has_end) out.push_back(no_line_end(labels_.expected));
      }
      if (r < removed) {
        i += r;
        e += r;
        break;
      }
      for (r = 0; r < added && out.size() < room; ++r) {
        const Line& line = actual_[a + r];
        const std::size_t focus =
            r < removed ? first_difference(expected_[e + r].text, line.text) : 0;
        out.push_back(row(std::nullopt, a + r + 1, '+', line.text, Whitespace::Mark, focus));
        if (!line.has_end) out.push_back(no_line_end(labels_.actual));
      }
      e += removed;
      a += r;
      i = removals_end + r;
    }
    // What is not shown is counted, not rendered: a row for each line left, and a note for a
    // last line without a line end.
    total = out.size();
    for (; i < hunk.end_op; ++i) {
      ++total;
      if (ops[i] != Op::Add && !expected_[e++].has_end) ++total;
      if (ops[i] == Op::Keep) ++a;
      if (ops[i] == Op::Add && !actual_[a++].has_end) ++total;
    }
    return out;
  }

 private:
  std::string row(std::optional<std::size_t> expected_number,
                  std::optional<std::size_t> actual_number, char marker, std::string_view text,
                  Whitespace whitespace, std::size_t focus) const {
    std::string out = padded(expected_number, width_) + " " + padded(actual_number, width_) + " ";
    out += marker;
    if (!text.empty()) {
      out += ' ';
      out += shown_line(text, whitespace, focus, limits_.max_line_bytes);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  }

  std::string no_line_end(std::string_view label) const {
    return std::string(2 * width_ + 2, ' ') + "\\ " + std::string(label) +
           " ends here, without a line end\n";
  }

  const std::vector<Line>& expected_;
  const std::vector<Line>& actual_;
  const DiffLabels& labels_;
  const DiffLimits& limits_;
  std::size_t width_;
};

// ---- What each side is ---------------------------------------------------------------------

// Why a side is not text, or nothing when it is.
std::optional<std::string> not_text_because(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return "holds a NUL byte";
  std::size_t invalid = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = next_utf8_sequence(bytes.substr(at));
    if (!sequence.valid) invalid += sequence.length;
    at += sequence.length;
  }
  if (invalid * 4 > bytes.size()) return "mostly bytes that are not UTF-8";
  return std::nullopt;
}

// "- LABEL: 16 bytes, 1 line"; lines are not counted in outputs shown as bytes.
std::string side_summary(char marker, std::string_view label, std::string_view bytes,
                         std::optional<std::size_t> line_count,
                         const std::optional<std::string>& not_text) {
  std::string out = std::string(1, marker) + " " + std::string(label) + ": ";
  if (bytes.empty()) return out + "empty\n";
  out += count_of(bytes.size(), "byte", "bytes");
  if (not_text) return out + ", not text (" + *not_text + ")\n";
  if (line_count) {
    out += ", ";
    out += count_of(*line_count, "line", "lines");
  }
  return out + "\n";
}

// ---- Outputs that are not text -------------------------------------------------------------

constexpr std::size_t kHexRow = 16;

std::string hex_row(char marker, std::string_view bytes, std::size_t row_start) {
  std::string out(1, marker);
  out += " ";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(row_start >> shift) & 0xF];
  out += " ";
  std::string printable;
  for (std::size_t i = row_start; i < row_start + kHexRow; ++i) {
    out += " ";
    if (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      append_hex_byte(out, byte);
      printable += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    } else {
      out += "  ";
    }
  }
  return out + "  |" + printable + "|\n";
}

std::string binary_view(std::string_view expected, std::string_view actual,
                        const DiffLabels& labels) {
  const std::size_t offset = first_difference(expected, actual);
  std::string out = "first difference at byte " + std::to_string(offset) + " (0x";
  std::string hex;
  for (std::size_t value = offset; value > 0 || hex.empty(); value >>= 4) {
    hex.insert(hex.begin(), kHexDigits[value & 0xF]);
  }
  out += hex + ")";
  if (offset == std::min(expected.size(), actual.size())) {
    out +=
        ", where " + (expected.size() < actual.size() ? labels.expected : labels.actual) + " ends";
  }
  out += "\n";
  const std::size_t focus_row = offset / kHexRow;
  const std::size_t first_row = focus_row == 0 ? 0 : focus_row - 1;
  for (std::size_t row = first_row; row <= focus_row + 1; ++row) {
    const std::size_t start = row * kHexRow;
    if (start < expected.size()) out += hex_row('-', expected, start);
    if (start < actual.size()) out += hex_row('+', actual, start);
    if (row == focus_row) {
      // A caret under the first differing byte: marker, address and the columns before it.
      out += std::string(2 + 8 + 1 + 3 * (offset - start) + 1, ' ') + "^^\n";
    }
  }
  return out;
}

// ---- Line ends -----------------------------------------------------------------------------

// Whether the two are equal once every CR before a LF is dropped.
bool equal_but_for_carriage_returns(std::string_view a, std::string_view b) {
  const auto is_dropped = [](std::string_view text, std::size_t i) {
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < a.size() && is_dropped(a, i)) ++i;
    while (j < b.size() && is_dropped(b, j)) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

std::string_view line_end_style(std::string_view bytes) {
  std::size_t crlf = 0;
  std::size_t lf = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i > 0 && bytes[i - 1] == '\r') {
      ++crlf;
    } else {
      ++lf;
    }
  }
  if (crlf == 0 && lf == 0) return "no line ends";
  if (crlf == 0) return "LF line ends";
  if (lf == 0) return "CR LF line ends";
  return "a mix of CR LF and LF line ends";
}

}  // namespace

std::string render_difference(std::string_view expected, std::string_view actual,
                              const DiffLabels& labels, const DiffLimits& limits) {
  const std::optional<std::string> expected_not_text = not_text_because(expected);
  const std::optional<std::string> actual_not_text = not_text_because(actual);
  const bool binary = expected_not_text || actual_not_text;
  const std::vector<Line> expected_lines = binary ? std::vector<Line>{} : split_lines(expected);
  const std::vector<Line> actual_lines = binary ? std::vector<Line>{} : split_lines(actual);

  const auto line_count = [&](const std::vector<Line>& lines) {
    return binary ? std::nullopt : std::optional<std::size_t>(lines.size());
  };
  std::string out =
      side_summary('-', labels.expected, expected, line_count(expected_lines), expected_not_text);
  out += side_summary('+', labels.actual, actual, line_count(actual_lines), actual_not_text);
  if (expected == actual) return out + "the two are the same\n";
  if (binary) return out + binary_view(expected, actual, labels);

  const EditScript script = edit_script(expected_lines, actual_lines, limits.max_edit_cost);
  if (!script.minimal) {
    out += "more than " + std::to_string(limits.max_edit_cost) +
           " lines differ: no line-by-line match was searched, and the changed stretch is "
           "shown whole\n";
  }
  const std::vector<Hunk> hunks = group_into_hunks(script.ops, limits.context_lines);
  const HunkPrinter printer(expected_lines, actual_lines, labels, limits);
  std::size_t shown = 0;
  std::size_t left_out_lines = 0;
  std::size_t left_out_hunks = 0;
  for (const Hunk& hunk : hunks) {
    const std::size_t room = limits.max_lines - std::min(shown, limits.max_lines);
    std::size_t total = 0;
    const std::vector<std::string> lines = printer.lines(script.ops, hunk, room, total);
    const std::size_t shown_here = std::min(room, lines.size());
    for (std::size_t i = 0; i < shown_here; ++i) out += lines[i];
    shown += shown_here;
    if (total > shown_here) {
      left_out_lines += total - shown_here;
      ++left_out_hunks;
    }
  }
  if (left_out_lines > 0) {
    out += "... the diff is cut here: " + count_of(left_out_lines, "more line", "more lines") +
           " in " + count_of(left_out_hunks, "hunk", "hunks") + " left out\n";
  }
  if (equal_but_for_carriage_returns(expected, actual)) {
    out += "only the line ends differ: " + labels.expected + " has " +
           std::string(line_end_style(expected)) + ", " + labels.actual + " has " +
           std::string(line_end_style(actual)) + "\n";
  }
  return out;
}

std::string visible_text(std::string_view bytes) {
  return escape(bytes, Whitespace::Keep, true);
}

}  // namespace harness

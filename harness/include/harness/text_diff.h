// How two outputs differ, as text a person reads in a failure report: a line diff with the
// line numbers of both sides, or a hex view of the first difference when the outputs are not
// text. The result holds no control byte but line ends and tabs, and only valid UTF-8, so it is
// safe on a terminal and inside JSON and XML reports. Plain markers, no colour.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// What each side is called in the view: the golden file's path, "kiv's standard output".
struct DiffLabels {
  std::string expected;
  std::string actual;
};

// Bounds that keep a view readable whatever the inputs are.
struct DiffLimits {
  // Unchanged lines shown around each change.
  std::size_t context_lines = 3;
  // Lines of hunks (headers included) before the view is cut.
  std::size_t max_lines = 200;
  // Bytes of one line shown before the rest of it is cut.
  std::size_t max_line_bytes = 300;
  // Inserted plus removed lines beyond which no minimal diff is searched: the changed stretch
  // is then shown whole, removed and then added, so that time and memory stay bounded.
  std::size_t max_edit_cost = 1000;
};

// The difference of `actual` from `expected`, which are not expected to be equal:
//
//   - LABEL_EXPECTED: 16 bytes, 1 line
//   + LABEL_ACTUAL: 22 bytes, 2 lines
//   @@ -1 +1,2 @@
//   1 1   AGENT	STATE	PID
//     2 + extra
//
// Each hunk line has the line number on the expected side, the one on the actual side, and
// then " " for an unchanged line, "-" for a line only in `expected` and "+" for one only in
// `actual`. In changed lines tabs show as \t and trailing spaces as ·; everywhere a carriage
// return shows as \r, a byte-order mark as \ufeff, other control characters and invisible
// format characters as \x1b or \u202e, and bytes that are not UTF-8 as \xff. A side whose last
// line has no line end says so in words below that line. Outputs that are not text (a NUL
// byte, or mostly bytes that are not UTF-8) get the offset of their first difference and a hex
// view around it instead. Every line of the result ends with "\n".
std::string render_difference(std::string_view expected, std::string_view actual,
                              const DiffLabels& labels, const DiffLimits& limits = {});

// One line of output made safe to show: control characters, invisible format characters and
// bytes that are not UTF-8 escaped as above, tabs and line feeds kept, a carriage return shown
// as \r. For texts that are shown whole rather than compared.
std::string visible_text(std::string_view bytes);

}  // namespace harness

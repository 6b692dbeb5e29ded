// The two terminals, the console attribute mapping and the colour decision.
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "terminal/console_terminal.h"
#include "terminal/terminfo.h"
#include "terminal/terminfo_terminal.h"

namespace harness {
namespace {

// Records what reaches standard output, and in which order relative to console changes.
struct Log {
  // Both the stream and the fake console append here, so one list shows writes, flushes and
  // attribute changes in the order they happened.
  std::vector<std::string> events;
  // Only the bytes written to the stream, without flushes or console changes.
  std::string written;
};

class RecordingStream final : public OutputStream {
 public:
  explicit RecordingStream(Log& log, bool fail_flush = false)
      : log_(log), fail_flush_(fail_flush) {}
  void write_all(std::string_view bytes) override {
    log_.written += bytes;
    log_.events.push_back("write " + std::string(bytes));
  }
  // The flush is logged before any throw, so a failing flush still appears in the event order.
  void flush() override {
    log_.events.push_back("flush");
    if (fail_flush_) throw IoError(OsError(32));
  }

 private:
  Log& log_;
  bool fail_flush_;
};

class FakeConsole final : public Console {
 public:
  FakeConsole(Log& log, std::optional<std::uint16_t> attributes)
      : log_(log), attributes_(attributes) {}
  // The preset attributes, or none to act as a console that cannot report its current colours.
  std::optional<std::uint16_t> text_attributes() override { return attributes_; }
  void set_text_attributes(std::uint16_t attributes) override {
    char text[16];
    // Logs the attributes as hex, such as "attr 0x1E"; 16 bytes hold the prefix and up to four hex
    // digits.
    std::snprintf(text, sizeof text, "attr 0x%02X", attributes);
    log_.events.push_back(text);
  }

 private:
  Log& log_;
  std::optional<std::uint16_t> attributes_;
};

// A terminfo entry named "test" with only the given numbers and strings.
TermInfo entry(std::map<std::string, std::uint32_t> numbers,
               std::map<std::string, std::string> strings) {
  TermInfo info;
  info.names = {"test"};
  info.numbers = std::move(numbers);
  info.strings = std::move(strings);
  return info;
}

const std::map<std::string, std::string> kAnsiColours = {
    {"setaf", "\x1b[3%p1%dm"}, {"setab", "\x1b[4%p1%dm"}, {"sgr0", "\x1b[0m"}};

// Builds a terminal over a throwaway stream only to ask its colour count.
std::uint32_t color_count(std::map<std::string, std::uint32_t> numbers,
                          std::map<std::string, std::string> strings) {
  Log log;
  return TerminfoTerminal(entry(std::move(numbers), std::move(strings)),
                          std::make_unique<RecordingStream>(log))
      .color_count();
}

// The colours number counts only when both setaf and setab exist. A missing colors number also
// gives 0.
TEST(TerminfoTerminal, CountsColoursOnlyWithBothSetafAndSetab) {
  EXPECT_EQ(color_count({{"colors", 8}}, kAnsiColours), 8u);
  EXPECT_EQ(color_count({}, kAnsiColours), 0u);
  EXPECT_EQ(color_count({{"colors", 8}}, {{"setaf", "\x1b[3%p1%dm"}}), 0u);
  EXPECT_EQ(color_count({{"colors", 8}}, {{"setab", "\x1b[4%p1%dm"}}), 0u);
}

struct ForegroundCase {
  std::optional<std::uint32_t> colors;
  Color color;
  bool issued;
  std::string bytes;
};

// This setaf template expands colours below 8, 8 to 15 and from 16 up in three separate ways.
// setab is present only so the colour count is not zero.
TEST(TerminfoTerminal, SetForegroundFallsBackFromBrightAndRefusesWhatItCannotShow) {
  const std::string xterm_setaf =
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  // With 8 colours, bright 8 to 15 fall back to colour - 8: 10 becomes 2 and gives "\x1b[32m", 15
  // gives "\x1b[37m". 16 is refused and nothing is written. With 16 colours, 10 is sent as is.
  // Without colours, or with zero, every colour is refused.
  const std::vector<ForegroundCase> cases = {
      {8, 2, true, "\x1b[32m"},           {8, 10, true, "\x1b[32m"},    {8, 8, true, "\x1b[30m"},
      {8, 15, true, "\x1b[37m"},          {8, 16, false, ""},           {16, 10, true, "\x1b[92m"},
      {256, 100, true, "\x1b[38;5;100m"}, {std::nullopt, 2, false, ""}, {0, 1, false, ""},
  };
  for (const ForegroundCase& c : cases) {
    std::map<std::string, std::uint32_t> numbers;
    if (c.colors) numbers["colors"] = *c.colors;
    std::map<std::string, std::string> strings = {{"setaf", xterm_setaf}, {"setab", "x"}};
    Log log;
    TerminfoTerminal terminal(entry(numbers, strings), std::make_unique<RecordingStream>(log));
    EXPECT_EQ(terminal.set_foreground(c.color), c.issued) << c.color;
    EXPECT_EQ(log.written, c.bytes) << c.color;
  }
}

TEST(TerminfoTerminal, ResetUsesTheFirstOfSgr0SgrAndOp) {
  struct ResetCase {
    std::map<std::string, std::string> strings;
    bool issued;
    std::string bytes;
  };
  // sgr0 is preferred. Without it, sgr is expanded with every parameter zero, so "%p1%d%p9%d"
  // gives "S00". Then op. With none of them, reset reports false and writes nothing.
  const std::vector<ResetCase> cases = {
      {{{"sgr0", "\x1b[0m"}, {"sgr", "S%p1%d"}, {"op", "O"}}, true, "\x1b[0m"},
      {{{"sgr", "S%p1%d%p9%d"}, {"op", "O"}}, true, "S00"},
      {{{"op", "\x1b[39;49m"}}, true, "\x1b[39;49m"},
      {{{"setaf", "x"}}, false, ""},
  };
  for (const ResetCase& c : cases) {
    Log log;
    TerminfoTerminal terminal(entry({}, c.strings), std::make_unique<RecordingStream>(log));
    EXPECT_EQ(terminal.reset(), c.issued);
    EXPECT_EQ(log.written, c.bytes);
  }
}

// "%s" applied to a number and "%l" on an empty stack both fail expansion. The errors arrive as
// IoError, and the final check shows that nothing was written before the failure.
TEST(TerminfoTerminal, ExpansionErrorsBecomeInvalidDataIoErrors) {
  Log log;
  TerminfoTerminal terminal(
      entry({{"colors", 8}}, {{"setaf", "%p1%s"}, {"setab", "x"}, {"sgr0", "%l"}}),
      std::make_unique<RecordingStream>(log));
  try {
    terminal.set_foreground(1);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.describe(),
              "Custom { kind: InvalidData, error: \"non-number on stack with %s\" }");
  }
  try {
    terminal.reset();
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.error().message(), "stack is empty");
  }
  EXPECT_EQ(log.written, "");
}

// The built-in entry has 8 colours and writes ANSI green before the text and the reset after it.
TEST(TerminfoTerminal, TheBuiltInMinttyEntryWritesAnsiGreenAndReset) {
  Log log;
  TerminfoTerminal terminal(builtin_cygwin_terminfo(), std::make_unique<RecordingStream>(log));
  EXPECT_EQ(terminal.color_count(), 8u);
  EXPECT_TRUE(terminal.set_foreground(kGreen));
  terminal.write_all("ok");
  EXPECT_TRUE(terminal.reset());
  EXPECT_EQ(log.written, "\x1b[32mok\x1b[0m");
}

// ---- Console ------------------------------------------------------------------------------

TEST(ConsoleAttributes, ColourBitsPermuteTheSameWayBothWays) {
  // The console swaps the red and blue bits compared with colour numbers. Colours 8 to 15 add the
  // intensity bit 0x08, and the background uses the same bits shifted up 4.
  const std::uint16_t foreground[8] = {0x0, 0x4, 0x2, 0x6, 0x1, 0x5, 0x3, 0x7};
  for (Color color = 0; color < 16; ++color) {
    const std::uint16_t fg =
        static_cast<std::uint16_t>(foreground[color & 7] | (color >= 8 ? 0x08 : 0));
    const std::uint16_t bg = static_cast<std::uint16_t>(fg << 4);
    EXPECT_EQ(foreground_attribute_bits(color), fg) << color;
    EXPECT_EQ(background_attribute_bits(color), bg) << color;
    EXPECT_EQ(foreground_from_attributes(fg), color) << color;
    EXPECT_EQ(background_from_attributes(bg), color) << color;
  }
  // Bright yellow on blue.
  EXPECT_EQ(foreground_from_attributes(0x1E), 11u);
  EXPECT_EQ(background_from_attributes(0x1E), 4u);
}

// 0x1E gives 11 on 4. A console with no attributes falls back to 7 on 0. Building the terminal
// writes and flushes nothing.
TEST(ConsoleTerminal, DefaultsComeFromTheConsoleElseWhiteOnBlack) {
  Log log;
  ConsoleTerminal known(std::make_unique<RecordingStream>(log),
                        std::make_unique<FakeConsole>(log, 0x1E));
  EXPECT_EQ(known.default_foreground(), 11u);
  EXPECT_EQ(known.default_background(), 4u);
  ConsoleTerminal unknown(std::make_unique<RecordingStream>(log),
                          std::make_unique<FakeConsole>(log, std::nullopt));
  EXPECT_EQ(unknown.default_foreground(), 7u);
  EXPECT_EQ(unknown.default_background(), 0u);
  EXPECT_TRUE(log.events.empty());
}

// Pending text is flushed before every attribute change, so it keeps its old colour. Green on the
// default background 4 is 0x02 | 0x10 = 0x12, and reset restores the console's own 0x1E.
TEST(ConsoleTerminal, FlushesBeforeEachAttributeChangeAndResetsToTheDefaults) {
  Log log;
  ConsoleTerminal terminal(std::make_unique<RecordingStream>(log),
                           std::make_unique<FakeConsole>(log, 0x1E));
  terminal.write_all("a ");
  EXPECT_TRUE(terminal.set_foreground(kGreen));
  terminal.write_all("ok");
  EXPECT_TRUE(terminal.reset());
  EXPECT_EQ(log.events, (std::vector<std::string>{"write a ", "flush", "attr 0x12", "write ok",
                                                  "flush", "attr 0x1E"}));
}

// The flush throws, yet the attribute change still happens and set_foreground reports true. Colour
// 9 on default background 0 is 0x08 | 0x04 = 0x0C.
TEST(ConsoleTerminal, FlushFailureDoesNotStopTheColourChange) {
  Log log;
  ConsoleTerminal terminal(std::make_unique<RecordingStream>(log, true),
                           std::make_unique<FakeConsole>(log, std::nullopt));
  EXPECT_TRUE(terminal.set_foreground(9));
  EXPECT_EQ(log.events, (std::vector<std::string>{"flush", "attr 0x0C"}));
}

// ---- Choosing the terminal and whether to colour ---------------------------------------

EnvLookup env_of(std::map<std::string, std::string> vars) {
  // Unset names give no value. The map is captured by copy, so the lookup outlives the argument.
  return [vars](const std::string& name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// With MSYSCON set to mintty.exe, an unknown TERM falls back to the built-in entry with 8 colours.
// Without TERM, or without that MSYSCON, the console terminal is used.
TEST(MakeStdoutTerminal, UsesTheMinttyEntryOrFallsBackToTheConsole) {
  auto mintty = make_stdout_terminal(env_of({{"TERM", "no-such-terminal-here"},
                                             {"TERMINFO_DIRS", "/nonexistent"},
                                             {"MSYSCON", "mintty.exe"}}));
  auto* terminfo = dynamic_cast<TerminfoTerminal*>(mintty.get());
  ASSERT_NE(terminfo, nullptr);
  EXPECT_EQ(terminfo->color_count(), 8u);

  auto no_term = make_stdout_terminal(env_of({{"MSYSCON", "mintty.exe"}}));
  EXPECT_NE(dynamic_cast<ConsoleTerminal*>(no_term.get()), nullptr);
  auto not_found = make_stdout_terminal(
      env_of({{"TERM", "no-such-terminal-here"}, {"TERMINFO_DIRS", "/nonexistent"}}));
  EXPECT_NE(dynamic_cast<ConsoleTerminal*>(not_found.get()), nullptr);
}

// Always colours even with NO_COLOR set and no terminal, and Never never colours. Auto needs a
// terminal and no no_capture, and a non-empty NO_COLOR turns it off. An empty NO_COLOR does not.
TEST(UseColor, FollowsTheModeCaptureTerminalAndNoColor) {
  struct Case {
    ColorMode mode;
    bool no_capture;
    bool terminal;
    std::map<std::string, std::string> env;
    bool expected;
  };
  const std::vector<Case> cases = {
      {ColorMode::Always, true, false, {{"NO_COLOR", "1"}}, true},
      {ColorMode::Never, false, true, {}, false},
      {ColorMode::Auto, false, true, {}, true},
      {ColorMode::Auto, true, true, {}, false},
      {ColorMode::Auto, false, false, {}, false},
      {ColorMode::Auto, false, true, {{"NO_COLOR", "1"}}, false},
      {ColorMode::Auto, false, true, {{"NO_COLOR", ""}}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(use_color(c.mode, c.no_capture, c.terminal, env_of(c.env)), c.expected)
        << "case " << i;
  }
}

}  // namespace
}  // namespace harness

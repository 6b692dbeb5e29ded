/*
 * Builds the text printed when a golden check of kiv fails: a first line on how kiv ended or which
 * file differs, what ran, the streams or a line diff, and the command that re-records the test.
 * Words are quoted for a ShellSyntax that defaults to the host's, fixed at build time. The accept
 * command names golden_live as set_invoked_as last recorded it, kept behind a mutex so that it can
 * be set and read from different threads.
 */
#include "live/failure_views.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "harness/text_diff.h"

#ifndef GOLDEN_LIVE_CMD_SHELL
#error "GOLDEN_LIVE_CMD_SHELL must say whether the suite is built for Windows' cmd"
#endif

namespace live {
namespace {

// The last lines of a stream shown in an exit-code view, and at most this many bytes of them.
constexpr std::size_t kStreamLines = 40;
constexpr std::size_t kStreamBytes = 4096;

std::mutex invoked_as_mutex;
std::string& invoked_as_storage() {
  static std::string program = "golden_live";
  return program;
}

std::string count_of(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Characters that a shell reads as plain text in an unquoted word.
bool is_plain_word(std::string_view word, ShellSyntax shell) {
  // An empty word is never plain, so it gets quoted and stays one empty argument instead of
  // vanishing from the command line.
  if (word.empty()) return false;
  return std::all_of(word.begin(), word.end(), [shell](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Only the POSIX set has '%', which cmd expands. Only the cmd set has the backslash, which a
    // POSIX shell treats as an escape but which Windows paths are built from.
    const std::string_view safe = shell == ShellSyntax::Posix ? "_-./:=@%+," : "_-./:=@+,\\";
    return safe.find(c) != std::string_view::npos;
  });
}

std::string quoted_word(std::string_view word, ShellSyntax shell) {
  if (is_plain_word(word, shell)) return std::string(word);
  if (shell == ShellSyntax::WindowsCmd) {
    std::string quoted = "\"";
    quoted += word;
    return quoted + '"';
  }
  std::string quoted = "'";
  // Inside single quotes a POSIX shell takes everything literally, so each single quote closes the
  // quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string shown_working_dir(const Invocation& invocation) {
  if (!invocation.working_dir) return "golden_live's own (none set for this run)";
  const std::string& dir = *invocation.working_dir;
  // A directory under the sandbox home is shown relative to it, so the view does not carry the
  // run's temporary path: home /tmp/h1 and directory /tmp/h1/repo give "<sandbox home>/repo".
  if (!invocation.home.empty() && dir.starts_with(invocation.home)) {
    return "<sandbox home>" + dir.substr(invocation.home.size());
  }
  return dir;
}

// The lines of what ran, each indented under the view's first line.
std::string what_ran(const Invocation& invocation, ShellSyntax shell) {
  return "  command: " + harness::visible_text(command_line(invocation, shell)) + "\n" +
         "  program: " + harness::visible_text(invocation.program) + "\n" +
         "  working directory: " + harness::visible_text(shown_working_dir(invocation)) + "\n";
}

// One stream of kiv as text, each line behind "  | ", cut to its last lines when long: the end
// of what a program wrote is where it says why it stopped.
std::string stream_section(std::string_view title, const Bytes& bytes) {
  if (bytes.empty()) return std::string(title) + ": empty\n";
  const std::string_view text = as_text(bytes);
  std::vector<std::string_view> lines;
  // Splits on '\n' without keeping it. A final line end adds no empty line, because the loop stops
  // once from reaches the end; a missing one is noted after the lines instead.
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  // Keeps the last 40 lines (100 lines give first = 60), then drops more from the front while
  // their bytes, each counted with its line end, exceed 4096, but never the last line.
  std::size_t first = lines.size() - std::min(lines.size(), kStreamLines);
  std::size_t kept_bytes = 0;
  for (std::size_t i = first; i < lines.size(); ++i) kept_bytes += lines[i].size() + 1;
  while (first + 1 < lines.size() && kept_bytes > kStreamBytes)
    kept_bytes -= lines[first++].size() + 1;

  std::string out = std::string(title) + " (" + count_of(bytes.size(), "byte", "bytes") + "):\n";
  if (first > 0) {
    out += "  | ... " + count_of(first, "earlier line", "earlier lines") + " left out\n";
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Only the last line can be this long, since the loop above drops any earlier line while the
    // kept bytes exceed 4096. It shows its final 4096 bytes or a few fewer.
    if (line.size() > kStreamBytes) {
      // Never begin inside a UTF-8 sequence.
      std::size_t cut = line.size() - kStreamBytes;
      while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
      out += "  | [" + count_of(cut, "earlier byte", "earlier bytes") + " of this line left out] ";
      line.remove_prefix(cut);
    } else {
      out += "  | ";
    }
    out += harness::visible_text(line) + "\n";
  }
  if (text.back() != '\n') out += "  \\ no line end at the end\n";
  return out;
}

std::string accept_lines(const GoldenFile& file, ShellSyntax shell) {
  // The command comes last, where a reader's eye and a copy from the terminal end.
  std::string lines =
      "to accept kiv's new output as this test's golden files (then review them with `git diff "
      "tests/golden/live`), run:\n  ";
  lines += accept_command(invoked_as(), file.test_name, shell);
  return lines + '\n';
}

// Common names of the POSIX signals that end programs; their numbers are the same on every
// POSIX system that golden_live runs on.
std::string signal_name(int signal) {
  static constexpr std::array<std::pair<int, std::string_view>, 11> kNames{{
      {1, "SIGHUP"},
      {2, "SIGINT"},
      {3, "SIGQUIT"},
      {4, "SIGILL"},
      {6, "SIGABRT"},
      {8, "SIGFPE"},
      {9, "SIGKILL"},
      {11, "SIGSEGV"},
      {13, "SIGPIPE"},
      {14, "SIGALRM"},
      {15, "SIGTERM"},
  }};
  for (const auto& [number, name] : kNames) {
    // The name comes with a leading space and parentheses, and an unknown number gives an empty
    // string, so the caller appends it as is: 9 gives " (SIGKILL)", 7 gives nothing.
    if (number == signal) return " (" + std::string(name) + ")";
  }
  return {};
}

// What the Windows status codes that end programs most often mean.
std::string status_meaning(std::uint32_t status) {
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 9> kMeanings{{
      {0xC0000005, "an access violation"},
      {0xC00000FD, "a stack overflow"},
      {0xC0000409, "a fast fail, such as a stack buffer overrun"},
      {0xC0000094, "an integer division by zero"},
      {0xC000001D, "an illegal instruction"},
      {0xC0000135, "a DLL that was not found"},
      {0xC0000139, "an entry point that was not found"},
      {0xC000013A, "Ctrl-C"},
      {0x80000003, "a breakpoint"},
  }};
  for (const auto& [code, meaning] : kMeanings) {
    if (code == status) return " (" + std::string(meaning) + ")";
  }
  return {};
}

std::string hex_status(std::uint32_t status) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  // Prints eight upper-case hex digits from the top nibble down, padded with zeros: 5 becomes
  // 0x00000005.
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(status >> shift) & 0xF];
  return out;
}

}  // namespace

ShellSyntax host_shell() {
  return GOLDEN_LIVE_CMD_SHELL ? ShellSyntax::WindowsCmd : ShellSyntax::Posix;
}

void set_invoked_as(std::string program) {
  const std::lock_guard lock(invoked_as_mutex);
  invoked_as_storage() = std::move(program);
}

std::string invoked_as() {
  const std::lock_guard lock(invoked_as_mutex);
  return invoked_as_storage();
}

std::string command_line(const Invocation& invocation, ShellSyntax shell) {
  // The line always begins with kiv, whatever the invocation's program, and each argument follows
  // after one space: args {"live", "a b"} give kiv live 'a b' for POSIX.
  std::string line = "kiv";
  for (const std::string& arg : invocation.args) {
    line += ' ';
    line += quoted_word(arg, shell);
  }
  return line;
}

std::string accept_command(std::string_view program, std::string_view test_name,
                           ShellSyntax shell) {
  // Program and test name are quoted like any argument. For program ./golden_live and test
  // golden_x, POSIX gives GOLDEN_LIVE_UPDATE=1 ./golden_live --exact golden_x.
  const std::string run = quoted_word(program, shell) + " --exact " + quoted_word(test_name, shell);
  if (shell == ShellSyntax::Posix) return "GOLDEN_LIVE_UPDATE=1 " + run;
  // No space before "&&": cmd would keep it in the value, and only "1" re-records.
  return "cmd /C \"set GOLDEN_LIVE_UPDATE=1&& " + run + "\"";
}

std::string how_it_ended(int exit_code, int signal) {
  if (signal != 0) {
    return "was killed by signal " + std::to_string(signal) + signal_name(signal);
  }
  if (exit_code < 0) {
    // Only Windows reports negative codes: an NTSTATUS such as 0xC0000005.
    const auto status = static_cast<std::uint32_t>(exit_code);
    return "ended with status " + hex_status(status) + status_meaning(status);
  }
  return "exited with code " + std::to_string(exit_code);
}

std::string stdout_view(const CommandResult& result, const Bytes& golden, const GoldenFile& file,
                        ShellSyntax shell) {
  std::string view = "kiv's standard output differs from its golden file " +
                     harness::visible_text(file.shown_path) + "\n";
  view += what_ran(result.invocation, shell);
  view += harness::render_difference(as_text(golden), as_text(result.stdout_bytes),
                                     {file.shown_path, "kiv's standard output"});
  return view + accept_lines(file, shell);
}

std::string exit_code_view(const CommandResult& result, std::int32_t expected,
                           const std::optional<GoldenFile>& file, ShellSyntax shell) {
  std::string view = "kiv ";
  view += how_it_ended(result.exit_code, result.signal);
  if (result.signal != 0) view += " and has no exit code";
  view += ", but this test expects exit code " + std::to_string(expected);
  if (file) {
    view += " (";
    view += harness::visible_text(file->shown_path);
    view += ')';
  }
  view += '\n';
  view += what_ran(result.invocation, shell);
  // Standard error comes before standard output, and each is shown even when empty, as a line that
  // says so.
  view += stream_section("kiv's standard error", result.stderr_bytes);
  view += stream_section("kiv's standard output", result.stdout_bytes);
  if (file) view += accept_lines(*file, shell);
  return view;
}

}  // namespace live

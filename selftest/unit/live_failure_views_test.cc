// The pieces of the failure views that golden_live prints before an exit-code or output report.
#include "live/failure_views.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using live::ShellSyntax;

// Command lines show the program "/opt/kiv" by its file name "kiv". The views write the
// "/tmp/.tmpAbCdEf" prefix of the working directory as "<sandbox home>".
live::Invocation fork_of(std::string source) {
  return live::Invocation{
      "/opt/kiv", {"live", "fork", std::move(source), "new"}, std::nullopt, "/tmp/.tmpAbCdEf"};
}

TEST(CommandLine, QuotesOnlyWhatTheShellWouldSplitOrExpand) {
  // An argument made only of characters the shell leaves alone stays bare.
  EXPECT_EQ(live::command_line(fork_of("../etc/passwd"), ShellSyntax::Posix),
            "kiv live fork ../etc/passwd new");
  EXPECT_EQ(live::command_line(fork_of("two words"), ShellSyntax::Posix),
            "kiv live fork 'two words' new");
  // A single quote inside single quotes is written as '\'' (close, escaped quote, reopen), and
  // $HOME stays literal inside them.
  EXPECT_EQ(live::command_line(fork_of("it's $HOME"), ShellSyntax::Posix),
            "kiv live fork 'it'\\''s $HOME' new");
  // An empty argument becomes '' so that it is not lost.
  EXPECT_EQ(live::command_line(fork_of(""), ShellSyntax::Posix), "kiv live fork '' new");
  // cmd gets double quotes, and backslashes there need no quoting.
  EXPECT_EQ(live::command_line(fork_of("two words"), ShellSyntax::WindowsCmd),
            "kiv live fork \"two words\" new");
  EXPECT_EQ(live::command_line(fork_of("..\\etc"), ShellSyntax::WindowsCmd),
            "kiv live fork ..\\etc new");
}

TEST(AcceptCommand, SetsTheVariableForThatRunAlone) {
  // The VAR=value prefix sets the variable for this one command; a path with a space is quoted
  // like any other argument.
  EXPECT_EQ(
      live::accept_command("build/tests/golden_live", "golden_list_empty", ShellSyntax::Posix),
      "GOLDEN_LIVE_UPDATE=1 build/tests/golden_live --exact golden_list_empty");
  EXPECT_EQ(live::accept_command("/my build/golden_live", "golden_list_empty", ShellSyntax::Posix),
            "GOLDEN_LIVE_UPDATE=1 '/my build/golden_live' --exact golden_list_empty");
  // In cmd a space before "&&" would end up in the value, which then re-records nothing.
  EXPECT_EQ(live::accept_command("C:\\my build\\golden_live.exe", "golden_list_empty",
                                 ShellSyntax::WindowsCmd),
            "cmd /C \"set GOLDEN_LIVE_UPDATE=1&& \"C:\\my build\\golden_live.exe\" --exact "
            "golden_list_empty\"");
}

TEST(HowItEnded, NamesSignalsAndWindowsStatuses) {
  // A code of -1 together with a signal number means the process was killed by that signal; 9 is
  // named, while 64 has no name here.
  EXPECT_EQ(live::how_it_ended(3, 0), "exited with code 3");
  EXPECT_EQ(live::how_it_ended(-1, 9), "was killed by signal 9 (SIGKILL)");
  EXPECT_EQ(live::how_it_ended(-1, 64), "was killed by signal 64");
  // Windows statuses are shown in hex, with a description for the two named here.
  EXPECT_EQ(live::how_it_ended(static_cast<int>(0xC0000005u), 0),
            "ended with status 0xC0000005 (an access violation)");
  EXPECT_EQ(live::how_it_ended(static_cast<int>(0xC00000FDu), 0),
            "ended with status 0xC00000FD (a stack overflow)");
  EXPECT_EQ(live::how_it_ended(static_cast<int>(0xE0434352u), 0), "ended with status 0xE0434352");
}

TEST(ExitCodeView, ShowsTheTextOfBothStreamsSafely) {
  live::CommandResult result;
  result.exit_code = 0;
  // 17 bytes: "warn\r\n" is 6 and "bad \xff byte\x07" is 11. The CR, the invalid byte and the bell
  // are escaped, and the missing final line end is noted.
  const std::string err = "warn\r\nbad \xff byte\x07";
  result.stderr_bytes.assign(err.begin(), err.end());
  result.invocation = fork_of("src");
  result.invocation.working_dir = "/tmp/.tmpAbCdEf/repo";
  // The second argument is the exit code the test expects.
  EXPECT_EQ(live::exit_code_view(result, 1, std::nullopt, ShellSyntax::Posix),
            "kiv exited with code 0, but this test expects exit code 1\n"
            "  command: kiv live fork src new\n"
            "  program: /opt/kiv\n"
            "  working directory: <sandbox home>/repo\n"
            "kiv's standard error (17 bytes):\n"
            "  | warn\\r\n"
            "  | bad \\xff byte\\x07\n"
            "  \\ no line end at the end\n"
            "kiv's standard output: empty\n");
}

TEST(ExitCodeView, ALongLineKeepsItsEnd) {
  live::CommandResult result;
  result.exit_code = 2;
  // 5000 'a's plus "the reason\n" make 5011 bytes. Of the 5010-byte line, leaving out 914 keeps
  // its last 4096 bytes, which end in the reason.
  const std::string err = std::string(5000, 'a') + "the reason\n";
  result.stderr_bytes.assign(err.begin(), err.end());
  result.invocation = fork_of("src");
  const std::string view = live::exit_code_view(result, 1, std::nullopt, ShellSyntax::Posix);
  EXPECT_NE(view.find("kiv's standard error (5011 bytes):\n"
                      "  | [914 earlier bytes of this line left out] aaaa"),
            std::string::npos)
      << view;
  EXPECT_NE(view.find("aaathe reason\nkiv's standard output: empty\n"), std::string::npos) << view;
}

}  // namespace

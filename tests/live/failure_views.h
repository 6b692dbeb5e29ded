// What a failing check of kiv's run prints as the test's own output just before its report, so
// that a kiv developer sees what changed, why, and how to accept it, without running anything
// again. Views hold no control byte but line ends and tabs, and only valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "live/command.h"

namespace live {

// How a command line is written for the shell that a user of this platform types into.
enum class ShellSyntax { Posix, WindowsCmd };
ShellSyntax host_shell();

// golden_live as it was started (its argv[0]), for the accept command; "golden_live" until
// its main records it.
void set_invoked_as(std::string program);
std::string invoked_as();

// "kiv live fork ../etc/passwd safe-new": the arguments as typed, quoted where the shell
// would otherwise split or expand them.
std::string command_line(const Invocation& invocation, ShellSyntax shell = host_shell());

// The command that re-records the golden files of one test: `GOLDEN_LIVE_UPDATE=1 PROGRAM
// --exact TEST` (in cmd, a child cmd that sets the variable for that run alone).
std::string accept_command(std::string_view program, std::string_view test_name,
                           ShellSyntax shell = host_shell());

// How a child ended: "exited with code 3", "was killed by signal 9 (SIGKILL)", or on Windows
// "ended with status 0xC0000005 (an access violation)".
std::string how_it_ended(int exit_code, int signal);

// A golden file that a check compares with: its path from the project root, and the test
// whose golden files it belongs to.
struct GoldenFile {
  std::string shown_path;
  std::string test_name;
};

// The view of standard output that differs from its golden file: which file, what ran, a line
// diff of golden (-) against kiv's output (+), and the accept command.
std::string stdout_view(const CommandResult& result, const Bytes& golden, const GoldenFile& file,
                        ShellSyntax shell = host_shell());

// The view of an exit code that differs from the expected one: the command, how kiv ended,
// its standard error and standard output (the last lines of each when long), and, for a code
// from a golden file, the accept command.
std::string exit_code_view(const CommandResult& result, std::int32_t expected,
                           const std::optional<GoldenFile>& file = std::nullopt,
                           ShellSyntax shell = host_shell());

}  // namespace live

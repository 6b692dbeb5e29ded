// Running `kiv live ...` once, with the sandbox home standing in for the user's home.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "harness/system.h"

namespace live {

using harness::Bytes;

// A child command not yet started: the program under test, its arguments, the variables
// added to the inherited environment and an optional working directory.
class PreparedCommand {
 public:
  // `home` is the sandbox home the command runs in, for showing paths relative to it.
  PreparedCommand(harness::platform::ChildCommand child, std::string home)
      : child_(std::move(child)), home_(std::move(home)) {}

  PreparedCommand& arg(std::string value) &;
  PreparedCommand&& arg(std::string value) &&;
  PreparedCommand& current_dir(std::string dir) &;
  PreparedCommand&& current_dir(std::string dir) &&;

  const harness::platform::ChildCommand& child() const { return child_; }
  const std::string& home() const { return home_; }

 private:
  harness::platform::ChildCommand child_;
  std::string home_;
};

// What ran: enough to show a person the command as they would type it.
struct Invocation {
  std::string program;
  std::vector<std::string> args;  // after the program, beginning with "live"
  std::optional<std::string> working_dir;
  std::string home;  // the sandbox home
};

// What one run returned. `exit_code` is -1 when the child ended without one (a signal).
struct CommandResult {
  int exit_code = -1;
  Bytes stdout_bytes;
  Bytes stderr_bytes;
  int signal = 0;  // the POSIX signal that ended the child, 0 when it exited
  Invocation invocation;
};

// `kiv_binary()` with first argument "live" and HOME, USERPROFILE and MOK_HOME pointing into
// the sandbox home `home`. Starts nothing.
PreparedCommand live_command(const std::string& home);

// Runs the command to its end, reading both pipes meanwhile. A child that cannot be started
// or read fails the test with "`message`: <error description>"; any exit code is a result.
// With KIV_TIMEOUT set, a child still running after that many seconds is killed with its
// process group and the test fails with "`message`: timed out after <KIV_TIMEOUT> s" and the
// output read until then; a malformed KIV_TIMEOUT fails the test before anything starts.
CommandResult run_command(PreparedCommand command, std::string_view message,
                          std::source_location where = std::source_location::current());

// The exit-code check of a test that expects a fixed code: on a mismatch the test first prints
// what ran, how it ended and what kiv wrote (the exit-code view), then fails with the equality
// report of the two codes and `message`.
void check_exit_code(const CommandResult& result, std::int32_t expected,
                     std::string_view message = {},
                     std::source_location where = std::source_location::current());

}  // namespace live

/*
 * Builds and runs one `kiv live ...` child per test. live_command fills a ChildCommand with the
 * binary, the "live" argument and the sandbox variables, and the arg and current_dir overloads add
 * to it. run_command reads KIV_TIMEOUT before starting anything, runs the child to its end and
 * packs its exit code, output and an Invocation into a CommandResult. check_exit_code compares
 * that code with a fixed expectation.
 */
#include "live/command.h"

#include "harness/capture.h"
#include "harness/check.h"
#include "live/failure_views.h"
#include "live/project_paths.h"
#include "live/run_time_limit.h"
#include "live/utf8.h"

namespace live {
namespace platform = harness::platform;

PreparedCommand& PreparedCommand::arg(std::string value) & {
  child_.args.push_back(std::move(value));
  return *this;
}

// The rvalue overload lets a chain such as live_command(home).arg("list") stay an rvalue, so the
// finished command can be moved into run_command's by-value parameter.
PreparedCommand&& PreparedCommand::arg(std::string value) && {
  child_.args.push_back(std::move(value));
  return std::move(*this);
}

PreparedCommand& PreparedCommand::current_dir(std::string dir) & {
  child_.working_dir = std::move(dir);
  return *this;
}

PreparedCommand&& PreparedCommand::current_dir(std::string dir) && {
  child_.working_dir = std::move(dir);
  return std::move(*this);
}

PreparedCommand live_command(const std::string& home) {
  platform::ChildCommand child;
  child.program = kiv_binary();
  child.args.push_back("live");
  child.env_additions.emplace_back("HOME", home);
  child.env_additions.emplace_back("USERPROFILE", home);
  child.env_additions.emplace_back("MOK_HOME", platform::join_path(home, ".mok"));
  return PreparedCommand(std::move(child), home);
}

CommandResult run_command(PreparedCommand command, std::string_view message,
                          std::source_location where) {
  // Read before the child starts, so a malformed KIV_TIMEOUT fails the test with nothing run; an
  // absent one leaves the child without a timeout.
  const auto limit = run_time_limit_from_env();
  if (!limit.ok()) harness::fail(std::string(message) + ": " + limit.error(), where);
  platform::ChildCommand child = command.child();
  if (limit.value()) child.timeout_seconds = limit.value()->seconds;

  platform::ChildResult result = harness::expect(platform::run_child(child), message, where);
  if (result.timed_out) {
    // What the program said before it stalled is usually the best clue to why it did.
    harness::fail(std::string(message) + ": timed out after " + limit.value()->text + " s" +
                      "\nstdout so far: " + harness::quoted(lossy_text(result.stdout_bytes)) +
                      "\nstderr so far: " + harness::quoted(lossy_text(result.stderr_bytes)),
                  where);
  }
  // The Invocation is built from the same ChildCommand that ran, timeout included, so what is
  // shown matches what was executed.
  return CommandResult{result.exit_code, std::move(result.stdout_bytes),
                       std::move(result.stderr_bytes), result.signal,
                       Invocation{std::move(child.program), std::move(child.args),
                                  std::move(child.working_dir), command.home()}};
}

void check_exit_code(const CommandResult& result, std::int32_t expected, std::string_view message,
                     std::source_location where) {
  if (result.exit_code != expected) harness::print(exit_code_view(result, expected));
  harness::check_eq(result.exit_code, expected, message, where);
}

}  // namespace live

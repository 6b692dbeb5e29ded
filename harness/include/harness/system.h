// What a suite that runs programs needs from the operating system: child processes with their
// environment, working directory and time limit; unique and temporary directories and their
// safe removal; reading and writing files; joining paths; environment variables; and a way to
// write to standard error that no test's output capture takes in. The same calls and the same
// behaviour on POSIX and on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/result.h"

namespace harness {

// Bytes as the harness passes them around: a file's contents, a child's or a test's output.
using Bytes = std::vector<std::uint8_t>;

}  // namespace harness

namespace harness::platform {

using harness::Bytes;

// ---- Environment and process identity ----------------------------------------------------

// The variable's value, or nothing when it is unset or its value is not valid UTF-8.
std::optional<std::string> env_var(const std::string& name);
// True when the variable is set, whatever its value.
bool env_var_is_set(const std::string& name);
// The separator of path lists in variables such as PATH: ':' on POSIX, ';' on Windows.
char path_list_separator();
// This process's id.
std::uint32_t current_pid();

// ---- Files and directories ---------------------------------------------------------------

// Joins with the platform's separator.
std::string join_path(std::string_view base, std::string_view name);
Status<> create_dir_all(const std::string& path);
// Creates or truncates the file and writes all bytes.
Status<> write_file(const std::string& path, std::string_view bytes);
Result<Bytes> read_file(const std::string& path);
// Renames `from` to `to`, replacing an existing `to` in one step: a reader of `to` sees the
// old file or the new one, never a mix or none.
Status<> replace_file(const std::string& from, const std::string& to);
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// Removes a directory tree without ever following a symbolic link; best effort, and also
// removes directories that the owner cannot read or write.
Status<> remove_tree(const std::string& path);
// The system's directory for temporary files (TMPDIR, else /tmp), always as an absolute path.
std::string temp_dir();
// Creates a new directory under `parent` named `prefix` + `random_chars` random letters and
// digits; a taken name is never reused: another is drawn.
Result<std::string> create_unique_dir(const std::string& parent, std::string_view prefix,
                                      int random_chars);
// A temporary directory: made as create_unique_dir does, and removed with everything in it
// also when the run is interrupted (SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl-C, Ctrl-Break or
// closing the console on Windows) before its owner removes it. Fails with the platform's
// "interrupted" error (EINTR, ERROR_OPERATION_ABORTED) once an interruption has begun.
Result<std::string> create_temporary_dir(const std::string& parent, std::string_view prefix,
                                         int random_chars);
// Removes a directory made by create_temporary_dir, as remove_tree does.
Status<> remove_temporary_dir(const std::string& path);

// ---- Child processes ----------------------------------------------------------------------

struct ChildCommand {
  std::string program;
  std::vector<std::string> args;  // not including the program itself
  std::vector<std::pair<std::string, std::string>> env_additions;
  std::optional<std::string> working_dir;
  // When set, a child still running after this many seconds is killed with everything it
  // started (its process group on POSIX, its job on Windows) and the run reports
  // ChildResult::timed_out.
  std::optional<double> timeout_seconds;
};

struct ChildResult {
  // -1 when the child ended without a code (a POSIX signal); on Windows always the exit
  // status as a signed number (an exception code such as 0xC0000005 is negative).
  int exit_code = -1;
  int signal = 0;  // the terminating POSIX signal, 0 when it exited normally
  bool timed_out = false;
  Bytes stdout_bytes;
  Bytes stderr_bytes;
};

// Starts the child with empty standard input and both output streams on pipes, reads both
// pipes to their end while waiting, and returns the result. An interrupted run (see
// create_temporary_dir) kills the child with everything it started; once an interruption has
// begun no child starts (the "interrupted" error).
Result<ChildResult> run_child(const ChildCommand& command);

// ---- Standard error ------------------------------------------------------------------------

// Writes all bytes to the process's standard error below any stream buffer and below the
// harness's output capture, resuming after interruptions and partial writes: for lines a user
// must see while a test runs, whatever the report on standard output looks like. (harness::eprint
// is the captured counterpart.)
Status<> write_stderr(std::string_view bytes);

}  // namespace harness::platform

// The platform layer: child processes, files, temporary directories, environment, process
// identity, standard output and the console. One implementation file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/result.h"

namespace harness::platform {

using Bytes = std::vector<std::uint8_t>;

// ---- Environment -------------------------------------------------------------------------

// The variable's value, or nothing when it is unset or its value is not valid UTF-8.
std::optional<std::string> env_var(const std::string& name);
// True when the variable is set, whatever its value.
bool env_var_is_set(const std::string& name);
// The user's home directory, when known.
std::optional<std::string> home_dir();
// The separator of path lists in variables such as PATH: ':' on POSIX, ';' on Windows.
char path_list_separator();

// ---- Process identity and clocks -------------------------------------------------------

std::uint32_t current_pid();
// Seconds since 1970-01-01T00:00:00Z (whole seconds, fraction dropped).
std::int64_t unix_time_seconds();
// Nanoseconds since 1970-01-01T00:00:00Z, or nothing when the clock reads before that.
std::optional<std::uint64_t> unix_time_nanos();

// ---- Files and directories ---------------------------------------------------------------

// Joins with the platform's separator.
std::string join_path(std::string_view base, std::string_view name);
Status<> create_dir_all(const std::string& path);
// Creates or truncates the file and writes all bytes.
Status<> write_file(const std::string& path, std::string_view bytes);
Result<Bytes> read_file(const std::string& path);
// Creates an empty file, or sets an existing file's modification time to now.
Status<> touch_file(const std::string& path);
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

// An open file: read from, or created (or truncated) and written to. Never inherited by child
// processes. Move-only; closes in its destructor.
class File {
 public:
  static Result<File> open_for_reading(const std::string& path);
  static Result<File> create_for_writing(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Reads up to `size` bytes; 0 at the end of the file. Resumes after interruptions.
  Result<std::size_t> read_some(std::uint8_t* data, std::size_t size);
  // Writes every byte, resuming after partial writes and interruptions.
  Status<> write_all(std::string_view bytes);

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  // A descriptor on POSIX, a HANDLE on Windows.
  std::intptr_t handle_ = kClosed;
};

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

// ---- Standard streams ------------------------------------------------------------------

// Writes all bytes to the process's standard output / error below any stream buffer,
// resuming after interruptions and partial writes.
Status<> write_stdout(std::string_view bytes);
Status<> write_stderr(std::string_view bytes);
bool stdout_is_terminal();

// ---- Threads ------------------------------------------------------------------------------

// Processors available to this process, or nothing when unknown.
std::optional<std::size_t> available_parallelism();
// Names the calling thread for debuggers (truncated as the platform requires).
void set_current_thread_name(std::string_view name);

// ---- Console ------------------------------------------------------------------------------
// The text-attribute console. POSIX has none: a terminal on standard output counts as the
// console, but its attributes cannot be read and setting them writes nothing and fails, so
// colour there comes from a terminfo entry or not at all.

bool console_is_terminal();
// The current text attributes of the console screen buffer, when they can be read.
std::optional<std::uint16_t> console_text_attributes();
// Sets the console's text attributes; the result is not checked by callers.
bool console_set_text_attributes(std::uint16_t attributes);

}  // namespace harness::platform

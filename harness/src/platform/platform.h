// The platform layer as the harness itself uses it: the public calls of harness/system.h and
// what only the harness needs (clocks, standard output and the terminal, threads' count and
// names, open files, the console's text attributes). One implementation per operating system
// under posix/ and windows/, each call in the file named for what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/result.h"
#include "harness/system.h"

namespace harness::platform {

// ---- Environment (environment.cc) ----------------------------------------------------------

// The user's home directory, when known.
std::optional<std::string> home_dir();

// ---- Clocks (clocks.cc) ------------------------------------------------------------------

// Seconds since 1970-01-01T00:00:00Z (whole seconds, fraction dropped).
std::int64_t unix_time_seconds();
// Nanoseconds since 1970-01-01T00:00:00Z, or nothing when the clock reads before that.
std::optional<std::uint64_t> unix_time_nanos();

// ---- Files (files.cc) ----------------------------------------------------------------------

// Creates an empty file, or sets an existing file's modification time to now.
Status<> touch_file(const std::string& path);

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

// ---- Standard streams (standard_streams.cc) ----------------------------------------------

// Writes all bytes to the process's standard output below any stream buffer, resuming after
// interruptions and partial writes. (write_stderr, its twin, is public.)
Status<> write_stdout(std::string_view bytes);
bool stdout_is_terminal();

// ---- Threads (thread.cc, beside platform/thread.h's Thread) ---------------------------------

// Processors available to this process, or nothing when unknown.
std::optional<std::size_t> available_parallelism();
// Names the calling thread for debuggers (truncated as the platform requires).
void set_current_thread_name(std::string_view name);

// ---- Console (console.cc) ------------------------------------------------------------------
// The text-attribute console. POSIX has none: a terminal on standard output counts as the
// console, but its attributes cannot be read and setting them writes nothing and fails, so
// colour there comes from a terminfo entry or not at all.

bool console_is_terminal();
// The current text attributes of the console screen buffer, when they can be read.
std::optional<std::uint16_t> console_text_attributes();
// Sets the console's text attributes; the result is not checked by callers.
bool console_set_text_attributes(std::uint16_t attributes);

}  // namespace harness::platform

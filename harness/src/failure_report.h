// Failures raised by test code: what the harness learns from a caught failure, the numeric
// and textual identity of the thread that raised it, and the report written for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

// Where a failure was raised, with the file relative to the project root.
struct SourcePlace {
  std::string file;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// A failure as the harness caught it.
struct CaughtFailure {
  // The failure's value as text, when it is text (a TestFailure's message, a thrown string,
  // a standard exception's what(), a returned failure text).
  std::optional<std::string> text;
  // The diagnostic form of the value's type, used when the value is not text.
  std::string type_name;
  // Known only for TestFailure; other failures fall back to the test's own place.
  std::optional<SourcePlace> where;

  // The message of the failure report: the text, or a placeholder for other values.
  std::string report_message() const;
};

// Describes the exception currently being handled. Call only inside a catch block, and
// never for compiler_abi::ForcedUnwind (thread cancellation must keep unwinding).
CaughtFailure describe_current_exception();

// Process-unique thread numbers: the main thread is 1, every thread the harness starts
// gets the next number when it is created.
std::uint64_t current_thread_number();
// Reserves the number of a thread about to be started; the new thread adopts it.
std::uint64_t allocate_thread_number();
void adopt_thread_number(std::uint64_t number);

// The name failure reports give the calling thread ("main" until a thread names itself).
// The label is not copied: its text must stay alive as long as the thread may report (a
// test's name lives as long as the run).
void set_current_thread_label(std::string_view label);
std::string_view current_thread_label();

// "\nthread '<name>' (<number>) panicked at <file>:<line>:<column>:\n<message>\n"
std::string failure_report_text(std::string_view thread_name, std::uint64_t thread_number,
                                const SourcePlace& where, std::string_view message);

// The note that follows the first failure report of the process.
inline constexpr std::string_view kBacktraceNote =
    "note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n";

// Writes the report of `failure` for the calling thread to standard error through the
// capture, so that a captured test's report lands in its own output. `fallback` is used
// when the failure carries no place of its own.
void report_failure(const CaughtFailure& failure, const SourcePlace& fallback);

}  // namespace harness

// Failure reports and thread identity.
#include "failure_report.h"

#include "compiler_abi.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "harness/capture.h"
#include "harness/check.h"

namespace harness {
namespace {

std::atomic<std::uint64_t> next_thread_number{1};
std::atomic<bool> backtrace_note_written{false};

thread_local std::uint64_t this_thread_number = 0;

// Trivially destructible, so a thread that never reports a failure registers nothing at exit.
thread_local std::string_view this_thread_label = "main";

}  // namespace

std::string CaughtFailure::report_message() const {
  // A value that is not text has no message of its own; say what was thrown.
  return text ? *text : "a value of type `" + type_name + "` was thrown";
}

CaughtFailure describe_current_exception() {
  CaughtFailure failure;
  failure.type_name = compiler_abi::readable_type_name(compiler_abi::current_exception_type());
  try {
    throw;
  } catch (const TestFailure& e) {
    failure.text = e.message();
    failure.where = SourcePlace{e.where().file_name(), e.where().line(), e.where().column()};
  } catch (const std::string& text) {
    failure.text = text;
  } catch (std::string_view text) {
    failure.text = std::string(text);
  } catch (const char* text) {
    failure.text = text != nullptr ? std::string(text) : std::string();
  } catch (const std::exception& e) {
    failure.text = e.what();
  } catch (...) {
    // Any other value: not text; only its type can be named.
  }
  return failure;
}

std::uint64_t current_thread_number() {
  if (this_thread_number == 0) this_thread_number = allocate_thread_number();
  return this_thread_number;
}

std::uint64_t allocate_thread_number() {
  return next_thread_number.fetch_add(1);
}

void adopt_thread_number(std::uint64_t number) {
  this_thread_number = number;
}

void set_current_thread_label(std::string_view label) {
  this_thread_label = label;
}

std::string_view current_thread_label() {
  return this_thread_label;
}

std::string failure_report_text(std::string_view thread_name, std::uint64_t thread_number,
                                const SourcePlace& where, std::string_view message) {
  std::string text = "\nthread '";
  text += thread_name;
  text += "' (" + std::to_string(thread_number) + ") panicked at " + where.file + ":" +
          std::to_string(where.line) + ":" + std::to_string(where.column) + ":\n";
  text += message;
  text += "\n";
  return text;
}

void report_failure(const CaughtFailure& failure, const SourcePlace& fallback) {
  std::string text =
      failure_report_text(current_thread_label(), current_thread_number(),
                          failure.where.value_or(fallback), failure.report_message());
  // Backtraces are never printed here, so the first report carries the hint about them.
  if (!backtrace_note_written.exchange(true)) text += kBacktraceNote;
  eprint(text);
}

}  // namespace harness

// Crash handling on Windows: the process's unhandled-exception filter for faults, and the C
// runtime's SIGABRT handler for abort (std::terminate included). Either reports once and ends
// the process itself, with the exception code (3 for abort, as the C runtime ends it): the
// default handling would start the error reporting or, under wine, a debugger.
//
// The handlers touch only atomics, a buffer on the stack and WriteFile, so they work whatever
// state the crashed code left the heap and the locks in.
#include "platform/crash_handler.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace harness::platform {
namespace {

// Room for the filter and the report on a thread whose stack overflowed.
constexpr ULONG kStackGuarantee = 64 * 1024;
// libgcc raises each C++ throw as a Windows exception of its own with this code (the low bits
// tell throw, unwind and forced unwind apart).
constexpr DWORD kGccExceptionMask = 0x20ffffff;
constexpr DWORD kGccException = 0x20474343;
constexpr UINT kAbortExitCode = 3;

std::atomic<CrashReporter> reporter{nullptr};
// The thread reporting the first crash; 0 until then.
std::atomic<DWORD> reporting_thread{0};
// Volatile, so that the store is kept and a leak checker finds the guard from here.
CrashStack* volatile main_thread_crash_stack = nullptr;

struct ExceptionName {
  DWORD code;
  std::string_view name;
};

constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
    {EXCEPTION_GUARD_PAGE, "EXCEPTION_GUARD_PAGE"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
    {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
    {EXCEPTION_INVALID_HANDLE, "EXCEPTION_INVALID_HANDLE"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
};

// Appends to a fixed buffer, dropping what does not fit.
class CauseText {
 public:
  void add(std::string_view text) {
    for (const char c : text) {
      if (size_ < sizeof text_) text_[size_++] = c;
    }
  }
  void add_hex(DWORD value) {
    char digits[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) {
      digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
    }
    add(std::string_view(digits, sizeof digits));
  }
  std::string_view text() const { return std::string_view(text_, size_); }

 private:
  char text_[96];
  std::size_t size_ = 0;
};

[[noreturn]] void end_process(UINT exit_code) {
  ::TerminateProcess(::GetCurrentProcess(), exit_code);
  for (;;) ::Sleep(INFINITE);
}

// Reports the first crash and ends the process. A crash of another thread meanwhile waits for
// the end; a crash of the report itself ends the process at once.
[[noreturn]] void report_and_end(std::string_view cause, UINT exit_code) {
  const DWORD self = ::GetCurrentThreadId();
  DWORD first = 0;
  if (!reporting_thread.compare_exchange_strong(first, self)) {
    if (first == self) end_process(exit_code);
    for (;;) ::Sleep(INFINITE);
  }
  if (const CrashReporter report = reporter.load()) report(cause);
  end_process(exit_code);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  // A C++ exception that nothing catches ends its search here. Continued, as the MinGW
  // runtime's own filter does, the throw returns and std::terminate aborts: reported as the
  // abort. Caught exceptions never come here: their search ends at the catch.
  if ((code & kGccExceptionMask) == kGccException &&
      (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  CauseText cause;
  cause.add("exception ");
  bool named = false;
  for (const ExceptionName& known : kExceptionNames) {
    if (known.code != code) continue;
    cause.add(known.name);
    cause.add(" (");
    cause.add_hex(code);
    cause.add(")");
    named = true;
  }
  if (!named) cause.add_hex(code);
  report_and_end(cause.text(), code);
}

void on_abort(int) {
  report_and_end("signal SIGABRT (Aborted)", kAbortExitCode);
}

}  // namespace

void install_crash_handler(CrashReporter report) {
  static std::once_flag once;
  std::call_once(once, [report] {
    reporter.store(report);
    // The main thread runs tests too when no worker thread can be started. Never freed: the
    // main thread keeps it until the process ends.
    main_thread_crash_stack = new CrashStack();
#ifdef _UCRT
    // Nothing of the runtime's own after the trace (msvcrt has no such switch, and never gets
    // that far: the handler does not return).
    _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
#endif
    std::signal(SIGABRT, &on_abort);
    ::SetUnhandledExceptionFilter(&on_unhandled_exception);
  });
}

// A slot of the system's thread-local storage, taken before main: MinGW's thread_local is
// emulated, and its first use in a thread allocates under a lock.
const DWORD crash_data_slot = ::TlsAlloc();

void set_thread_crash_data(void* data) noexcept {
  if (crash_data_slot != TLS_OUT_OF_INDEXES) ::TlsSetValue(crash_data_slot, data);
}

void* thread_crash_data() noexcept {
  if (crash_data_slot == TLS_OUT_OF_INDEXES) return nullptr;
  return ::TlsGetValue(crash_data_slot);
}

void write_stdout_in_crash(const void* data, std::size_t size) noexcept {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    // Unwritable (or a stale pointer of a capture buffer, which WriteFile refuses rather than
    // faults on): the trace does without it.
    if (!::WriteFile(out, next, chunk, &written, nullptr) || written == 0) return;
    next += written;
    size -= written;
  }
}

// The guarantee is the stack that stays usable once the guard page has been hit. It cannot be
// lowered again, so it stays with the thread after the guard ends; memory_ is unused here.
CrashStack::CrashStack() {
  ULONG current = 0;
  if (!::SetThreadStackGuarantee(&current) || current >= kStackGuarantee) return;
  ULONG size = kStackGuarantee;
  installed_ = ::SetThreadStackGuarantee(&size) != 0;
}

CrashStack::~CrashStack() = default;

}  // namespace harness::platform

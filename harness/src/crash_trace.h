// Crash traces: a test that kills the process with SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT
// still leaves its name, the signal and the output captured so far on standard output before
// the process dies by that signal.
//
// The handler runs in a process that may be broken anywhere (a corrupt heap, a lock held by the
// crashed code), so it only reads what was published for it in advance: per thread, the
// running test's name in a fixed buffer and the thread's capture buffer, whose bytes it hands
// to write(2) directly.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace harness {

class CaptureBuffer;

// Installs the handlers and gives the calling thread an alternate signal stack for the rest
// of the process. Once per process; later calls change nothing.
void install_crash_trace();

// Names the test running on the calling thread in crash traces for the guard's lifetime.
// Names longer than the fixed buffer are cut short.
class CrashTraceScope {
 public:
  explicit CrashTraceScope(std::string_view test_name);
  ~CrashTraceScope();
  CrashTraceScope(const CrashTraceScope&) = delete;
  CrashTraceScope& operator=(const CrashTraceScope&) = delete;

 private:
  std::string previous_;
};

// The test that crash traces name for the calling thread; empty outside a test.
std::string crash_trace_test_name();

// Publishes the calling thread's capture buffer (null for none) to its crash trace. The
// buffer must stay alive until it is replaced.
void set_crash_trace_capture(const CaptureBuffer* buffer) noexcept;

// Gives the calling thread an alternate signal stack for the guard's lifetime, so that a
// stack overflow is reported too. A thread that already has one (a sanitizer's) keeps it.
class AltSignalStack {
 public:
  AltSignalStack();
  ~AltSignalStack();
  AltSignalStack(const AltSignalStack&) = delete;
  AltSignalStack& operator=(const AltSignalStack&) = delete;

 private:
  std::unique_ptr<char[]> memory_;
  bool installed_ = false;
};

// "SIGSEGV (Segmentation fault)" and so on for the signals traced; empty for any other.
std::string_view crash_signal_description(int signal);

}  // namespace harness

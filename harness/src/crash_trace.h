// Crash traces: a test that kills the process (a fault, an abort, a stack overflow) still
// leaves its name, the cause and the output captured so far on standard output before the
// process dies.
//
// The trace is written in a process that may be broken anywhere (a corrupt heap, a lock held
// by the crashed code), so it only reads what was published for it in advance: per thread,
// the running test's name in a fixed buffer and the thread's capture buffer, whose bytes go
// to standard output directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

class CaptureBuffer;

// Installs the platform's crash handler with the trace, and gives the calling thread room to
// report a stack overflow for the rest of the process. Once per process; later calls change
// nothing.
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

}  // namespace harness

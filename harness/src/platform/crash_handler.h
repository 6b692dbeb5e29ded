// Crashes of the whole process (a fault, an abort, a stack overflow): a last word before the
// process dies.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace harness::platform {

// Called on the crashing thread with what is killing the process, e.g. "signal SIGSEGV
// (Segmentation fault)". The process may be broken anywhere (a corrupt heap, a lock held by
// the crashed code): the reporter may only read what was published in advance and write
// with write_stdout_in_crash. Only the first crash is reported; a crash of another thread
// meanwhile waits for the process to end.
using CrashReporter = void (*)(std::string_view cause) noexcept;

// Calls `report` for the fatal faults of the process, which then dies as it would have
// without it (or as a sanitizer that had the fault before ends it). Once per process; later
// calls change nothing.
void install_crash_handler(CrashReporter report);

// Writes straight to standard output with no lock and no allocation; what cannot be written
// is dropped.
void write_stdout_in_crash(const void* data, std::size_t size) noexcept;

// One pointer per thread that the reporter can read on the crashing thread, whatever state it
// is in: reading takes no lock and allocates nothing, where a toolchain's own thread-local
// variables may need both on their first use in a thread (emulated thread-local storage).
// Null on a thread that never set it.
void set_thread_crash_data(void* data) noexcept;
void* thread_crash_data() noexcept;

// Gives the calling thread room to report its own stack overflow for the guard's lifetime
// (an alternate signal stack on POSIX, a stack guarantee on Windows). A thread that already
// has one (a sanitizer's) keeps it.
class CrashStack {
 public:
  CrashStack();
  ~CrashStack();
  CrashStack(const CrashStack&) = delete;
  CrashStack& operator=(const CrashStack&) = delete;

 private:
  std::unique_ptr<char[]> memory_;
  bool installed_ = false;
};

}  // namespace harness::platform

// Interruption of a run (SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl-C, Ctrl-Break or closing the
// console on Windows): the process-wide registry of what must not outlive the run, and the
// thread that acts on the interruption.
#pragma once

#include "harness/result.h"
#include "platform/cleanup_registry.h"

namespace harness::platform {

// The registry that run_child and the temporary directories keep up to date. Never
// destroyed: a signal may arrive while static objects are being destroyed at exit.
CleanupRegistry& cleanup_registry();

// What ends the process once an interruption has been cleaned up; called on the watcher
// thread with the cause (the signal, or the console event), and must not return.
using InterruptedRunEnd = void (*)(int cause);

// From now on SIGINT, SIGTERM and SIGHUP interrupt the run: a watcher thread kills every
// registered child's process group, removes every registered directory and then calls
// `end`. A signal that the process was started with ignored stays ignored (nohup, background
// jobs of a shell). Once per process; later calls change nothing.
void watch_for_interruption(InterruptedRunEnd end);

// Ends the process as the interruption would have ended it had it not been caught, so that
// whoever started the process sees it: death by the signal on POSIX (a shell: 128 + N), the
// status of an interrupted console program on Windows.
[[noreturn]] void end_as_interrupted(int cause);

// The error of what may no longer start once an interruption has begun (EINTR,
// ERROR_OPERATION_ABORTED).
OsError interrupted_error();

}  // namespace harness::platform

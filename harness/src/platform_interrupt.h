// Interruption of a run by SIGINT, SIGTERM or SIGHUP: the process-wide registry of what must
// not outlive the run, and the thread that acts on those signals.
#pragma once

#include "cleanup_registry.h"

namespace harness::platform {

// The registry that run_child and the temporary directories keep up to date. Never
// destroyed: a signal may arrive while static objects are being destroyed at exit.
CleanupRegistry& cleanup_registry();

// What ends the process once an interruption has been cleaned up; called on the watcher
// thread with the signal, and must not return.
using InterruptedRunEnd = void (*)(int signal);

// From now on SIGINT, SIGTERM and SIGHUP interrupt the run: a watcher thread kills every
// registered child's process group, removes every registered directory and then calls
// `end`. A signal that the process was started with ignored stays ignored (nohup, background
// jobs of a shell). Once per process; later calls change nothing.
void watch_for_interruption(InterruptedRunEnd end);

// Ends the process by `signal` with the signal's default action, as if it had never been
// caught, so that whoever started the process sees death by that signal (a shell: 128 + N).
[[noreturn]] void end_by_signal(int signal);

}  // namespace harness::platform

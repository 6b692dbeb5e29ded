// The running children of run_child on Windows, for the interruption's clean-up: the registry
// knows a child by its process id alone, and each id stands for the job the child runs in.
#pragma once

namespace harness::platform {

// Ends every process of the child's job; nothing when `pid` is not a running child's.
void kill_child_job(int pid);
// Returns once the child and the other processes of its job have ended (the others within a
// bounded wait).
void await_child_job(int pid);

}  // namespace harness::platform

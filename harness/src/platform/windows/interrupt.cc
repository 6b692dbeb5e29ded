// Interruption on Windows: Ctrl-C, Ctrl-Break, closing the console, logging off and shutting
// down reach the process as console control events. The system calls the handler on a thread
// of its own, made for the event, so the handler does the clean-up itself as ordinary code,
// free to lock, allocate and wait. Closing the console, logging off and shutting down give it
// a few seconds only before the system ends the process; the children's jobs end with the
// process all the same, as they are killed when their last handle closes.
//
// A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP, or SetConsoleCtrlHandler
// with no handler in its parent) keeps ignoring it: the system checks that flag before it
// calls any handler, and adding a handler leaves the flag alone.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

void remove_dir(const std::string& path) {
  // Best effort, as when the directory's owner releases it.
  (void)remove_tree(path);
}

InterruptedRunEnd run_end = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // A second event waits here until the first one's clean-up has ended the process.
      cleanup_registry().interrupt([event] { run_end(static_cast<int>(event)); });
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

CleanupRegistry& cleanup_registry() {
  static auto* const registry = new CleanupRegistry({kill_child_job, await_child_job, remove_dir});
  return *registry;
}

void watch_for_interruption(InterruptedRunEnd end) {
  static std::once_flag once;
  std::call_once(once, [end] {
    run_end = end;
    ::SetConsoleCtrlHandler(&on_console_event, TRUE);
  });
}

void end_as_interrupted(int) {
  // Every event ends the process as an unhandled Ctrl-C would. Terminated rather than exited:
  // other threads may hold any lock, and the DLL detach notifications of ExitProcess would
  // wait for them.
  ::TerminateProcess(::GetCurrentProcess(), kInterruptedStatus);
  ::ExitProcess(kInterruptedStatus);
}

OsError interrupted_error() {
  return OsError(ERROR_OPERATION_ABORTED);
}

}  // namespace harness::platform

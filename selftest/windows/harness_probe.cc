// A process that runs the harness's crash trace and interruption handling, for the Windows
// tests of both: what it is told to do ends it, and whoever ran it checks how.
//
//   crash KIND [thread]  crashes as the test "probe_test", which has captured one line, on the
//                        main thread or on a thread of the test. KIND: access-violation,
//                        divide, illegal, privileged, stack-overflow, abort, uncaught-exception;
//                        caught-exception ends normally after a caught throw
//   crash two-threads    two threads of the test crash at once
//   crash outside        a thread that runs no test crashes
//   interrupt EVENT PARENT PROBE START [ignore-ctrl-c]
//                        on a console of its own, makes a temporary directory under PARENT
//                        and runs "PROBE grandchild 60000 START", then sends itself EVENT
//                        (ctrl-c or ctrl-break) once START exists; "survived" when the
//                        process is still there a while later. Exits with 77 when the event
//                        cannot be sent.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "capture_control.h"
#include "crash_trace.h"
#include "platform/crash_handler.h"
#include "platform/interrupt.h"
#include "platform/platform.h"

namespace {

constexpr int kCannotSendEvent = 77;

void out(std::string_view text) {
  harness::platform::write_stdout_in_crash(text.data(), text.size());
}

// What the test printed, captured; published for the trace of each of its threads.
harness::CaptureBuffer captured;

void publish_capture() {
  harness::set_crash_trace_capture(&captured);
}

volatile int zero = 0;
volatile int one = 1;
// Far beyond any stack; volatile, so the compiler cannot see the recursion as endless.
volatile long long overflow_depth = 1LL << 40;

int overflow(volatile char* previous, long long depth) {
  volatile char frame[4096];
  frame[0] = previous != nullptr ? previous[0] : 1;
  if (depth == 0) return frame[0];
  return overflow(frame, depth - 1) + frame[1];
}

int crash(std::string_view kind) {
  if (kind == "access-violation") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (kind == "divide") {
    return one / zero;
  } else if (kind == "illegal") {
    __builtin_trap();
  } else if (kind == "privileged") {
    asm volatile("hlt");
  } else if (kind == "stack-overflow") {
    return overflow(nullptr, overflow_depth);
  } else if (kind == "abort") {
    std::abort();
  } else if (kind == "uncaught-exception") {
    throw std::runtime_error("nobody catches this");
  } else if (kind == "caught-exception") {
    try {
      throw std::runtime_error("caught");
    } catch (const std::runtime_error&) {
      out("caught\n");
    }
    return 0;
  }
  return 96;
}

// A thread of the test, as the harness starts them: its own crash stack and the test's name.
void on_test_thread(std::string_view kind) {
  std::thread([kind] {
    harness::platform::CrashStack crash_stack;
    harness::CrashTraceScope scope("probe_test");
    publish_capture();
    crash(kind);
  }).join();
}

void two_threads_crash() {
  HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto crasher = [go] {
    harness::CrashTraceScope scope("probe_test");
    ::WaitForSingleObject(go, INFINITE);
    crash("access-violation");
  };
  std::thread first(crasher);
  std::thread second(crasher);
  ::SetEvent(go);
  first.join();
  second.join();
}

int crash_mode(int argc, char** argv) {
  const std::string_view kind = argv[2];
  harness::install_crash_trace();
  captured.append("captured before the crash\n");
  publish_capture();
  if (kind == "outside") {
    std::thread([] { crash("access-violation"); }).join();
    return 97;
  }
  harness::CrashTraceScope scope("probe_test");
  if (kind == "two-threads") {
    two_threads_crash();
    return 98;
  }
  if (argc > 3 && std::string_view(argv[3]) == "thread") {
    on_test_thread(kind);
    return 99;
  }
  return crash(kind);
}

int interrupt_mode(int argc, char** argv) {
  namespace platform = harness::platform;
  const std::string_view event = argv[2];
  const std::string parent = argv[3];
  const std::string probe = argv[4];
  const std::string start = argv[5];
  // A console of its own, so that the event reaches this process alone.
  ::FreeConsole();
  if (!::AllocConsole()) return kCannotSendEvent;
  if (argc > 6 && std::string_view(argv[6]) == "ignore-ctrl-c") {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
  }
  if (!platform::create_temporary_dir(parent, ".tmp", 6).ok()) return 80;
  platform::watch_for_interruption(&platform::end_as_interrupted);
  std::thread([probe, start] {
    (void)platform::run_child(platform::ChildCommand{
        probe, {"grandchild", "60000", start}, {}, std::nullopt, std::nullopt});
  }).detach();
  for (int i = 0; i < 1000 && !platform::path_exists(start); ++i) ::Sleep(10);
  if (!platform::path_exists(start)) return 81;
  const DWORD code = event == "ctrl-break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
  if (!::GenerateConsoleCtrlEvent(code, 0)) return kCannotSendEvent;
  ::Sleep(2000);
  out("survived");
  // The child is still running: ended with the job when the process exits.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 2 ? argv[1] : "";
  if (mode == "crash") return crash_mode(argc, argv);
  if (mode == "interrupt" && argc > 5) return interrupt_mode(argc, argv);
  return 100;
}

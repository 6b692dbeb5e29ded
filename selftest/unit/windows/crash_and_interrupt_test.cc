// The Windows crash handler and interruption. Crashes and console events end a process, so
// they happen in harness_probe.exe (beside this program), run with run_child; interruptions
// through the registry cannot be undone, so each runs in a death test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/crash_handler.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"
#include "windows/scratch_dir.h"

namespace harness::platform {
namespace {

// Tests the Windows crash handler, the thread stack guarantee and cleanup on interruption, mostly
// by running probes that sit beside this executable and comparing their stdout and exit codes with
// what each scenario must give. Crash tests expect an exact trace text and the crash's own exit
// code. Console-event tests have a probe make temporary directories and a grandchild, send itself
// Ctrl-C or Ctrl-Break, and then check that both are gone. Registry interruptions run inside
// EXPECT_EXIT, where each child builds, checks and removes its own Scratch. kInterruptedStatus is
// the status that both an interrupted probe and a child killed with its job must end with.
constexpr int kInterruptedStatus = static_cast<int>(0xC000013Au);  // STATUS_CONTROL_C_EXIT
// The console tests skip, rather than fail, when the probe ends with this value, which they read
// as no event having been sent.
constexpr int kCannotSendEvent = 77;

// Copies the bytes one for one, so NULs and bytes above 0x7F stay as they are for exact
// comparisons.
std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// GetModuleFileNameW fills a 32768-character buffer, and the string is cut to the count written.
// Everything after the last backslash or slash is then dropped, keeping that separator, and `name`
// is appended: C:\bin\test.exe with harness_probe.exe gives C:\bin\harness_probe.exe. With no
// separator at all, npos + 1 wraps to 0 and only `name` is left.
std::string beside_this_program(const char* name) {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  path.erase(path.find_last_of(L"\\/") + 1);
  return to_utf8(path) + name;
}

// Every probe run gets a 120-second limit, and run() counts reaching it as a failure.
ChildCommand command(const char* program, std::vector<std::string> args) {
  ChildCommand command;
  command.program = beside_this_program(program);
  command.args = std::move(args);
  command.timeout_seconds = 120;
  return command;
}

// Records a failure to start and a time-out as test failures. When run_child fails, a default
// ChildResult is returned, so the caller's comparisons fail instead of reading the value of an
// error.
ChildResult run(const ChildCommand& command) {
  auto result = run_child(command);
  EXPECT_TRUE(result.ok()) << result.error().describe();
  if (!result.ok()) return ChildResult{};
  EXPECT_FALSE(result.value().timed_out);
  return std::move(result).value();
}

// Opens the process only to wait on it. A failed OpenProcess is taken to mean the process is gone;
// otherwise the wait lasts up to ten seconds, so a process that is being killed has time to finish
// ending.
bool process_is_gone(DWORD pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// Lists path\* and ignores the . and .. entries. A directory that cannot be listed, including a
// missing one, counts as not empty, so a removal check fails rather than passes when the parent
// itself has gone.
bool is_empty_dir(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(to_wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return empty;
}

// The id that child_probe's grandchild mode wrote to `path`, once it is there.
std::optional<DWORD> grandchild_id(const std::string& path) {
  // Polls up to 1000 times, 10 ms apart (about ten seconds), because the file appears only once
  // the probe has started its grandchild. An empty file counts as not yet written, and std::stoul
  // throws if the content is not a number.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto read = read_file(path);
    if (read.ok() && !read.value().empty()) {
      return static_cast<DWORD>(std::stoul(text(read.value())));
    }
    ::Sleep(10);
  }
  // No id within the wait; callers treat the empty optional as a failure.
  return std::nullopt;
}

// This file's scratch directories.
struct Scratch : testing::Scratch {
  Scratch() : testing::Scratch("crash_and_interrupt_test.", Removal::BestEffort) {}
};

// ---- Crashes ---------------------------------------------------------------------------------

std::string trace(const std::string& cause, bool with_capture = true) {
  // The exact stdout of a crashing probe_test: a blank line, the crash line with its cause and,
  // when with_capture is set, the captured stdout section. For example, trace("signal SIGABRT
  // (Aborted)", false) is "\ntest probe_test crashed with signal SIGABRT (Aborted)\n".
  std::string expected = "\ntest probe_test crashed with " + cause + "\n";
  if (with_capture) expected += "---- probe_test stdout ----\ncaptured before the crash\n\n";
  return expected;
}

// One crash the probe can be told to cause: the probe's mode name, the cause the trace must show,
// and the exit code the process must end with.
struct Crash {
  const char* kind;
  const char* cause;
  unsigned exit_code;
};

// Hardware exceptions end the process with their own exception code. Both abort and an uncaught
// exception end through SIGABRT, with code 3.
constexpr Crash kCrashes[] = {
    {"access-violation", "exception EXCEPTION_ACCESS_VIOLATION (0xC0000005)", 0xC0000005u},
    {"divide", "exception EXCEPTION_INT_DIVIDE_BY_ZERO (0xC0000094)", 0xC0000094u},
    {"illegal", "exception EXCEPTION_ILLEGAL_INSTRUCTION (0xC000001D)", 0xC000001Du},
    {"privileged", "exception EXCEPTION_PRIV_INSTRUCTION (0xC0000096)", 0xC0000096u},
    {"stack-overflow", "exception EXCEPTION_STACK_OVERFLOW (0xC00000FD)", 0xC00000FDu},
    {"abort", "signal SIGABRT (Aborted)", 3},
    // std::terminate aborts.
    {"uncaught-exception", "signal SIGABRT (Aborted)", 3},
};

// Each kind runs in a fresh probe process because the crash ends it. The kind is streamed into
// every failure so that a failing entry can be named.
TEST(CrashTrace, EachCrashOfTheMainThreadIsTracedAndEndsTheProcessWithItsCode) {
  for (const Crash& crash : kCrashes) {
    const ChildResult result = run(command("harness_probe.exe", {"crash", crash.kind}));
    EXPECT_EQ(text(result.stdout_bytes), trace(crash.cause)) << crash.kind;
    EXPECT_EQ(result.exit_code, static_cast<int>(crash.exit_code)) << crash.kind;
  }
}

// The third argument, thread, makes the probe crash on another thread. The trace and the exit code
// must be the same as for a crash on the main thread.
TEST(CrashTrace, EachCrashOfATestsThreadIsTracedAndEndsTheProcessWithItsCode) {
  for (const Crash& crash : kCrashes) {
    const ChildResult result = run(command("harness_probe.exe", {"crash", crash.kind, "thread"}));
    EXPECT_EQ(text(result.stdout_bytes), trace(crash.cause)) << crash.kind;
    EXPECT_EQ(result.exit_code, static_cast<int>(crash.exit_code)) << crash.kind;
  }
}

// A caught exception prints only "caught". On another thread, the process must end with 99 from
// the main thread, which shows that the main thread carried on after the catching thread.
TEST(CrashTrace, CaughtExceptionsNeverReachTheHandler) {
  const ChildResult main_thread = run(command("harness_probe.exe", {"crash", "caught-exception"}));
  EXPECT_EQ(text(main_thread.stdout_bytes), "caught\n");
  EXPECT_EQ(main_thread.exit_code, 0);
  const ChildResult other_thread =
      run(command("harness_probe.exe", {"crash", "caught-exception", "thread"}));
  EXPECT_EQ(text(other_thread.stdout_bytes), "caught\n");
  EXPECT_EQ(other_thread.exit_code, 99) << "the probe's main thread goes on after the thread";
}

// Repeated five times to give the race between the two crashing threads more chances to show. The
// expected trace has no captured section.
TEST(CrashTrace, TwoThreadsCrashingAtOnceGiveOneTrace) {
  for (int i = 0; i < 5; ++i) {
    const ChildResult result = run(command("harness_probe.exe", {"crash", "two-threads"}));
    EXPECT_EQ(text(result.stdout_bytes),
              trace("exception EXCEPTION_ACCESS_VIOLATION (0xC0000005)", false));
    EXPECT_EQ(result.exit_code, static_cast<int>(0xC0000005u));
  }
}

// With no test running there is no trace, but the process still ends with the access-violation
// code.
TEST(CrashTrace, ACrashOutsideAnyTestEndsTheProcessWithoutATrace) {
  const ChildResult result = run(command("harness_probe.exe", {"crash", "outside"}));
  EXPECT_EQ(text(result.stdout_bytes), "");
  EXPECT_EQ(result.exit_code, static_cast<int>(0xC0000005u));
}

// SetThreadStackGuarantee with a size of 0 changes nothing and writes the thread's current
// guarantee back into size, so this only reads it.
ULONG stack_guarantee() {
  ULONG size = 0;
  ::SetThreadStackGuarantee(&size);
  return size;
}

// Runs on a fresh std::thread so the guarantee stays off the test runner's own thread. The guard
// is destroyed at once, and the guarantee of at least 64 KiB must still be there afterwards.
TEST(CrashStack, GivesAThreadRoomToReportItsStackOverflow) {
  std::thread([] {
    { CrashStack guard; }
    EXPECT_GE(stack_guarantee(), 64u * 1024u);
  }).join();
}

// A 256 KiB guarantee that is set first must not be lowered to CrashStack's own size while the
// guard is alive.
TEST(CrashStack, AThreadWithALargerGuaranteeKeepsIt) {
  std::thread([] {
    ULONG large = 256 * 1024;
    ASSERT_TRUE(::SetThreadStackGuarantee(&large));
    CrashStack guard;
    EXPECT_EQ(stack_guarantee(), 256u * 1024u);
  }).join();
}

// ---- Interruption through the registry (death tests) -------------------------------------

// Ends the death-test child with 0 exactly when `ok`.
[[noreturn]] void exit_with(bool ok) {
  // std::_Exit ends the process at once, without atexit handlers or static destructors, so nothing
  // in the child can change its status after the check.
  std::_Exit(ok ? 0 : 1);
}

// Each statement runs in a fresh process that runs this program again, so it makes its own
// scratch directory and checks everything itself.
TEST(InterruptionDeathTest, RemovesATemporaryDirectoryButNotOneRemovedBefore) {
  // `kept` holds a file, so interrupt() must remove a non-empty tree. `released` is removed
  // through remove_temporary_dir and then made again as a plain directory, which interrupt() must
  // leave alone. The child exits 0 only when both outcomes hold.
  EXPECT_EXIT(
      {
        const Scratch scratch;
        const std::string kept = create_temporary_dir(scratch.path(), ".tmp", 6).value();
        (void)write_file(join_path(kept, "inside"), "bytes");
        const std::string released = create_temporary_dir(scratch.path(), ".tmp", 6).value();
        (void)remove_temporary_dir(released);
        // Someone else's directory by the same name must survive the interruption.
        (void)create_dir_all(released);
        cleanup_registry().interrupt();
        const bool ok = !path_exists(kept) && is_directory(released);
        (void)remove_tree(scratch.path());
        exit_with(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

// Once interrupt() has run, both making a temporary directory and starting a child must fail with
// ERROR_OPERATION_ABORTED, and the scratch directory must hold nothing afterwards.
TEST(InterruptionDeathTest, NothingIsCreatedOnceItHasBegun) {
  EXPECT_EXIT(
      {
        const Scratch scratch;
        cleanup_registry().interrupt();
        auto made = create_temporary_dir(scratch.path(), ".tmp", 6);
        auto ran = run_child(command("child_probe.exe", {"exit", "0"}));
        const bool ok = !made.ok() && made.error().code() == ERROR_OPERATION_ABORTED && !ran.ok() &&
                        ran.error().code() == ERROR_OPERATION_ABORTED &&
                        is_empty_dir(scratch.path());
        (void)remove_tree(scratch.path());
        exit_with(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

// run_child blocks, so it runs on its own thread while this one waits for the grandchild's id and
// then interrupts. The child must end with kInterruptedStatus rather than time out, and the
// grandchild must be gone as well. When no id was read, the short-circuit leaves `ok` false.
TEST(InterruptionDeathTest, KillsARunningChildWithItsJob) {
  EXPECT_EXIT(
      {
        const Scratch scratch;
        const std::string started = scratch.at("started");
        std::optional<Result<ChildResult>> result;
        std::thread runner([&] {
          result = run_child(command("child_probe.exe", {"grandchild", "60000", started}));
        });
        const std::optional<DWORD> grandchild = grandchild_id(started);
        cleanup_registry().interrupt();
        runner.join();
        const bool ok = grandchild && result->ok() && !result->value().timed_out &&
                        result->value().exit_code == kInterruptedStatus &&
                        process_is_gone(*grandchild);
        (void)remove_tree(scratch.path());
        exit_with(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Console events ----------------------------------------------------------------------

struct EventRun {
  // The probe's result, the grandchild id the probe recorded (empty if none appeared within the
  // wait), and whether the parent of the temporary directories was left empty.
  ChildResult result;
  std::optional<DWORD> grandchild;
  bool temporary_dirs_removed = false;
};

// Runs harness_probe.exe in interrupt mode with the event, a parent for its temporary directories,
// child_probe.exe's path and a file for the grandchild's id; ignore-ctrl-c goes last when asked
// for. run() returns only after the probe has ended, so the id and the parent's contents are read
// afterwards, before the Scratch is dropped on return.
EventRun send_event(const char* event, bool ignore_ctrl_c = false) {
  const Scratch scratch;
  const std::string parent = scratch.at("temporary");
  EXPECT_TRUE(create_dir_all(parent).ok());
  std::vector<std::string> args = {"interrupt", event, parent,
                                   beside_this_program("child_probe.exe"), scratch.at("started")};
  if (ignore_ctrl_c) args.push_back("ignore-ctrl-c");
  EventRun run_of_event;
  run_of_event.result = run(command("harness_probe.exe", args));
  run_of_event.grandchild = grandchild_id(scratch.at("started"));
  run_of_event.temporary_dirs_removed = is_empty_dir(parent);
  return run_of_event;
}

TEST(ConsoleEvents, CtrlCCleansUpThenEndsTheProcessAsCtrlCWould) {
  const EventRun event = send_event("ctrl-c");
  if (event.result.exit_code == kCannotSendEvent) GTEST_SKIP() << "no console event could be sent";
  EXPECT_EQ(event.result.exit_code, kInterruptedStatus);
  // Empty stdout means the probe never reached the "survived" it prints when the event leaves it
  // alive.
  EXPECT_EQ(text(event.result.stdout_bytes), "");
  EXPECT_TRUE(event.temporary_dirs_removed);
  ASSERT_TRUE(event.grandchild.has_value());
  EXPECT_TRUE(process_is_gone(*event.grandchild));
}

TEST(ConsoleEvents, CtrlBreakCleansUpThenEndsTheProcessAsCtrlCWould) {
  const EventRun event = send_event("ctrl-break");
  if (event.result.exit_code == kCannotSendEvent) {
    GTEST_SKIP() << "GenerateConsoleCtrlEvent cannot send Ctrl-Break here (wine refuses it)";
  }
  EXPECT_EQ(event.result.exit_code, kInterruptedStatus);
  EXPECT_TRUE(event.temporary_dirs_removed);
  ASSERT_TRUE(event.grandchild.has_value());
  EXPECT_TRUE(process_is_gone(*event.grandchild));
}

// With Ctrl-C ignored before the handler is installed, the probe must live on, print "survived",
// end with 0 and leave its temporary directories in place.
TEST(ConsoleEvents, CtrlCIgnoredBeforeWatchingStaysIgnored) {
  const EventRun event = send_event("ctrl-c", true);
  if (event.result.exit_code == kCannotSendEvent) GTEST_SKIP() << "no console event could be sent";
  EXPECT_EQ(text(event.result.stdout_bytes), "survived");
  EXPECT_EQ(event.result.exit_code, 0);
  EXPECT_FALSE(event.temporary_dirs_removed);
  // Its child's job closed with the process, and took the grandchild with it.
  ASSERT_TRUE(event.grandchild.has_value());
  EXPECT_TRUE(process_is_gone(*event.grandchild));
}

}  // namespace
}  // namespace harness::platform

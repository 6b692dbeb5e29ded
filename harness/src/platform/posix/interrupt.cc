// Interruption on POSIX. The signal handler only writes the signal's number into a pipe, the
// one thing it can do safely whatever the interrupted thread was doing; a watcher thread reads
// the pipe and does the clean-up as ordinary code, free to lock, allocate and wait.
//
// Handlers rather than signals blocked in every thread and taken with sigwait: a blocked mask
// is inherited through fork and exec, so every program that test code starts (system, popen)
// would start deaf to these signals; a caught signal is reset to its default by exec.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace harness::platform {
namespace {

constexpr std::array<int, 3> kInterruptingSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> watcher_pipe{-1};
std::atomic<pid_t> watched_process{0};

void kill_group(int group) {
  ::kill(-group, SIGKILL);
}

void await_leader(int group) {
  siginfo_t info{};
  (void)retry_on_eintr([&] { return ::waitid(P_PID, group, &info, WEXITED | WNOWAIT); });
}

void remove_dir(const std::string& path) {
  // Best effort, as when the directory's owner releases it.
  (void)remove_tree(path);
}

void on_interrupting_signal(int signal) {
  const int saved_errno = errno;
  if (::getpid() == watched_process.load()) {
    const auto number = static_cast<unsigned char>(signal);
    // The write end does not block: a burst of signals that fills the pipe loses only
    // signals that would change nothing.
    (void)::write(watcher_pipe.load(), &number, 1);
  } else {
    // A copy of the process made by fork, without exec: the watcher is not its own.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  errno = saved_errno;
}

void watch(int read_end, InterruptedRunEnd end) {
  set_current_thread_name("interrupt-watch");
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = retry_on_eintr([&] { return ::read(read_end, &number, 1); });
    if (got != 1) return;  // the write end never closes; nothing to wait for otherwise
    cleanup_registry().interrupt([&] { end(number); });
  }
}

bool is_ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = &on_interrupting_signal;
  // Threads in restartable system calls carry on; only the watcher needs to wake.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kInterruptingSignals) {
    if (!is_ignored(signal)) ::sigaction(signal, &action, nullptr);
  }
}

void start_watching(InterruptedRunEnd end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  try {
    std::thread(watch, ends[0], end).detach();
  } catch (const std::system_error&) {
    // Without a watcher the signals keep their default action: the run still ends at once,
    // only without the clean-up.
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  watcher_pipe.store(ends[1]);
  watched_process.store(::getpid());
  install_handlers();
}

}  // namespace

CleanupRegistry& cleanup_registry() {
  static auto* const registry = new CleanupRegistry({kill_group, await_leader, remove_dir});
  return *registry;
}

void watch_for_interruption(InterruptedRunEnd end) {
  static std::once_flag once;
  std::call_once(once, [end] { start_watching(end); });
}

void end_as_interrupted(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Reached only for a signal whose default action does not end the process.
  std::_Exit(128 + signal);
}

OsError interrupted_error() {
  return OsError(EINTR);
}

}  // namespace harness::platform

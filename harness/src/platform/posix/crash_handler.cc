// Crash handling on POSIX: handlers for the fatal signals on alternate signal stacks.
// Everything the handler touches is async-signal-safe: atomics, write(2), sigaction, raise.
#include "platform/crash_handler.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/internal.h"

namespace harness::platform {
namespace {

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kCrashStackSize = 64 * 1024;

// Written once, before the handlers are installed.
std::array<struct sigaction, kCrashSignals.size()> previous_actions{};
std::atomic<pid_t> handling_process{0};
std::atomic<CrashReporter> reporter{nullptr};
// The first crash is reported and ends the process; a crash of another thread meanwhile waits.
std::atomic<bool> crash_being_reported{false};
// Volatile, so that the store is kept and a leak checker finds the stack from here.
CrashStack* volatile main_thread_crash_stack = nullptr;

// Alternate stacks are handed from ending threads to starting ones: a fresh allocation per
// test thread costs more than the rest of a trivial test. Never destroyed, as threads may end
// after static objects are gone.
class CrashStackPool {
 public:
  std::unique_ptr<char[]> take(std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<char[]> stack = std::move(free_.back());
        free_.pop_back();
        return stack;
      }
    }
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
  }

  void give_back(std::unique_ptr<char[]> stack) {
    std::lock_guard lock(mutex_);
    // As many as ever ran at once are kept; more than that would only be held for nothing.
    if (free_.size() < kMaxKept) free_.push_back(std::move(stack));
  }

 private:
  static constexpr std::size_t kMaxKept = 256;
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

CrashStackPool& crash_stack_pool() {
  static auto* const pool = new CrashStackPool();
  return *pool;
}

std::size_t crash_stack_size() {
  return std::max<std::size_t>(kCrashStackSize, SIGSTKSZ);
}

std::size_t signal_slot(int signal) {
  return static_cast<std::size_t>(std::find(kCrashSignals.begin(), kCrashSignals.end(), signal) -
                                  kCrashSignals.begin());
}

// Hands the signal back to whoever had it before us (the default action, or a sanitizer's
// handler). A fault comes back by itself when the faulting instruction runs again; a signal
// that was sent (raise, abort, kill) is sent again.
void pass_on(int signal, const siginfo_t* info) {
  ::sigaction(signal, &previous_actions[signal_slot(signal)], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

void write_cause(int signal, CrashReporter report) {
  // "signal " + the longest description fits with room to spare.
  char cause[64] = "signal ";
  const std::string_view description = crash_signal_description(signal);
  const std::size_t size = std::min(description.size(), sizeof cause - 7);
  std::copy_n(description.data(), size, cause + 7);
  report(std::string_view(cause, 7 + size));
}

void on_crash(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // A copy of the process made by fork, without exec, is not ours to report on.
  if (::getpid() == handling_process.load()) {
    if (crash_being_reported.exchange(true)) {
      for (;;) ::pause();
    }
    if (const CrashReporter report = reporter.load()) write_cause(signal, report);
  }
  pass_on(signal, info);
  errno = saved_errno;
}

void install_handlers() {
  handling_process.store(::getpid());
  struct sigaction action {};
  action.sa_sigaction = &on_crash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A fault while reporting then ends the process at once instead of reporting again.
  sigemptyset(&action.sa_mask);
  for (const int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    ::sigaction(kCrashSignals[i], &action, &previous_actions[i]);
  }
}

}  // namespace

void install_crash_handler(CrashReporter report) {
  static std::once_flag once;
  std::call_once(once, [report] {
    reporter.store(report);
    // The main thread runs tests too when no worker thread can be started. Never freed: the
    // main thread keeps it until the process ends.
    main_thread_crash_stack = new CrashStack();
    install_handlers();
  });
}

// A pointer of static thread-local storage: no lock and no allocation on any access.
constinit thread_local void* this_thread_crash_data = nullptr;

void set_thread_crash_data(void* data) noexcept {
  this_thread_crash_data = data;
}

void* thread_crash_data() noexcept {
  return this_thread_crash_data;
}

void write_stdout_in_crash(const void* data, std::size_t size) noexcept {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, next, size);
    if (written < 0 && errno == EINTR) continue;
    // Unwritable (or a stale pointer of a capture buffer): the trace does without it.
    if (written <= 0) return;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Installed and the previous stack read in one call, since this runs once per test: a thread
// that already had a stack of its own (a sanitizer's) gets it back at once.
CrashStack::CrashStack() {
  memory_ = crash_stack_pool().take(crash_stack_size());
  if (!memory_) return;
  stack_t stack{};
  stack.ss_sp = memory_.get();
  stack.ss_size = crash_stack_size();
  stack_t previous{};
  installed_ = ::sigaltstack(&stack, &previous) == 0;
  if (installed_ && (previous.ss_flags & SS_DISABLE) == 0) {
    // The thread's own stack back; ours stays only if that fails.
    previous.ss_flags &= ~SS_ONSTACK;
    const bool restored = ::sigaltstack(&previous, nullptr) == 0;
    installed_ = !restored;
  }
  if (!installed_) crash_stack_pool().give_back(std::move(memory_));
}

CrashStack::~CrashStack() {
  if (!installed_) return;
  stack_t disabled{};
  disabled.ss_flags = SS_DISABLE;
  ::sigaltstack(&disabled, nullptr);
  crash_stack_pool().give_back(std::move(memory_));
}

std::string_view crash_signal_description(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV (Segmentation fault)";
    case SIGBUS:
      return "SIGBUS (Bus error)";
    case SIGFPE:
      return "SIGFPE (Floating point exception)";
    case SIGILL:
      return "SIGILL (Illegal instruction)";
    case SIGABRT:
      return "SIGABRT (Aborted)";
    default:
      return {};
  }
}

}  // namespace harness::platform

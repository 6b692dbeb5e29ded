// Crash traces: the per-thread state published for the handler, the handler, and alternate
// signal stacks. Everything the handler touches is async-signal-safe: atomics, a fixed
// buffer, write(2), sigaction and raise.
#include "crash_trace.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "capture_control.h"

namespace harness {
namespace {

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kNameCapacity = 256;
constexpr std::size_t kAltStackSize = 64 * 1024;

// What the handler may read about the thread it interrupts. Trivially destructible, so that
// reaching it never registers a destructor or allocates.
struct ThreadCrashContext {
  char name[kNameCapacity];
  std::atomic<std::size_t> name_size;
  std::atomic<const CaptureBuffer*> capture;
};
constinit thread_local ThreadCrashContext this_thread_context{};

// Written once, before the handlers are installed.
std::array<struct sigaction, kCrashSignals.size()> previous_actions{};
std::atomic<pid_t> traced_process{0};
// The first crash traces and ends the process; a crash of another thread meanwhile waits.
std::atomic<bool> crash_being_traced{false};
// Volatile, so that the store is kept and a leak checker finds the stack from here.
AltSignalStack* volatile main_thread_alt_stack = nullptr;

void publish_name(std::string_view name) {
  const std::size_t size = std::min(name.size(), kNameCapacity);
  // Emptied first: a crash while the name changes names no test rather than a torn one.
  this_thread_context.name_size.store(0, std::memory_order_release);
  std::memcpy(this_thread_context.name, name.data(), size);
  this_thread_context.name_size.store(size, std::memory_order_release);
}

void write_out(const void* data, std::size_t size) {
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

void write_out(std::string_view text) {
  write_out(text.data(), text.size());
}

void write_trace(int signal) {
  const std::size_t name_size = this_thread_context.name_size.load(std::memory_order_acquire);
  if (name_size == 0) return;  // not a test's thread: nothing to say beyond the signal
  const std::string_view name(this_thread_context.name, name_size);
  write_out("\ntest ");
  write_out(name);
  write_out(" crashed with signal ");
  write_out(crash_signal_description(signal));
  write_out("\n");
  if (const CaptureBuffer* capture = this_thread_context.capture.load(std::memory_order_acquire)) {
    const CaptureBuffer::RawBytes bytes = capture->raw_bytes();
    write_out("---- ");
    write_out(name);
    write_out(" stdout ----\n");
    write_out(bytes.data, bytes.size);
    write_out("\n");
  }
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

void on_crash(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (::getpid() == traced_process.load()) {
    if (crash_being_traced.exchange(true)) {
      // Another thread is writing its trace and will end the process.
      for (;;) ::pause();
    }
    write_trace(signal);
  }
  pass_on(signal, info);
  errno = saved_errno;
}

void install_handlers() {
  traced_process.store(::getpid());
  struct sigaction action {};
  action.sa_sigaction = &on_crash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A fault while tracing then ends the process at once instead of tracing again.
  sigemptyset(&action.sa_mask);
  for (const int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    ::sigaction(kCrashSignals[i], &action, &previous_actions[i]);
  }
}

}  // namespace

void install_crash_trace() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The main thread runs tests too when no worker thread can be started. Never freed: the
    // main thread keeps it until the process ends.
    main_thread_alt_stack = new AltSignalStack();
    install_handlers();
  });
}

CrashTraceScope::CrashTraceScope(std::string_view test_name) : previous_(crash_trace_test_name()) {
  publish_name(test_name);
}

CrashTraceScope::~CrashTraceScope() {
  publish_name(previous_);
}

std::string crash_trace_test_name() {
  return std::string(this_thread_context.name,
                     this_thread_context.name_size.load(std::memory_order_relaxed));
}

void set_crash_trace_capture(const CaptureBuffer* buffer) noexcept {
  this_thread_context.capture.store(buffer, std::memory_order_release);
}

AltSignalStack::AltSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  const std::size_t size = std::max<std::size_t>(kAltStackSize, SIGSTKSZ);
  memory_.reset(new (std::nothrow) char[size]);
  if (!memory_) return;
  stack_t stack{};
  stack.ss_sp = memory_.get();
  stack.ss_size = size;
  installed_ = ::sigaltstack(&stack, nullptr) == 0;
}

AltSignalStack::~AltSignalStack() {
  if (!installed_) return;
  stack_t disabled{};
  disabled.ss_flags = SS_DISABLE;
  ::sigaltstack(&disabled, nullptr);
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

}  // namespace harness

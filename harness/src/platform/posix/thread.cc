// Threads on POSIX: started with pthreads, counted by the process's affinity and named for
// debuggers.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/thread.h"

namespace harness::platform {

std::optional<std::size_t> available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<std::size_t>(online);
  return std::nullopt;
}

void set_current_thread_name(std::string_view name) {
  // Linux limits thread names to 15 bytes plus the terminator.
  std::string truncated(name.substr(0, 15));
  pthread_setname_np(pthread_self(), truncated.c_str());
}

namespace {

// Not noexcept: a thread ended by pthread_exit or cancellation unwinds through here.
void* run_thread_entry(void* entry) {
  const ThreadEntry& what = *static_cast<const ThreadEntry*>(entry);
  what.run(what.argument);
  return nullptr;
}

}  // namespace

Result<Thread, ThreadStartError> Thread::start(const ThreadEntry& entry) {
  pthread_t native{};
  const int code =
      ::pthread_create(&native, nullptr, run_thread_entry, const_cast<ThreadEntry*>(&entry));
  if (code != 0) return ThreadStartError{code == EAGAIN, OsError(code)};
  return Thread(native);
}

Thread::Thread(Thread&& other) noexcept
    : native_(other.native_), joinable_(std::exchange(other.joinable_, false)) {}

Thread::~Thread() {
  if (joinable_) ::pthread_detach(native_);
}

void Thread::join() {
  ::pthread_join(native_, nullptr);
  joinable_ = false;
}

}  // namespace harness::platform

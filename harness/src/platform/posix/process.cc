// The POSIX platform layer: environment, process identity, clocks, standard
// streams, threads and the (colourless) console stand-in.
#include <errno.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "harness/debug_text.h"
#include "harness/platform.h"
#include "harness/result.h"
#include "harness/utf8.h"
#include "platform/posix/file_descriptor.h"
#include "platform/thread.h"

namespace harness::platform {

std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(std::string_view(value))) return std::nullopt;
  return std::string(value);
}

bool env_var_is_set(const std::string& name) {
  return std::getenv(name.c_str()) != nullptr;
}

std::optional<std::string> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  std::vector<char> buffer(16 * 1024);
  passwd entry;
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::uint32_t current_pid() {
  return static_cast<std::uint32_t>(::getpid());
}

std::int64_t unix_time_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

std::optional<std::uint64_t> unix_time_nanos() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

Status<> write_stdout(std::string_view bytes) {
  return write_all(STDOUT_FILENO, bytes);
}
Status<> write_stderr(std::string_view bytes) {
  return write_all(STDERR_FILENO, bytes);
}
bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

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

bool console_is_terminal() {
  return stdout_is_terminal();
}

// There is no console to colour here. Escape sequences of our own would pin white on black
// on terminals whose colours are otherwise, so a terminal that names no terminfo entry gets
// plain text: nothing is read and nothing is written.
std::optional<std::uint16_t> console_text_attributes() {
  return std::nullopt;
}

bool console_set_text_attributes(std::uint16_t) {
  return false;
}

char path_list_separator() {
  return ':';
}

}  // namespace harness::platform

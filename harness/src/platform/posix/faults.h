// The narrow seam through which tests make chosen system calls of the platform layer fail,
// so that its error paths run for real. Production code never arms a fault; an unarmed
// seam costs one thread-local read per call.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace harness::platform {

// The system calls that can be made to fail.
enum class FaultCall : std::size_t { Pipe, Spawn, Mkdir, Open, Write, Read, Count };

namespace detail {
struct ArmedFault {
  int error = 0;
  int remaining = 0;
  int to_skip = 0;
};
// Armed faults per call, per thread: a fault armed by one test thread never hits another
// thread's calls.
inline thread_local std::array<ArmedFault, static_cast<std::size_t>(FaultCall::Count)>
    armed_faults{};
}  // namespace detail

// The error number to fail `call` with, or 0 to let it run.
inline int take_fault(FaultCall call) {
  detail::ArmedFault& slot = detail::armed_faults[static_cast<std::size_t>(call)];
  if (slot.remaining <= 0) return 0;
  if (slot.to_skip > 0) {
    --slot.to_skip;
    return 0;
  }
  --slot.remaining;
  return slot.error;
}

// The system calls behind the seam. Each fails like the real call when a fault is armed.
namespace sys {

inline int pipe2(int fds[2], int flags) {
  if (const int error = take_fault(FaultCall::Pipe)) return errno = error, -1;
  return ::pipe2(fds, flags);
}

// Returns an error number, as posix_spawn does.
inline int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attributes, char* const argv[],
                       char* const envp[]) {
  if (const int error = take_fault(FaultCall::Spawn)) return error;
  return ::posix_spawn(pid, path, actions, attributes, argv, envp);
}

inline int mkdir(const char* path, mode_t mode) {
  if (const int error = take_fault(FaultCall::Mkdir)) return errno = error, -1;
  return ::mkdir(path, mode);
}

inline int open(const char* path, int flags, mode_t mode = 0) {
  if (const int error = take_fault(FaultCall::Open)) return errno = error, -1;
  return ::open(path, flags, mode);
}

inline ssize_t write(int fd, const void* data, std::size_t size) {
  if (const int error = take_fault(FaultCall::Write)) return errno = error, -1;
  return ::write(fd, data, size);
}

inline ssize_t read(int fd, void* data, std::size_t size) {
  if (const int error = take_fault(FaultCall::Read)) return errno = error, -1;
  return ::read(fd, data, size);
}

}  // namespace sys

namespace testing {

// Lets `skip` calls of `call` on this thread pass, then makes the next `times` fail with
// `error`; disarms on destruction whatever was not used.
class FailNext {
 public:
  FailNext(FaultCall call, int error, int times = 1, int skip = 0) : call_(call) {
    detail::armed_faults[static_cast<std::size_t>(call_)] = {error, times, skip};
  }
  ~FailNext() { detail::armed_faults[static_cast<std::size_t>(call_)] = {}; }
  FailNext(const FailNext&) = delete;
  FailNext& operator=(const FailNext&) = delete;

 private:
  FaultCall call_;
};

}  // namespace testing
}  // namespace harness::platform

// What the POSIX platform files share: owned file descriptors and the retry of calls that a
// signal interrupts, absolute paths for children that start elsewhere, and the names of the
// signals that crash traces report. (faults.h, beside it, is the seam through which tests make
// system calls fail.)
#pragma once

#include <errno.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "harness/result.h"

namespace harness::platform {

// ---- File descriptors (files.cc) -----------------------------------------------------------

// Move-only owner of one descriptor; -1 means closed. Closes in its destructor, so an
// early return never leaks a descriptor into a child started later.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes the held descriptor (if any) and takes `fd` instead.
  void reset(int fd = -1) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way, and a
    // retry could close a descriptor that another thread has just been given.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Repeats `call` while it fails with EINTR; returns its last result.
template <class Call>
auto retry_on_eintr(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// Writes every byte, resuming after partial writes and EINTR.
Status<> write_all(int fd, std::string_view bytes);

// ---- Paths (files.cc) -------------------------------------------------------------------------
// Paths handed to children that start in another directory must name the same file there.
// `path` itself when it is absolute, else `path` under the process's working directory.
Result<std::string> absolute_path(const std::string& path);

// ---- Crash signals (crash_handler.cc) -----------------------------------------------------

// "SIGSEGV (Segmentation fault)" and so on for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT;
// empty for any other signal.
std::string_view crash_signal_description(int signal);

}  // namespace harness::platform

// The harness side of output capture: per-thread buffers and the uncaught-failure hook.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "run_types.h"

namespace harness {

// A test's capture buffer, shared with the threads the test starts.
class CaptureBuffer {
 public:
  void append(std::string_view bytes);
  Bytes take();
  Bytes snapshot() const;

 private:
  mutable std::mutex mutex_;
  Bytes bytes_;
};

// Routes the calling thread's printing into `buffer` (or to the console when null) for the
// lifetime of the guard.
class ThreadCapture {
 public:
  explicit ThreadCapture(std::shared_ptr<CaptureBuffer> buffer);
  ~ThreadCapture();
  ThreadCapture(const ThreadCapture&) = delete;
  ThreadCapture& operator=(const ThreadCapture&) = delete;

 private:
  std::shared_ptr<CaptureBuffer> previous_;
};

// The buffer the calling thread prints into, if any.
std::shared_ptr<CaptureBuffer> current_capture();

// Installs the stream redirection that makes std::cout/std::cerr per-thread. Idempotent.
void install_stream_capture();

// While installed (capture on), an uncaught failure first writes the current thread's
// captured bytes to standard output, then passes on to the previous handler.
class UncaughtFailureHook {
 public:
  explicit UncaughtFailureHook(bool install);
  ~UncaughtFailureHook();
  // Removes the hook; from then on the platform's default handling applies.
  void remove();

 private:
  bool installed_ = false;
};

}  // namespace harness

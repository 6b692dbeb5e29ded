// The harness side of output capture: per-thread buffers and the uncaught-failure hook.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "test_outcome.h"

namespace harness {

// A test's capture buffer, shared with the threads the test starts.
class CaptureBuffer {
 public:
  void append(std::string_view bytes);
  Bytes take();
  Bytes snapshot() const;

  // The bytes captured so far, for a signal handler, which may neither lock nor copy. Size
  // and pointer belong together, but another thread's append may have freed the storage
  // since: hand them only to write(2), which fails on such a pointer instead of crashing.
  struct RawBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  RawBytes raw_bytes() const noexcept;

 private:
  // Called with the mutex held after every change of bytes_.
  void publish() noexcept;

  mutable std::mutex mutex_;
  Bytes bytes_;
  std::atomic<const std::uint8_t*> published_data_{nullptr};
  std::atomic<std::size_t> published_size_{0};
};

// Routes the calling thread's printing into `buffer` (or to the console when null) for the
// lifetime of the guard. Guards nest; each lives on the stack of the thread it routes.
class ThreadCapture {
 public:
  explicit ThreadCapture(std::shared_ptr<CaptureBuffer> buffer);
  ~ThreadCapture();
  ThreadCapture(const ThreadCapture&) = delete;
  ThreadCapture& operator=(const ThreadCapture&) = delete;

 private:
  std::shared_ptr<CaptureBuffer> buffer_;
  const std::shared_ptr<CaptureBuffer>* previous_;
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

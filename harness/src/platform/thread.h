// Threads that run a plain function on an argument. Starting one allocates nothing that the
// new thread has to free: std::thread hands its thread a heap object to delete, and a thread's
// first free sets up an allocator cache of its own, torn down again when it ends, which costs
// more than everything else a trivial test's thread does.
#pragma once

#include "harness/result.h"

#ifdef _WIN32
#include <cstdint>
#else
#include <pthread.h>
#endif

namespace harness::platform {

// What a started thread runs: `run(argument)`.
struct ThreadEntry {
  void (*run)(void* argument) = nullptr;
  void* argument = nullptr;
};

// Why no thread was started.
struct ThreadStartError {
  // The system is out of threads or of memory for another: a caller may do without one.
  bool limit_reached = false;
  OsError error;
};

class Thread {
 public:
  // Starts a thread that runs `entry`, which must stay valid until the thread ends.
  static Result<Thread, ThreadStartError> start(const ThreadEntry& entry);

  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread that was never joined is detached: it runs on, and nothing waits for it.
  ~Thread();

  // Waits for the thread to end. Once only.
  void join();

 private:
#ifdef _WIN32
  using Native = std::uintptr_t;  // the thread's handle
#else
  using Native = pthread_t;
#endif
  explicit Thread(Native native) : native_(native), joinable_(true) {}

  Native native_{};
  bool joinable_ = false;
};

}  // namespace harness::platform

// Starting one test: on a worker thread of its own with its output captured, on the main
// thread when the platform refuses another thread, or not at all when it is ignored.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "channel.h"
#include "options.h"
#include "platform/thread.h"
#include "selection.h"
#include "start_gate.h"
#include "test_outcome.h"

namespace harness {

class CaptureBuffer;

// What every test start needs. Shared with the workers, so that workers abandoned by a
// fail-fast stop keep alive everything they touch.
struct RunContext {
  std::shared_ptr<Channel<FinishedTest>> results = std::make_shared<Channel<FinishedTest>>();
  bool capture = true;    // false with --no-capture
  bool run_tests = true;  // false forces every test into ignoring (--bench without --test)
  std::optional<TimeReporting> time;
  // Whether a worker that is done lets the waiting worker of the next test go at once, without
  // waiting for the main thread to take its result. Only when that cannot be seen: with
  // output captured, and without fail fast, which may have to stop the run before the next
  // test.
  bool workers_start_next = false;
  // Changed by the main thread and the workers alike, in a context that is otherwise read-only.
  mutable StartGate next_start;
};

// What one worker thread uses. Owned by its Worker on the main thread, which alone changes
// the reference counts inside: a worker that shared them would bounce their cache lines
// between processors for every test.
struct WorkerState {
  std::shared_ptr<const SelectedTest> test;
  std::shared_ptr<const RunContext> context;
  std::shared_ptr<CaptureBuffer> buffer;  // the test's output buffer
  std::uint64_t thread_number = 0;        // the number failure reports give the thread
  std::optional<std::uint32_t> ticket;    // a worker started ahead of its turn waits with it
  platform::ThreadEntry entry;            // what the thread runs: the worker body on this share
  std::atomic<bool> ended_by_failure{false};
};

// A started worker thread. A worker that is destroyed while still running is detached, and
// what it uses is kept until the process ends: a test left behind must never take the
// process down.
class Worker {
 public:
  Worker(platform::Thread thread, std::unique_ptr<WorkerState> share);
  Worker(Worker&&) noexcept = default;
  Worker& operator=(Worker&&) = delete;
  ~Worker();

  // Waits for the thread to end; returns the outcome `sent` as it stands after the join.
  TestOutcome join(TestOutcome sent);

 private:
  platform::Thread thread_;
  std::unique_ptr<WorkerState> share_;  // released at the join
};

// The worker of the next test in the queue, started ahead of its turn and waiting at the
// context's gate. Sent home, its test unrun, if it is destroyed before it was let go.
class WaitingWorker {
 public:
  WaitingWorker(Worker worker, std::shared_ptr<const RunContext> context, std::uint32_t ticket);
  WaitingWorker(WaitingWorker&& other) noexcept;
  WaitingWorker& operator=(WaitingWorker&&) = delete;
  ~WaitingWorker();

  // Lets the worker go, unless a worker that was done did so already: the test's turn has come.
  Worker let_go() &&;

 private:
  std::optional<Worker> worker_;
  std::shared_ptr<const RunContext> context_;
  std::uint32_t ticket_;
};

// Starts the worker of `test` ahead of its turn, to wait at the context's gate. Nothing when
// the test needs no thread or the platform refuses one: start_test then starts it in turn.
std::optional<WaitingWorker> start_waiting_worker(std::shared_ptr<const SelectedTest> test,
                                                  std::shared_ptr<const RunContext> context);

// Starts `test`; its FinishedTest arrives on the context's channel. Returns the worker when
// a thread was started. Raises FatalError when the platform refuses a thread for any reason
// other than a reached limit.
std::optional<Worker> start_test(std::shared_ptr<const SelectedTest> test,
                                 std::shared_ptr<const RunContext> context);

// Whether any worker thread started by start_test has not yet ended.
bool workers_still_running();

// Runs a benchmark on the calling thread, with its output captured like a test's.
FinishedTest run_benchmark(const SelectedTest& bench, const RunContext& context);

}  // namespace harness

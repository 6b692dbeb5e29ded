// Test starts, worker threads and the run of one test body.
#include "test_worker.h"

#include "compiler_abi.h"

#include <chrono>
#include <utility>
#include <variant>
#include <vector>

#include "capture_control.h"
#include "crash_trace.h"
#include "failure_report.h"
#include "outcome_rules.h"
#include "platform/crash_handler.h"
#include "platform/platform.h"
#include "platform/thread.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> live_workers{0};

SourcePlace test_place(const TestDescriptor& desc) {
  return SourcePlace{desc.source_path, desc.start_line, desc.start_col};
}

// Calls the body; a returned failure text counts as a raised failure with that text.
// A benchmark run as a test makes one pass without measuring.
std::optional<CaughtFailure> call_body(const TestDescriptor& desc) {
  try {
    if (const auto* function = std::get_if<TestFunction>(&desc.body)) {
      TestResult result = (*function)();
      if (!result.ok()) return CaughtFailure{result.failure_text(), "std::string", std::nullopt};
    } else {
      Bencher bencher;
      bencher.set_single_pass(true);
      std::get<BenchFunction>(desc.body)(bencher);
    }
  } catch (const compiler_abi::ForcedUnwind&) {
    throw;
  } catch (...) {
    return describe_current_exception();
  }
  return std::nullopt;
}

std::shared_ptr<CaptureBuffer> fresh_buffer(const RunContext& context) {
  return context.capture ? std::make_shared<CaptureBuffer>() : nullptr;
}

Bytes take_output(const std::shared_ptr<CaptureBuffer>& buffer) {
  return buffer ? buffer->take() : Bytes{};
}

// Runs the test on the calling thread, printing into `buffer`, and sends its result.
void run_test(const SelectedTest& test, const RunContext& context,
              const std::shared_ptr<CaptureBuffer>& buffer) {
  const TestDescriptor& desc = *test.desc;
  std::optional<CaughtFailure> failure;
  std::optional<Duration> exec_time;
  {
    CrashTraceScope crash_scope(desc.name);
    ThreadCapture capture(buffer);
    const std::optional<Clock::time_point> start =
        context.time ? std::optional(Clock::now()) : std::nullopt;
    failure = call_body(desc);
    if (start) exec_time = std::chrono::duration_cast<Duration>(Clock::now() - *start);
    // Written while still captured, so the report lands in the test's own output.
    if (failure) report_failure(*failure, test_place(desc));
  }
  TestOutcome outcome = test_outcome(desc, failure, exec_time, context.time);
  // This lane is free: the next test need not wait for the main thread to wake up.
  if (context.workers_start_next) context.next_start.open();
  context.results->send(
      FinishedTest{test.id, &desc, std::move(outcome), exec_time, take_output(buffer)});
}

// The body of a worker thread: runs the test of the share it is given.
void run_worker(void* argument) {
  WorkerState& share = *static_cast<WorkerState*>(argument);
  adopt_thread_number(share.thread_number);
  set_current_thread_label(share.test->desc->name);
  platform::set_current_thread_name(share.test->desc->name);
  {
    // A test that overflows its stack still gets its crash trace.
    platform::CrashStack crash_stack;
    if (share.ticket && !share.context->next_start.wait(*share.ticket)) {
      // Sent home: the run stopped before this test's turn came.
      live_workers.fetch_sub(1);
      return;
    }
    try {
      run_test(*share.test, *share.context, share.buffer);
    } catch (const compiler_abi::ForcedUnwind&) {
      throw;
    } catch (...) {
      // Failures of the test itself are caught inside; this is the thread failing after its
      // result went out.
      share.ended_by_failure.store(true);
    }
  }
  // The last step: a worker no longer counted may meet a process that is ending.
  live_workers.fetch_sub(1);
}

// Ignored, or forced into ignoring (run tests off, and not a benchmark).
bool needs_no_thread(const TestDescriptor& desc, const RunContext& context) {
  return desc.ignore || (!context.run_tests && !desc.is_benchmark());
}

// What the worker of `test` uses. Its buffer is made here and released at the join: a trivial
// test's thread then allocates and frees nothing, which spares it the allocator's per-thread
// set-up and tear-down.
std::unique_ptr<WorkerState> new_share(std::shared_ptr<const SelectedTest> test,
                                       std::shared_ptr<const RunContext> context) {
  auto share = std::make_unique<WorkerState>();
  share->test = std::move(test);
  share->context = std::move(context);
  share->buffer = fresh_buffer(*share->context);
  share->thread_number = allocate_thread_number();
  share->entry = platform::ThreadEntry{run_worker, share.get()};
  return share;
}

// Starts the thread of a worker, counted before it exists so that no check can miss it.
Result<platform::Thread, platform::ThreadStartError> start_worker_thread(WorkerState& share) {
  live_workers.fetch_add(1);
  Result<platform::Thread, platform::ThreadStartError> thread =
      platform::Thread::start(share.entry);
  if (!thread) live_workers.fetch_sub(1);
  return thread;
}

// Never destroyed: a detached worker may use its share until the very end of the process.
std::vector<std::unique_ptr<WorkerState>>& abandoned_shares() {
  static auto* shares = new std::vector<std::unique_ptr<WorkerState>>();
  return *shares;
}

}  // namespace

Worker::Worker(platform::Thread thread, std::unique_ptr<WorkerState> share)
    : thread_(std::move(thread)), share_(std::move(share)) {}

Worker::~Worker() {
  // Moved from, or joined: no thread uses a share any more.
  if (!share_) return;
  // The thread is detached with `thread_`, and what it uses stays.
  abandoned_shares().push_back(std::move(share_));
}

TestOutcome Worker::join(TestOutcome sent) {
  thread_.join();
  const bool ended_by_failure = share_->ended_by_failure.load();
  share_.reset();
  return outcome_after_join(std::move(sent), ended_by_failure);
}

WaitingWorker::WaitingWorker(Worker worker, std::shared_ptr<const RunContext> context,
                             std::uint32_t ticket)
    : worker_(std::move(worker)), context_(std::move(context)), ticket_(ticket) {}

WaitingWorker::WaitingWorker(WaitingWorker&& other) noexcept
    : worker_(std::exchange(other.worker_, std::nullopt)),
      context_(std::move(other.context_)),
      ticket_(other.ticket_) {}

WaitingWorker::~WaitingWorker() {
  // Moved from, or let go.
  if (!worker_) return;
  // Joined, as it ends at once: the end of the process then need not wait for it. Let go at
  // this very moment by a worker that was done, it runs its test as an abandoned worker.
  if (context_->next_start.send_home(ticket_)) (void)worker_->join(TestOutcome::passed());
}

Worker WaitingWorker::let_go() && {
  context_->next_start.open();
  Worker worker = std::move(*worker_);
  worker_.reset();
  return worker;
}

std::optional<WaitingWorker> start_waiting_worker(std::shared_ptr<const SelectedTest> test,
                                                  std::shared_ptr<const RunContext> context) {
  if (needs_no_thread(*test->desc, *context)) return std::nullopt;
  std::unique_ptr<WorkerState> share = new_share(std::move(test), context);
  const std::uint32_t ticket = context->next_start.arm();
  share->ticket = ticket;
  Result<platform::Thread, platform::ThreadStartError> thread = start_worker_thread(*share);
  if (!thread) {
    context->next_start.send_home(ticket);
    return std::nullopt;
  }
  return WaitingWorker(Worker(std::move(thread).value(), std::move(share)), std::move(context),
                       ticket);
}

std::optional<Worker> start_test(std::shared_ptr<const SelectedTest> test,
                                 std::shared_ptr<const RunContext> context) {
  const TestDescriptor& desc = *test->desc;
  if (needs_no_thread(desc, *context)) {
    context->results->send(
        FinishedTest{test->id, &desc, TestOutcome::ignored(), std::nullopt, Bytes{}});
    return std::nullopt;
  }

  std::unique_ptr<WorkerState> share = new_share(std::move(test), std::move(context));
  Result<platform::Thread, platform::ThreadStartError> thread = start_worker_thread(*share);
  if (thread) return Worker(std::move(thread).value(), std::move(share));

  if (!thread.error().limit_reached) {
    throw FatalError("failed to spawn thread to run test: " + thread.error().error.display());
  }
  // Out of threads: the test still runs, on the main thread.
  run_test(*share->test, *share->context, share->buffer);
  return std::nullopt;
}

bool workers_still_running() {
  return live_workers.load() != 0;
}

FinishedTest run_benchmark(const SelectedTest& bench, const RunContext& context) {
  const TestDescriptor& desc = *bench.desc;
  if (desc.ignore) return FinishedTest{bench.id, &desc, TestOutcome::ignored(), std::nullopt, {}};

  const std::shared_ptr<CaptureBuffer> buffer = fresh_buffer(context);
  TestOutcome outcome;
  {
    CrashTraceScope crash_scope(desc.name);
    ThreadCapture capture(buffer);
    try {
      if (const auto* function = std::get_if<BenchFunction>(&desc.body)) {
        Bencher bencher;
        (*function)(bencher);
        outcome = TestOutcome::benchmarked(bencher.samples());
      } else {
        const std::optional<CaughtFailure> failure = call_body(desc);
        if (failure) report_failure(*failure, test_place(desc));
        outcome = test_outcome(desc, failure, std::nullopt, std::nullopt);
      }
    } catch (const compiler_abi::ForcedUnwind&) {
      throw;
    } catch (...) {
      report_failure(describe_current_exception(), test_place(desc));
      outcome = TestOutcome::failed();
    }
  }
  return FinishedTest{bench.id, &desc, std::move(outcome), std::nullopt, take_output(buffer)};
}

}  // namespace harness

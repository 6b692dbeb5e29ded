// Per-thread output capture: the stream redirection, the buffers, spawn_thread and the
// uncaught-failure hook.
#include "compiler_abi.h"

#include <exception>
#include <iostream>
#include <streambuf>
#include <utility>

#include "capture_control.h"
#include "crash_trace.h"
#include "failure_report.h"
#include "harness/capture.h"
#include "platform/crash_handler.h"
#include "platform/platform.h"

namespace harness {
namespace {

enum class Stream { Out, Err };

// The buffer the calling thread prints into, owned by the innermost ThreadCapture guard; none
// means the console. A plain pointer, so that a thread registers nothing to destroy at exit.
thread_local const std::shared_ptr<CaptureBuffer>* this_thread_capture = nullptr;

CaptureBuffer* current_buffer() {
  return this_thread_capture != nullptr ? this_thread_capture->get() : nullptr;
}

void write_through_capture(Stream stream, std::string_view bytes) {
  if (CaptureBuffer* buffer = current_buffer()) {
    buffer->append(bytes);
    return;
  }
  // A console write that fails has nowhere to be reported; the test's own output is lost.
  (void)(stream == Stream::Out ? platform::write_stdout(bytes) : platform::write_stderr(bytes));
}

// Sends every write of std::cout / std::cerr to the writing thread's capture or straight to
// the descriptor. It keeps no buffer of its own, so nothing written by one thread can be
// carried into another thread's output, and console writes keep their order with the
// reporters' descriptor-level writes.
class DispatchingStreambuf final : public std::streambuf {
 public:
  explicit DispatchingStreambuf(Stream stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    write_through_capture(stream_, std::string_view(&c, 1));
    return ch;
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    write_through_capture(stream_, std::string_view(data, static_cast<std::size_t>(count)));
    return count;
  }
  int sync() override { return 0; }

 private:
  Stream stream_;
};

std::terminate_handler previous_terminate_handler = nullptr;

// Runs on the thread whose failure could not be caught, just before the process ends: its
// captured output would otherwise be lost with it.
[[noreturn]] void flush_capture_then_terminate() {
  // Taken out of use before it is written, so the crash trace of the abort that follows does
  // not show the same bytes again.
  std::shared_ptr<CaptureBuffer> buffer = current_capture();
  this_thread_capture = nullptr;
  set_crash_trace_capture(nullptr);
  if (buffer) {
    const Bytes bytes = buffer->take();
    (void)platform::write_stdout(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (previous_terminate_handler != nullptr) previous_terminate_handler();
  std::abort();
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  publish();
}

Bytes CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  Bytes taken = std::exchange(bytes_, {});
  publish();
  return taken;
}

void CaptureBuffer::publish() noexcept {
  const std::uint8_t* data = bytes_.empty() ? nullptr : bytes_.data();
  if (data != published_data_.load(std::memory_order_relaxed)) {
    // A reader that sees the new size also sees the new storage; one that sees an older
    // size reads a prefix, which moved storage holds too.
    published_size_.store(0, std::memory_order_release);
    published_data_.store(data, std::memory_order_release);
  }
  published_size_.store(bytes_.size(), std::memory_order_release);
}

CaptureBuffer::RawBytes CaptureBuffer::raw_bytes() const noexcept {
  // The size first: the storage read after it is at least as new as the size.
  const std::size_t size = published_size_.load(std::memory_order_acquire);
  return RawBytes{published_data_.load(std::memory_order_acquire), size};
}

Bytes CaptureBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

ThreadCapture::ThreadCapture(std::shared_ptr<CaptureBuffer> buffer)
    : buffer_(std::move(buffer)), previous_(this_thread_capture) {
  this_thread_capture = &buffer_;
  set_crash_trace_capture(buffer_.get());
}

ThreadCapture::~ThreadCapture() {
  this_thread_capture = previous_;
  set_crash_trace_capture(current_buffer());
}

std::shared_ptr<CaptureBuffer> current_capture() {
  return this_thread_capture != nullptr ? *this_thread_capture : nullptr;
}

void install_stream_capture() {
  // Never destroyed: threads abandoned by a fail-fast stop may still print while the
  // process exits, after static objects are gone.
  static auto* const out = new DispatchingStreambuf(Stream::Out);
  static auto* const err = new DispatchingStreambuf(Stream::Err);
  static const bool installed = [] {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    return true;
  }();
  (void)installed;
}

UncaughtFailureHook::UncaughtFailureHook(bool install) {
  if (!install) return;
  previous_terminate_handler = std::set_terminate(&flush_capture_then_terminate);
  installed_ = true;
}

UncaughtFailureHook::~UncaughtFailureHook() {
  remove();
}

void UncaughtFailureHook::remove() {
  if (!installed_) return;
  std::set_terminate(previous_terminate_handler);
  installed_ = false;
}

void print(std::string_view text) {
  write_through_capture(Stream::Out, text);
}

void eprint(std::string_view text) {
  write_through_capture(Stream::Err, text);
}

std::thread spawn_thread(std::function<void()> body) {
  std::shared_ptr<CaptureBuffer> inherited = current_capture();
  std::string test_name = crash_trace_test_name();
  const std::uint64_t number = allocate_thread_number();
  return std::thread([inherited = std::move(inherited), test_name = std::move(test_name), number,
                      body = std::move(body)] {
    adopt_thread_number(number);
    set_current_thread_label("<unnamed>");
    // A crash here is the test's crash: traced under its name, with its output.
    platform::CrashStack crash_stack;
    CrashTraceScope crash_scope(test_name);
    ThreadCapture capture(inherited);
    try {
      body();
    } catch (const compiler_abi::ForcedUnwind&) {
      throw;
    } catch (...) {
      // The failure ends this thread only; its report goes where the thread prints.
      report_failure(describe_current_exception(), SourcePlace{"<unknown>", 0, 0});
    }
  });
}

}  // namespace harness

// Crash traces: the per-thread state published for the platform's crash handler, and the
// trace it writes. The trace only reads atomics and a fixed buffer and writes through
// write_stdout_in_crash, so it is safe wherever the crash happened.
#include "crash_trace.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "capture_control.h"
#include "platform/crash_handler.h"

namespace harness {
namespace {

constexpr std::size_t kNameCapacity = 256;

// What the trace may read about the thread that crashed. Trivially destructible, so that
// reaching it never registers a destructor or allocates.
struct ThreadCrashContext {
  char name[kNameCapacity];
  std::atomic<std::size_t> name_size;
  std::atomic<const CaptureBuffer*> capture;
};
constinit thread_local ThreadCrashContext this_thread_context{};

// The trace finds the context through the platform's crash data, never through the
// thread_local itself, which may not be safe to reach on a crashing thread.
void publish_context() noexcept {
  platform::set_thread_crash_data(&this_thread_context);
}

void publish_name(std::string_view name) {
  publish_context();
  const std::size_t size = std::min(name.size(), kNameCapacity);
  // Emptied first: a crash while the name changes names no test rather than a torn one.
  this_thread_context.name_size.store(0, std::memory_order_release);
  std::memcpy(this_thread_context.name, name.data(), size);
  this_thread_context.name_size.store(size, std::memory_order_release);
}

void write_out(std::string_view text) {
  platform::write_stdout_in_crash(text.data(), text.size());
}

void write_trace(std::string_view cause) noexcept {
  const auto* context = static_cast<const ThreadCrashContext*>(platform::thread_crash_data());
  // Not a test's thread: nothing to say beyond the crash itself.
  if (context == nullptr) return;
  const std::size_t name_size = context->name_size.load(std::memory_order_acquire);
  if (name_size == 0) return;
  const std::string_view name(context->name, name_size);
  write_out("\ntest ");
  write_out(name);
  write_out(" crashed with ");
  write_out(cause);
  write_out("\n");
  if (const CaptureBuffer* capture = context->capture.load(std::memory_order_acquire)) {
    const CaptureBuffer::RawBytes bytes = capture->raw_bytes();
    write_out("---- ");
    write_out(name);
    write_out(" stdout ----\n");
    platform::write_stdout_in_crash(bytes.data, bytes.size);
    write_out("\n");
  }
}

}  // namespace

void install_crash_trace() {
  platform::install_crash_handler(&write_trace);
}

CrashTraceScope::CrashTraceScope(std::string_view test_name) : previous_(crash_trace_test_name()) {
  publish_name(test_name);
}

CrashTraceScope::~CrashTraceScope() {
  publish_name(previous_);
}

std::string crash_trace_test_name() {
  return std::string(this_thread_context.name,
                     this_thread_context.name_size.load(std::memory_order_relaxed));
}

void set_crash_trace_capture(const CaptureBuffer* buffer) noexcept {
  publish_context();
  this_thread_context.capture.store(buffer, std::memory_order_release);
}

}  // namespace harness

// The pieces of the crash trace that can be checked without crashing: the per-thread test
// name, the alternate signal stack, the bytes a capture buffer publishes for the handler, and
// the signal names. The traces themselves are checked end to end (test_crash.py).
#include "crash_trace.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "capture_control.h"

namespace harness {
namespace {

std::string published(const CaptureBuffer& buffer) {
  const CaptureBuffer::RawBytes bytes = buffer.raw_bytes();
  return bytes.size == 0 ? std::string()
                         : std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

TEST(CrashTraceScope, NamesTheTestForItsLifetimeAndRestoresTheOuterName) {
  EXPECT_EQ(crash_trace_test_name(), "");
  {
    CrashTraceScope outer("outer_test");
    EXPECT_EQ(crash_trace_test_name(), "outer_test");
    {
      CrashTraceScope inner("inner_bench");
      EXPECT_EQ(crash_trace_test_name(), "inner_bench");
    }
    EXPECT_EQ(crash_trace_test_name(), "outer_test");
  }
  EXPECT_EQ(crash_trace_test_name(), "");
}

TEST(CrashTraceScope, IsPerThreadAndCutsLongNamesShort) {
  CrashTraceScope scope(std::string(1000, 'n'));
  EXPECT_EQ(crash_trace_test_name(), std::string(256, 'n'));
  std::string seen_elsewhere = "unset";
  std::thread([&] { seen_elsewhere = crash_trace_test_name(); }).join();
  EXPECT_EQ(seen_elsewhere, "");
}

stack_t current_alt_stack() {
  stack_t stack{};
  EXPECT_EQ(::sigaltstack(nullptr, &stack), 0);
  return stack;
}

TEST(AltSignalStack, GivesAThreadWithoutOneAStackAndTakesItBack) {
  std::thread([] {
    // A sanitizer gives every thread a stack of its own; take it away for this case.
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    stack_t previous{};
    ASSERT_EQ(::sigaltstack(&disabled, &previous), 0);
    {
      AltSignalStack guard;
      const stack_t during = current_alt_stack();
      EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
      EXPECT_GE(during.ss_size, 64u * 1024u);
    }
    EXPECT_NE(current_alt_stack().ss_flags & SS_DISABLE, 0);
    if ((previous.ss_flags & SS_DISABLE) == 0) ::sigaltstack(&previous, nullptr);
  }).join();
}

TEST(AltSignalStack, AThreadThatHasOneKeepsIt) {
  std::thread([] {
    AltSignalStack first;
    const stack_t own = current_alt_stack();
    {
      AltSignalStack second;
      EXPECT_EQ(current_alt_stack().ss_sp, own.ss_sp);
    }
    // The inner guard installed nothing, so it must not take the outer stack away either.
    EXPECT_EQ(current_alt_stack().ss_sp, own.ss_sp);
    EXPECT_EQ(current_alt_stack().ss_flags & SS_DISABLE, 0);
  }).join();
}

TEST(CaptureBufferRawBytes, FollowTheBytesThroughGrowthAndTaking) {
  CaptureBuffer buffer;
  EXPECT_EQ(buffer.raw_bytes().size, 0u);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    buffer.append(line);
    expected += line;
    ASSERT_EQ(published(buffer), expected);
  }
  (void)buffer.take();
  EXPECT_EQ(buffer.raw_bytes().size, 0u);
  buffer.append("after");
  EXPECT_EQ(published(buffer), "after");
}

TEST(CrashSignalDescription, NamesEachTracedSignalAndNoOther) {
  EXPECT_EQ(crash_signal_description(SIGSEGV), "SIGSEGV (Segmentation fault)");
  EXPECT_EQ(crash_signal_description(SIGBUS), "SIGBUS (Bus error)");
  EXPECT_EQ(crash_signal_description(SIGFPE), "SIGFPE (Floating point exception)");
  EXPECT_EQ(crash_signal_description(SIGILL), "SIGILL (Illegal instruction)");
  EXPECT_EQ(crash_signal_description(SIGABRT), "SIGABRT (Aborted)");
  EXPECT_EQ(crash_signal_description(SIGINT), "");
  EXPECT_EQ(crash_signal_description(SIGKILL), "");
}

}  // namespace
}  // namespace harness

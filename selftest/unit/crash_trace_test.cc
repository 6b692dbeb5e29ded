// The pieces of the crash trace that can be checked without crashing: the per-thread test
// name and the bytes a capture buffer publishes for the handler. The traces themselves are
// checked end to end (test_crash.py).
#include "crash_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "capture_control.h"
#include "platform/crash_handler.h"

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

// The handler reaches a thread's trace through the platform's per-thread crash data, which a
// thread that never ran a test does not have.
TEST(ThreadCrashData, IsPerThreadAndSetByTheFirstTestName) {
  int marker = 0;
  platform::set_thread_crash_data(&marker);
  void* seen_by_fresh_thread = &marker;
  void* seen_after_scope = nullptr;
  std::thread([&] {
    seen_by_fresh_thread = platform::thread_crash_data();
    CrashTraceScope scope("t");
    seen_after_scope = platform::thread_crash_data();
  }).join();
  EXPECT_EQ(seen_by_fresh_thread, nullptr);
  EXPECT_NE(seen_after_scope, nullptr);
  EXPECT_EQ(platform::thread_crash_data(), &marker);
  platform::set_thread_crash_data(nullptr);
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

}  // namespace
}  // namespace harness

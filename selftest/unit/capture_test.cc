// Per-thread capture: where std::cout, std::cerr and harness::print land, inheritance by
// spawn_thread, and what a caught failure tells the harness.
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture_control.h"
#include "failure_report.h"
#include "harness/capture.h"
#include "harness/check.h"

namespace harness {
namespace {

// Copies the captured bytes into a std::string, so that EXPECT_EQ can compare them with literals.
std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class CaptureTest : public ::testing::Test {
 protected:
  // Installed before every test of this fixture; the tests expect std::cout, std::cerr and
  // std::clog writes to land in the thread's ThreadCapture buffer afterwards.
  void SetUp() override { install_stream_capture(); }
};

// cerr and clog go into the same buffer as cout and print, interleaved in write order rather than
// split by stream.
TEST_F(CaptureTest, EveryPrintFacilityOfTheThreadLandsInItsBufferInOrder) {
  auto buffer = std::make_shared<CaptureBuffer>();
  {
    ThreadCapture capture(buffer);
    std::cout << "out " << 1 << '\n';
    std::cerr << "err\n";
    print("print\n");
    eprint("eprint\n");
    std::clog << "clog\n";
  }
  EXPECT_EQ(text_of(buffer->take()), "out 1\nerr\nprint\neprint\nclog\n");
  // Leaving the ThreadCapture's scope must leave the thread with no capture at all.
  EXPECT_EQ(current_capture(), nullptr);
}

// The inner capture takes over only while it lives. Once it is destroyed, print goes to the outer
// buffer again, and neither buffer gets the other's line.
TEST_F(CaptureTest, NestedCaptureRestoresTheOuterBuffer) {
  auto outer = std::make_shared<CaptureBuffer>();
  auto inner = std::make_shared<CaptureBuffer>();
  ThreadCapture outer_capture(outer);
  {
    ThreadCapture inner_capture(inner);
    print("inner\n");
  }
  print("outer\n");
  EXPECT_EQ(text_of(inner->snapshot()), "inner\n");
  EXPECT_EQ(text_of(outer->snapshot()), "outer\n");
}

// spawn_thread hands the starting thread's capture to the new thread, and so on down to a
// grandchild. A plain std::thread is not expected to do this (see
// ConcurrentThreadsNeverMixTheirOutput).
TEST_F(CaptureTest, SpawnedThreadsPrintIntoTheStartersBuffer) {
  auto buffer = std::make_shared<CaptureBuffer>();
  {
    ThreadCapture capture(buffer);
    std::thread child = spawn_thread([] {
      std::cout << "child\n";
      std::thread grandchild = spawn_thread([] { print("grandchild\n"); });
      grandchild.join();
    });
    // The join comes before the capture's scope ends and before take, so every write is already in
    // the buffer.
    child.join();
  }
  EXPECT_EQ(text_of(buffer->take()), "child\ngrandchild\n");
}

TEST_F(CaptureTest, ConcurrentThreadsNeverMixTheirOutput) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::shared_ptr<CaptureBuffer>> buffers;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    buffers.push_back(std::make_shared<CaptureBuffer>());
    // `buffers.back()` is copied into the lambda, so later push_backs that reallocate the vector
    // do not affect the thread's buffer.
    threads.emplace_back([buffer = buffers.back(), t] {
      ThreadCapture capture(buffer);
      for (int i = 0; i < kLines; ++i) std::cout << "thread " << t << " line " << i << '\n';
    });
  }
  // All threads are joined before any buffer is read; each buffer must then hold exactly its own
  // 500 lines, in order.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
      expected += "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(text_of(buffers[t]->take()), expected) << "thread " << t;
  }
}

TEST_F(CaptureTest, TakeEmptiesTheBuffer) {
  CaptureBuffer buffer;
  buffer.append("abc");
  EXPECT_EQ(text_of(buffer.take()), "abc");
  // take returns the contents and leaves the buffer empty, so a second take yields nothing.
  EXPECT_TRUE(buffer.take().empty());
}

// A thrown type with no text, whose name only the type name can report.
struct NotText {};

// The value is thrown and caught with `catch (...)`, so describe_current_exception sees it as the
// current exception. A string literal deduces Thrown as `const char*`.
template <class Thrown>
CaughtFailure caught(Thrown value) {
  try {
    throw value;
  } catch (...) {
    return describe_current_exception();
  }
}

TEST(DescribeCurrentException, TextValuesAndTheirPlaces) {
  // The place is recorded on this line, and the TestFailure carries it. The expected file is the
  // relative path, not an absolute one.
  const auto where = std::source_location::current();
  const CaughtFailure check_failure = caught(TestFailure("check message", where));
  EXPECT_EQ(check_failure.text, "check message");
  ASSERT_TRUE(check_failure.where.has_value());
  EXPECT_EQ(check_failure.where->file, "selftest/unit/capture_test.cc");
  EXPECT_EQ(check_failure.where->line, where.line());
  EXPECT_EQ(check_failure.where->column, where.column());

  // std::string, C strings and std::exception's what() all become text, but only TestFailure
  // brings a place.
  EXPECT_EQ(caught(std::string("a string")).text, "a string");
  EXPECT_EQ(caught("a literal").text, "a literal");
  EXPECT_EQ(caught(std::runtime_error("what text")).text, "what text");
  EXPECT_FALSE(caught(std::string("x")).where.has_value());
}

// Non-text values leave `text` empty; the report names the demangled type instead.
TEST(DescribeCurrentException, OtherValuesAreNamedByTheirType) {
  const CaughtFailure number = caught(42);
  EXPECT_FALSE(number.text.has_value());
  EXPECT_EQ(number.type_name, "int");
  EXPECT_EQ(number.report_message(), "a value of type `int` was thrown");
  EXPECT_EQ(caught(NotText{}).type_name, "harness::(anonymous namespace)::NotText");
}

// The report is: a blank line, the thread's label and number, the place, the message lines, and a
// final newline.
TEST(FailureReport, ReadsAsTheReportOfAThreadThatPanicked) {
  EXPECT_EQ(failure_report_text("my_test", 7, SourcePlace{"src/a.cc", 12, 5}, "boom\nmore"),
            "\nthread 'my_test' (7) panicked at src/a.cc:12:5:\nboom\nmore\n");
}

// The first report has no place of its own and falls back to f.cc:1:2; the second uses its own
// g.cc:3:4. The expected text puts kBacktraceNote after the first report only.
TEST(FailureReport, OnlyTheFirstReportOfTheProcessCarriesTheBacktraceNote) {
  auto buffer = std::make_shared<CaptureBuffer>();
  {
    ThreadCapture capture(buffer);
    // The label names the thread in the report; it is set back to "main" once both reports are
    // written.
    set_current_thread_label("reporter_test");
    report_failure(CaughtFailure{"first", "std::string", std::nullopt}, SourcePlace{"f.cc", 1, 2});
    report_failure(CaughtFailure{"second", "std::string", SourcePlace{"g.cc", 3, 4}},
                   SourcePlace{"f.cc", 1, 2});
    set_current_thread_label("main");
  }
  // The number is read on the same thread that reported, so it matches the one in the reports.
  const std::string number = std::to_string(current_thread_number());
  EXPECT_EQ(text_of(buffer->take()),
            "\nthread 'reporter_test' (" + number + ") panicked at f.cc:1:2:\nfirst\n" +
                std::string(kBacktraceNote) + "\nthread 'reporter_test' (" + number +
                ") panicked at g.cc:3:4:\nsecond\n");
}

// Each thread must get a different number, and repeated calls on one thread must return the same
// number.
TEST(ThreadNumbers, EveryThreadGetsItsOwnNumber) {
  const std::uint64_t mine = current_thread_number();
  std::uint64_t other = 0;
  // `other` is written by the child and read only after join, so the two threads do not race on
  // it.
  std::thread([&] { other = current_thread_number(); }).join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(current_thread_number(), mine);
}

}  // namespace
}  // namespace harness

// The POSIX crash handler's pieces that can be checked without crashing: the alternate
// signal stack that lets a stack overflow be reported, and the signal names.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/crash_handler.h"
#include "platform/posix/internal.h"

namespace harness::platform {
namespace {

stack_t current_alt_stack() {
  stack_t stack{};
  EXPECT_EQ(::sigaltstack(nullptr, &stack), 0);
  return stack;
}

TEST(CrashStack, GivesAThreadWithoutOneAStackAndTakesItBack) {
  std::thread([] {
    // A sanitizer gives every thread a stack of its own; take it away for this case.
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    stack_t previous{};
    ASSERT_EQ(::sigaltstack(&disabled, &previous), 0);
    {
      CrashStack guard;
      const stack_t during = current_alt_stack();
      EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
      EXPECT_GE(during.ss_size, 64u * 1024u);
    }
    EXPECT_NE(current_alt_stack().ss_flags & SS_DISABLE, 0);
    if ((previous.ss_flags & SS_DISABLE) == 0) ::sigaltstack(&previous, nullptr);
  }).join();
}

TEST(CrashStack, AThreadThatHasOneKeepsIt) {
  std::thread([] {
    CrashStack first;
    const stack_t own = current_alt_stack();
    {
      CrashStack second;
      EXPECT_EQ(current_alt_stack().ss_sp, own.ss_sp);
    }
    // The inner guard installed nothing, so it must not take the outer stack away either.
    EXPECT_EQ(current_alt_stack().ss_sp, own.ss_sp);
    EXPECT_EQ(current_alt_stack().ss_flags & SS_DISABLE, 0);
  }).join();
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
}  // namespace harness::platform

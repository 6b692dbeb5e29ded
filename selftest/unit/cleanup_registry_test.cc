// The registry of what an interrupted run must not leave behind, with recording actions in
// place of killing and removing.
#include "platform/cleanup_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace harness {
namespace {

// Records the clean-up in the order it happens.
struct Recorder {
  std::vector<std::string> steps;

  CleanupRegistry::Actions actions() {
    return CleanupRegistry::Actions{
        [this](int group) { steps.push_back("kill " + std::to_string(group)); },
        [this](int group) { steps.push_back("await " + std::to_string(group)); },
        [this](const std::string& path) { steps.push_back("remove " + path); },
    };
  }
};

TEST(CleanupRegistry, InterruptionKillsAllThenAwaitsAllThenRemovesDirectories) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  {
    auto window = registry.open_window();
    ASSERT_TRUE(window);
    window->register_dir("/tmp/.tmpAAAAAA");
    window->register_child(101);
  }
  {
    auto window = registry.open_window();
    ASSERT_TRUE(window);
    window->register_child(202);
    window->register_dir("/tmp/.tmpBBBBBB");
  }
  registry.interrupt();
  EXPECT_EQ(recorder.steps,
            (std::vector<std::string>{"kill 101", "kill 202", "await 101", "await 202",
                                      "remove /tmp/.tmpAAAAAA", "remove /tmp/.tmpBBBBBB"}));
}

TEST(CleanupRegistry, WhatWasForgottenIsLeftAlone) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  {
    auto window = registry.open_window();
    window->register_child(7);
    window->register_child(8);
    window->register_dir("kept");
    window->register_dir("gone");
  }
  registry.forget_child(7);
  registry.forget_dir("gone");
  // Forgetting what was never registered changes nothing.
  registry.forget_child(9);
  registry.forget_dir("never");
  registry.interrupt();
  EXPECT_EQ(recorder.steps, (std::vector<std::string>{"kill 8", "await 8", "remove kept"}));
}

TEST(CleanupRegistry, NoWindowOpensOnceInterrupted) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  EXPECT_FALSE(registry.interrupted());
  registry.interrupt();
  EXPECT_TRUE(registry.interrupted());
  EXPECT_FALSE(registry.open_window());
  EXPECT_TRUE(recorder.steps.empty());
}

TEST(CleanupRegistry, EverythingIsCleanedUpOnlyOnce) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  registry.open_window()->register_child(5);
  registry.interrupt();
  registry.interrupt();
  EXPECT_EQ(recorder.steps, (std::vector<std::string>{"kill 5", "await 5"}));
}

TEST(CleanupRegistry, ThenRunsAfterTheCleanUp) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  registry.open_window()->register_dir("d");
  registry.interrupt([&] { recorder.steps.push_back("then"); });
  EXPECT_EQ(recorder.steps, (std::vector<std::string>{"remove d", "then"}));
}

// A child started in a window that was open when the interruption began is still killed: the
// interruption waits for the window, however long its creation takes.
TEST(CleanupRegistry, InterruptionWaitsForAnOpenWindow) {
  Recorder recorder;
  CleanupRegistry registry(recorder.actions());
  std::optional<CleanupRegistry::Window> window = registry.open_window();
  ASSERT_TRUE(window);

  std::atomic<bool> interrupt_returned{false};
  std::thread interrupter([&] {
    registry.interrupt();
    interrupt_returned = true;
  });
  // The interruption has begun once no new window opens.
  while (!registry.interrupted()) std::this_thread::yield();
  EXPECT_FALSE(registry.open_window());
  EXPECT_FALSE(interrupt_returned);

  window->register_child(42);
  window->register_dir("made in the window");
  window.reset();
  interrupter.join();
  EXPECT_EQ(recorder.steps,
            (std::vector<std::string>{"kill 42", "await 42", "remove made in the window"}));
}

}  // namespace
}  // namespace harness

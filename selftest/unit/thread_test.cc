// Worker threads of the platform layer, and the channel that carries their results to the
// main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "channel.h"
#include "platform/thread.h"

namespace harness {
namespace {

using namespace std::chrono_literals;

// A value the entry sets once it has seen the argument.
struct Probe {
  int argument = 0;
  std::atomic<int> seen{0};
};

void record(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  std::this_thread::sleep_for(20ms);  // a join that did not wait would miss the value
  probe.seen.store(probe.argument);
}

TEST(PlatformThread, RunsItsEntryOnItsArgumentAndJoinWaitsForTheEnd) {
  Probe probe;
  probe.argument = 42;
  const platform::ThreadEntry entry{record, &probe};
  auto thread = platform::Thread::start(entry);
  ASSERT_TRUE(thread) << thread.error().error.describe();
  std::move(thread).value().join();
  EXPECT_EQ(probe.seen.load(), 42);
}

// Waits for its release before it reports its end.
struct Held {
  std::promise<void> release;
  std::promise<void> ended;
};

void wait_for_release(void* argument) {
  auto& held = *static_cast<Held*>(argument);
  held.release.get_future().wait();
  held.ended.set_value();
}

TEST(PlatformThread, AThreadNeverJoinedRunsOnDetached) {
  // Kept until the process ends: the detached thread may still be returning from its last
  // use of it when the test is over.
  static std::vector<std::unique_ptr<Held>> kept;
  Held& held = *kept.emplace_back(std::make_unique<Held>());
  std::future<void> ended = held.ended.get_future();
  const platform::ThreadEntry entry{wait_for_release, &held};
  {
    auto thread = platform::Thread::start(entry);
    ASSERT_TRUE(thread) << thread.error().error.describe();
  }  // destroyed while its thread waits: neither waits for it nor ends it
  held.release.set_value();
  EXPECT_EQ(ended.wait_for(30s), std::future_status::ready);
}

TEST(ResultChannel, HandsOverValuesInTheOrderSentAndTimesOutWhenEmpty) {
  Channel<int> channel;
  channel.send(1);
  channel.send(2);
  EXPECT_EQ(channel.receive(), 1);
  EXPECT_EQ(channel.receive_until(Channel<int>::Clock::now() + 10s), std::optional(2));
  EXPECT_EQ(channel.receive_until(Channel<int>::Clock::now() + 20ms), std::nullopt);
}

TEST(ResultChannel, AReceiverThatWentToSleepWakesForEachValueOfManySenders) {
  Channel<int> channel;
  constexpr int kSenders = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&channel, sender] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 100 == 0) std::this_thread::sleep_for(1ms);  // lets the receiver fall asleep
        channel.send(sender * kEach + i);
      }
    });
  }
  // Each sender's values arrive in its own order, and none is lost.
  std::vector<int> next(kSenders, 0);
  for (int received = 0; received < kSenders * kEach; ++received) {
    const std::optional<int> value = channel.receive_until(Channel<int>::Clock::now() + 30s);
    ASSERT_TRUE(value);
    const int sender = *value / kEach;
    EXPECT_EQ(*value % kEach, next[sender]++);
  }
  for (std::thread& sender : senders) sender.join();
}

}  // namespace
}  // namespace harness

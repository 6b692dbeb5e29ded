// A many-senders, one-receiver queue: workers send, the main thread receives. The storage is
// reused: once it has grown to the number of values ever waiting at once, a send allocates
// nothing (a worker thread that never allocates never sets up an allocator cache of its own).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace harness {

template <class T>
class Channel {
 public:
  using Clock = std::chrono::steady_clock;

  void send(T value) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
      has_values_.store(true, std::memory_order_release);
    }
    ready_.notify_one();
  }

  // Makes room for `count` values waiting at once.
  void reserve(std::size_t count) {
    std::lock_guard lock(mutex_);
    queue_.reserve(head_ + count);
  }

  // Waits as long as it takes for the next value.
  T receive() {
    give_way_to_senders();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !empty(); });
    return pop_front();
  }

  // Waits until `deadline` at most; nothing when no value arrived in time.
  std::optional<T> receive_until(Clock::time_point deadline) {
    give_way_to_senders();
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !empty(); })) {
      return std::nullopt;
    }
    return pop_front();
  }

 private:
  // Yields enough to let a just-started worker run, yet far less than any real test takes.
  static constexpr int kYieldsBeforeSleeping = 8;

  // Before going to sleep, the receiver yields its processor a few times. A worker that was
  // just started is often queued on this very processor, and its value then usually arrives
  // with the receiver still awake: no sleep, no wake-up and no idle processor to rouse, each
  // of which costs far more than a yield. It never spins: when nothing else waits for this
  // processor, each yield returns at once and the receiver soon sleeps as before.
  void give_way_to_senders() const {
    for (int i = 0; i < kYieldsBeforeSleeping && !has_values_.load(std::memory_order_acquire);
         ++i) {
      std::this_thread::yield();
    }
  }

  bool empty() const { return head_ == queue_.size(); }

  T pop_front() {
    T value = std::move(queue_[head_++]);
    if (empty()) {
      has_values_.store(false, std::memory_order_relaxed);
      queue_.clear();
      head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= queue_.size()) {
      // Senders that never let the queue run dry: move the waiting values to the front.
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return value;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<T> queue_;
  std::size_t head_ = 0;  // the oldest waiting value
  // Whether a value waits, written under the lock and read without it: only a hint, which
  // lets the receiver stop yielding; every decision is taken again under the lock.
  std::atomic<bool> has_values_{false};
};

}  // namespace harness

// A many-senders, one-receiver queue: workers send, the main thread receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace harness {

template <class T>
class Channel {
 public:
  using Clock = std::chrono::steady_clock;

  void send(T value) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
    }
    ready_.notify_one();
  }

  // Waits as long as it takes for the next value.
  T receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    return pop_front();
  }

  // Waits until `deadline` at most; nothing when no value arrived in time.
  std::optional<T> receive_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
      return std::nullopt;
    }
    return pop_front();
  }

 private:
  T pop_front() {
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
};

}  // namespace harness

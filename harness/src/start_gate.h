// Where the next test's worker waits when it was started ahead of its turn. Its thread is
// made while the running tests run, so that when a lane frees up the next test only has to be
// let go: by the worker that frees the lane, the moment it is done, or by the main thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace harness {

class StartGate {
 public:
  // Sets the gate up for a new waiting worker and returns that worker's ticket. Main thread
  // only, and only once the previous ticket was let go or sent home.
  std::uint32_t arm() {
    const std::uint32_t ticket = (value_.load() >> 2) + 1;
    value_.store(ticket << 2 | kWaiting);
    return ticket;
  }

  // Lets the waiting worker go; nothing when none waits or it was let go already.
  void open() {
    std::uint32_t current = value_.load();
    if ((current & 3) != kWaiting) return;
    if (value_.compare_exchange_strong(current, (current & ~3U) | kGo)) value_.notify_all();
  }

  // Sends the worker with `ticket` home without its test, unless it was let go already;
  // whether it did.
  bool send_home(std::uint32_t ticket) {
    std::uint32_t waiting = ticket << 2 | kWaiting;
    if (!value_.compare_exchange_strong(waiting, ticket << 2 | kHome)) return false;
    value_.notify_all();
    return true;
  }

  // Waits until the worker with `ticket` is let go (true) or sent home (false).
  bool wait(std::uint32_t ticket) const {
    const std::uint32_t waiting = ticket << 2 | kWaiting;
    value_.wait(waiting);
    return value_.load() != (ticket << 2 | kHome);
  }

 private:
  static constexpr std::uint32_t kWaiting = 0;
  static constexpr std::uint32_t kGo = 1;
  static constexpr std::uint32_t kHome = 2;

  // The current ticket times four plus its state; a ticket is never armed again, so a worker
  // that sees another value than its own waiting one has been let go or sent home. Starts
  // with ticket 0 let go: nobody waits.
  std::atomic<std::uint32_t> value_{kGo};
};

}  // namespace harness

// What an interrupted run must not leave behind: the process groups of the children it runs
// and its temporary directories.
//
// Each thing is registered once it exists and forgotten once it is gone. Creating one happens
// inside a creation window, and interruption waits for every open window to close before it
// acts, while no window opens any more once it has begun. So nothing can be created after
// the clean-up looked and before the process ends: a child or a directory either exists in
// time to be registered and cleaned up, or is never created.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace harness {

class CleanupRegistry {
 public:
  // What clean-up does to each registered thing. Called with the registry locked, so an
  // action must never call back into the registry.
  struct Actions {
    std::function<void(int group)> kill_group;
    // Returns once the killed group's leader has ended, without reaping it: until it is
    // reaped its number cannot be given to another process.
    std::function<void(int group)> await_leader;
    std::function<void(const std::string& path)> remove_dir;
  };

  // An open creation window; what it creates is registered through it.
  class Window {
   public:
    Window(Window&& other) noexcept;
    Window& operator=(Window&&) = delete;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // A child started in its own process group `group` (its leader's process id).
    void register_child(int group);
    void register_dir(const std::string& path);

   private:
    friend class CleanupRegistry;
    explicit Window(CleanupRegistry* registry) : registry_(registry) {}
    CleanupRegistry* registry_;
  };

  explicit CleanupRegistry(Actions actions);
  CleanupRegistry(const CleanupRegistry&) = delete;
  CleanupRegistry& operator=(const CleanupRegistry&) = delete;

  // A window to create something in; nothing once interruption has begun.
  std::optional<Window> open_window();

  // The group's leader has ended (not yet reaped) / the directory has been removed.
  void forget_child(int group);
  void forget_dir(const std::string& path);

  // Begins the interruption: no window opens from now on. Waits for the open windows to
  // close, then kills every registered group, waits for each leader to end, and removes
  // every registered directory, in that order, so that no killed program can still be
  // writing into a directory being removed. Everything is forgotten afterwards.
  // `then`, when given, runs last with the registry still locked: the owners of what was
  // cleaned up (a thread whose child was killed) cannot go on meanwhile, so ending the process
  // there lets nothing report on the tests that the interruption cut short.
  void interrupt(const std::function<void()>& then = nullptr);
  bool interrupted() const;

 private:
  Actions actions_;
  mutable std::mutex mutex_;
  std::condition_variable windows_closed_;
  std::size_t open_windows_ = 0;
  bool interrupted_ = false;
  std::set<int> groups_;
  std::set<std::string> dirs_;
};

}  // namespace harness

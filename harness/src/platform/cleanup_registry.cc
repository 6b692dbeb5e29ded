// The registry of children and temporary directories, and the interruption that clears it.
#include "platform/cleanup_registry.h"

#include <utility>

namespace harness {

// The moved-from window is emptied so that only one destructor closes the window.
CleanupRegistry::Window::Window(Window&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)) {}

CleanupRegistry::Window::~Window() {
  if (registry_ == nullptr) return;
  std::lock_guard lock(registry_->mutex_);
  --registry_->open_windows_;
  // Closing the last window wakes interrupt, which waits for exactly this count to reach zero.
  if (registry_->open_windows_ == 0) registry_->windows_closed_.notify_all();
}

void CleanupRegistry::Window::register_child(int group) {
  std::lock_guard lock(registry_->mutex_);
  registry_->groups_.insert(group);
}

void CleanupRegistry::Window::register_dir(const std::string& path) {
  std::lock_guard lock(registry_->mutex_);
  registry_->dirs_.insert(path);
}

CleanupRegistry::CleanupRegistry(Actions actions) : actions_(std::move(actions)) {}

// The window is counted under the same lock that interrupt sets its flag under. So a window is
// either counted before interrupt starts waiting, or refused, and child.cc turns the refusal into
// EINTR.
std::optional<CleanupRegistry::Window> CleanupRegistry::open_window() {
  std::lock_guard lock(mutex_);
  if (interrupted_) return std::nullopt;
  ++open_windows_;
  return Window(this);
}

void CleanupRegistry::forget_child(int group) {
  std::lock_guard lock(mutex_);
  groups_.erase(group);
}

void CleanupRegistry::forget_dir(const std::string& path) {
  std::lock_guard lock(mutex_);
  dirs_.erase(path);
}

void CleanupRegistry::interrupt(const std::function<void()>& then) {
  std::unique_lock lock(mutex_);
  interrupted_ = true;
  // The wait releases the lock so that open windows can close. From here the lock is held until
  // `then` returns, so callers of forget_child and forget_dir block meanwhile.
  windows_closed_.wait(lock, [this] { return open_windows_ == 0; });
  // Every group is sent its signal before the first wait, so they all end at once.
  for (const int group : groups_) actions_.kill_group(group);
  for (const int group : groups_) actions_.await_leader(group);
  for (const std::string& path : dirs_) actions_.remove_dir(path);
  groups_.clear();
  dirs_.clear();
  if (then) then();
}

bool CleanupRegistry::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

}  // namespace harness

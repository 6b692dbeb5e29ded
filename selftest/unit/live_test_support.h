// Shared pieces of the live suite's unit tests: a private scratch directory and catching the
// failure that a step raises.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/platform.h"

namespace live_test {

// A fresh directory removed again when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    auto made =
        harness::platform::create_unique_dir(harness::platform::temp_dir(), "live-unit-", 8);
    if (!made.ok()) throw std::runtime_error("scratch dir: " + made.error().describe());
    path_ = made.value();
  }
  ~ScratchDir() { (void)harness::platform::remove_tree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const {
    return harness::platform::join_path(path_, name);
  }
  void write(const std::string& name, std::string_view bytes) const {
    if (!harness::platform::write_file(file(name), bytes).ok()) {
      throw std::runtime_error("cannot write " + file(name));
    }
  }

 private:
  std::string path_;
};

// Sets or clears an environment variable of this process for one test and puts the old value
// back afterwards. Unit tests run one at a time, so nothing else reads it meanwhile.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable.
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
  std::optional<std::string> saved_;
};

// The message of the test failure that `step` raises; fails the calling test when it raises
// none.
inline std::string failure_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const harness::TestFailure& failure) {
    return failure.message();
  }
  ADD_FAILURE() << "the step raised no test failure";
  return {};
}

inline std::string read_text(const std::string& path) {
  auto bytes = harness::platform::read_file(path);
  if (!bytes.ok()) throw std::runtime_error("cannot read " + path);
  return {bytes.value().begin(), bytes.value().end()};
}

}  // namespace live_test

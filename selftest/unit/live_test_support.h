// Shared pieces of the live suite's unit tests: a private scratch directory and catching the
// failure that a step raises.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "platform/platform.h"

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
#ifdef _WIN32
// The system's own calls, in UTF-16: the C runtime's _putenv_s removes a variable set to "",
// and its copy of the environment is not what the code under test reads.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(wide(name)), saved_(get(name_)) {
    set_or_throw(value ? std::optional<std::wstring>(wide(*value)) : std::nullopt);
  }
  // The value exactly as given, also one that no UTF-8 text converts to: an unpaired
  // surrogate is Windows' form of a value that is not valid Unicode.
  ScopedEnv(std::string name, const std::wstring& raw_value)
      : name_(wide(name)), saved_(get(name_)) {
    set_or_throw(raw_value);
  }
  ~ScopedEnv() { set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Refuses text that is not UTF-8 rather than set a value the test did not mean.
  static std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (units <= 0) throw std::invalid_argument("not UTF-8: " + utf8);
    std::wstring converted(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, converted.data(),
                          units);
    return converted;
  }
  static std::optional<std::wstring> get(const std::wstring& name) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
  }
  bool set(const std::optional<std::wstring>& value) {
    return ::SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr) ||
           !value;  // removing a variable that is not there is no failure
  }
  void set_or_throw(const std::optional<std::wstring>& value) {
    if (!set(value)) throw std::runtime_error("cannot set an environment variable");
  }
  std::wstring name_;
  std::optional<std::wstring> saved_;
};
#else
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
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> saved_;
};
#endif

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

// `base` joined with each '/'-separated piece of `relative` in turn: the path as the steps
// join it, with the platform's separators.
inline std::string native_path(std::string path, std::string_view relative) {
  while (true) {
    const std::size_t slash = relative.find('/');
    path = harness::platform::join_path(path, relative.substr(0, slash));
    if (slash == std::string_view::npos) return path;
    relative.remove_prefix(slash + 1);
  }
}

inline std::string read_text(const std::string& path) {
  auto bytes = harness::platform::read_file(path);
  if (!bytes.ok()) throw std::runtime_error("cannot read " + path);
  return {bytes.value().begin(), bytes.value().end()};
}

}  // namespace live_test

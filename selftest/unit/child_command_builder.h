// A child command built step by step, for the platform tests of every platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace harness::platform::testing {

// Designated initializers would warn about every member left out.
class Command {
 public:
  explicit Command(std::string program, std::vector<std::string> args = {}) {
    command_.program = std::move(program);
    command_.args = std::move(args);
  }
  Command& env(std::string name, std::string value) {
    command_.env_additions.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Command& dir(std::string path) {
    command_.working_dir = std::move(path);
    return *this;
  }
  Command& timeout(double seconds) {
    command_.timeout_seconds = seconds;
    return *this;
  }
  operator const ChildCommand&() const { return command_; }  // NOLINT: reads like a ChildCommand
  ChildCommand& command() { return command_; }

 private:
  ChildCommand command_;
};

}  // namespace harness::platform::testing

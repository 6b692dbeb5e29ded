// A scratch directory for one Windows platform test, under the temporary directory and
// removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace harness::platform::testing {

class Scratch {
 public:
  // Checked: the removal at the end must succeed. Best effort: the test may have removed
  // the directory itself, or left it to a child that is still going away.
  enum class Removal { Checked, BestEffort };

  explicit Scratch(std::string_view prefix, Removal removal = Removal::BestEffort)
      : removal_(removal) {
    auto made = create_unique_dir(temp_dir(), std::string(prefix), 6);
    EXPECT_TRUE(made.ok()) << made.error().describe();
    if (made.ok()) path_ = made.value();
  }
  ~Scratch() {
    if (path_.empty()) return;
    const auto removed = remove_tree(path_);
    if (removal_ == Removal::Checked) {
      EXPECT_TRUE(removed.ok()) << removed.error().describe();
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view name) const { return join_path(path_, name); }

 private:
  std::string path_;
  Removal removal_;
};

}  // namespace harness::platform::testing

/*
 * Builds and removes per-test sandbox homes. sandbox_home_in wraps the new temporary directory in
 * a SandboxHome right away, so a later failing step still removes it when the handle is destroyed.
 * It then writes .claude/settings.json naming kiv_binary(). A move hands the path over and clears
 * the source, so only one handle removes a directory.
 */
#include "live/sandbox_home.h"

#include <algorithm>

#include "harness/check.h"
#include "harness/system.h"
#include "live/project_paths.h"

namespace live {
namespace platform = harness::platform;

SandboxHome::SandboxHome(SandboxHome&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from string is left in an unspecified state, so clearing it makes the source's release
  // a no-op.
  other.path_.clear();
}

SandboxHome& SandboxHome::operator=(SandboxHome&& other) noexcept {
  if (this != &other) {
    // Remove the directory this handle already owns first; overwriting path_ would otherwise leave
    // it behind.
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

SandboxHome::~SandboxHome() {
  release();
}

void SandboxHome::release() noexcept {
  if (path_.empty()) return;
  // A sandbox that cannot be removed must not turn a passing test into a failing one.
  (void)platform::remove_temporary_dir(path_);
  path_.clear();
}

std::string settings_text(std::string_view program_path) {
  std::string p(program_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // For example, `C:\kiv.exe` gives {"env":{"KIV":"C:/kiv.exe","LIVE":"C:/kiv.exe
  // live"},"hooks":{}}.
  return R"({"env":{"KIV":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

SandboxHome sandbox_home_in(const std::string& parent, std::source_location where) {
  // Temporary for the platform too: an interrupted run removes it as well.
  SandboxHome home(harness::unwrap(platform::create_temporary_dir(parent, ".tmp", 6), where));
  const std::string claude = platform::join_path(home.path(), ".claude");
  harness::unwrap(platform::create_dir_all(claude), where);
  harness::unwrap(platform::write_file(platform::join_path(claude, "settings.json"),
                                       settings_text(kiv_binary())),
                  where);
  return home;
}

SandboxHome sandbox_home(std::source_location where) {
  return sandbox_home_in(platform::temp_dir(), where);
}

}  // namespace live

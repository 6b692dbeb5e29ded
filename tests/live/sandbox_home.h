// The sandbox home: a throw-away home directory for one test, holding the settings file
// that every run of the program under test reads.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace live {

// Owns one directory tree and removes it, ignoring errors, when released. Move-only, so
// exactly one test owns each directory.
class SandboxHome {
 public:
  explicit SandboxHome(std::string path) : path_(std::move(path)) {}
  SandboxHome(SandboxHome&& other) noexcept;
  SandboxHome& operator=(SandboxHome&& other) noexcept;
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  ~SandboxHome();

  // Absolute when the temporary directory is; valid as long as the handle lives.
  const std::string& path() const { return path_; }

 private:
  void release() noexcept;
  std::string path_;
};

// The exact bytes of `.claude/settings.json` for a program path: backslashes become "/",
// nothing else is escaped, and there is no final line end.
std::string settings_text(std::string_view program_path);

// A new sandbox home under `parent`, already holding `.claude/settings.json`. Fails the
// calling test on a file-system error; a directory already created is removed on the way.
SandboxHome sandbox_home_in(const std::string& parent,
                            std::source_location where = std::source_location::current());

// A new sandbox home directly under the system's directory for temporary files.
SandboxHome sandbox_home(std::source_location where = std::source_location::current());

}  // namespace live

// The environment on POSIX: variables, the user's home directory and the process's id.
#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "harness/utf8.h"
#include "platform/platform.h"

namespace harness::platform {

// A variable that is set but not valid UTF-8 gives nullopt here, the same as an unset one, while
// env_var_is_set still reports it as set.
std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(std::string_view(value))) return std::nullopt;
  return std::string(value);
}

bool env_var_is_set(const std::string& name) {
  return std::getenv(name.c_str()) != nullptr;
}

std::optional<std::string> home_dir() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset and falls back to the password database.
  if (home != nullptr && home[0] != '\0') return std::string(home);
  std::vector<char> buffer(16 * 1024);
  passwd entry;
  passwd* found = nullptr;
  // ERANGE means the buffer was too small, so it doubles: 16 KiB, then 32 KiB, and so on. Any
  // other failure, or no entry for the user, leaves found null.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::uint32_t current_pid() {
  return static_cast<std::uint32_t>(::getpid());
}

char path_list_separator() {
  return ':';
}

}  // namespace harness::platform

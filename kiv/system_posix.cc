/*
 * POSIX versions of the system helpers: environment lookup, the process id, and a process
 * existence test by sending signal 0 with kill.
 */
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

#include "system.h"

namespace kiv {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// POSIX streams do no line-end translation, so there is nothing to set.
void use_binary_standard_streams() {}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_exists(std::int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: the process exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace kiv

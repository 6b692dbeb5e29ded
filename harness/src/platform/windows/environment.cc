// The environment on Windows: variables (read as the system holds them, in UTF-16), the
// user's profile directory and the process's id.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

// The value as the system holds it, or nothing when unset.
std::optional<std::wstring> wide_env_var(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty value also yields 0, and leaves the last error alone.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    // Too small: `length` counts the terminator. Another thread may change the value before
    // the next try, hence the loop.
    value.resize(length);
  }
}

}  // namespace

std::optional<std::string> env_var(const std::string& name) {
  const auto value = wide_env_var(name);
  if (!value) return std::nullopt;
  return to_utf8_exact(*value);
}

bool env_var_is_set(const std::string& name) {
  return wide_env_var(name).has_value();
}

std::optional<std::string> home_dir() {
  // HOME is no Windows variable; programs that set it (MSYS2) do not decide the profile.
  if (auto profile = env_var("USERPROFILE"); profile && !profile->empty()) return profile;
  const auto drive = env_var("HOMEDRIVE");
  const auto path = env_var("HOMEPATH");
  if (drive && path && !drive->empty() && !path->empty()) return *drive + *path;
  return std::nullopt;
}

std::uint32_t current_pid() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

char path_list_separator() {
  return ';';
}

}  // namespace harness::platform

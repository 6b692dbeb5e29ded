// The two platform calls the option parser can reach, replaced for fuzzing: the fuzzer
// injects the environment itself and has no use for the --logfile warning on its output.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace harness::platform {

std::optional<std::string> env_var(const std::string&) {
  return std::nullopt;
}

Status<> write_stdout(std::string_view) {
  return Done{};
}

}  // namespace harness::platform

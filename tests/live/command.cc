#include "live/command.h"

#include "harness/check.h"
#include "live/project_paths.h"

namespace live {
namespace platform = harness::platform;

PreparedCommand& PreparedCommand::arg(std::string value) & {
  child_.args.push_back(std::move(value));
  return *this;
}

PreparedCommand&& PreparedCommand::arg(std::string value) && {
  child_.args.push_back(std::move(value));
  return std::move(*this);
}

PreparedCommand& PreparedCommand::current_dir(std::string dir) & {
  child_.working_dir = std::move(dir);
  return *this;
}

PreparedCommand&& PreparedCommand::current_dir(std::string dir) && {
  child_.working_dir = std::move(dir);
  return std::move(*this);
}

PreparedCommand live_command(const std::string& home) {
  platform::ChildCommand child;
  child.program = kiv_binary();
  child.args.push_back("live");
  child.env_additions.emplace_back("HOME", home);
  child.env_additions.emplace_back("USERPROFILE", home);
  child.env_additions.emplace_back("MOK_HOME", platform::join_path(home, ".mok"));
  return PreparedCommand(std::move(child));
}

CommandResult run_command(PreparedCommand command, std::string_view message,
                          std::source_location where) {
  platform::ChildResult child =
      harness::expect(platform::run_child(command.child()), message, where);
  return CommandResult{child.exit_code, std::move(child.stdout_bytes),
                       std::move(child.stderr_bytes)};
}

}  // namespace live

// kiv: the stand-in for the agent tool whose `live` subcommands the golden_live suite checks.
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "files.h"
#include "system.h"

namespace {

using Command = int (*)(const kiv::Arguments&);

// The live subcommands by name, built once on first call as a function-local static.
const std::map<std::string, Command>& live_commands() {
  static const std::map<std::string, Command> commands = {
      {"clear-psyche", kiv::live_clear_psyche},
      {"fork", kiv::live_fork},
      {"list", kiv::live_list},
      {"list-psyches", kiv::live_list_psyches},
      {"pick-spec", kiv::live_pick_spec},
      {"psyche-download", kiv::live_psyche_download},
      {"pulse-wait", kiv::live_pulse_wait},
  };
  return commands;
}

// Help is recognised only as the first word at each level; a later --help reaches the subcommand
// as an ordinary argument.
bool is_help(const std::string& arg) {
  return arg == "help" || arg == "--help" || arg == "-h";
}

// The first word after `live` picks the subcommand, and the rest is passed on without it: `kiv
// live list --all` calls live_list with just "--all".
int run_live(const kiv::Arguments& args) {
  if (args.empty()) throw kiv::UsageError("'kiv live' requires a subcommand", "kiv live <COMMAND>");
  if (is_help(args[0])) {
    std::fputs(kiv::live_help().c_str(), stdout);
    return 0;
  }
  const auto command = live_commands().find(args[0]);
  if (command == live_commands().end()) {
    throw kiv::UsageError("unrecognized subcommand '" + args[0] + "'", "kiv live <COMMAND>");
  }
  return command->second(kiv::Arguments(args.begin() + 1, args.end()));
}

int run(const kiv::Arguments& args) {
  if (args.empty()) throw kiv::UsageError("'kiv' requires a subcommand", "kiv <COMMAND>");
  if (is_help(args[0])) {
    std::fputs(kiv::top_level_help().c_str(), stdout);
    return 0;
  }
  if (args[0] != "live") {
    throw kiv::UsageError("unrecognized subcommand '" + args[0] + "'", "kiv <COMMAND>");
  }
  return run_live(kiv::Arguments(args.begin() + 1, args.end()));
}

}  // namespace

// Every failure ends here as an exit status: usage errors give kUsageExitCode and their formatted
// text, file errors and other standard exceptions give 1 with an "error:" line on standard error.
int main(int argc, char** argv) {
  // Set before anything is printed, so no output goes through text-mode line-end translation.
  kiv::use_binary_standard_streams();
  try {
    // argv[0], the program name, is dropped.
    return run(kiv::Arguments(argv + 1, argv + argc));
  } catch (const kiv::UsageError& error) {
    std::fputs(kiv::usage_error_text(error).c_str(), stderr);
    return kiv::kUsageExitCode;
  } catch (const kiv::FileError& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
}

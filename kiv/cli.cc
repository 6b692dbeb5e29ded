/*
 * Builds the texts kiv prints for help and usage errors, and checks the count of positional
 * arguments. A count that is wrong throws UsageError, which carries the command's usage text for
 * usage_error_text to show with the message.
 */
#include "cli.h"

namespace kiv {

// Layout is the error line, a blank line, the usage line, another blank line and a pointer to
// --help.
std::string usage_error_text(const UsageError& error) {
  return "error: " + std::string(error.what()) + "\n\nUsage: " + error.usage() +
         "\n\nFor more information, try '--help'.\n";
}

std::string live_help() {
  return "Work with live agents\n"
         "\n"
         "Usage: kiv live <COMMAND>\n"
         "\n"
         "Commands:\n"
         "  list             List live agent sessions (online only unless --all)\n"
         "  pick-spec        Print, as JSON, which choice of agent to offer here\n"
         "  pulse-wait       Wait for the next pulse of an online agent\n"
         "  list-psyches     List psyche agents that have a saved context\n"
         "  psyche-download  Print the saved context of a psyche agent\n"
         "  clear-psyche     Remove the saved context of a psyche agent\n"
         "  fork             Start a new agent from another agent's saved context\n"
         "  help             Print this message\n"
         "\n"
         "Options:\n"
         "  -h, --help  Print help\n";
}

std::string top_level_help() {
  return "kiv: run and manage coding agents\n"
         "\n"
         "Usage: kiv <COMMAND>\n"
         "\n"
         "Commands:\n"
         "  live  Work with live agents\n"
         "  help  Print this message\n";
}

void expect_positionals(const std::vector<std::string>& args, const std::vector<std::string>& names,
                        const std::string& usage) {
  if (args.size() < names.size()) {
    std::string missing;
    // Lists every name past the last supplied argument: with names {"<ID>", "<NAME>"} and args
    // {"a"}, this adds "\n  <NAME>".
    for (std::size_t i = args.size(); i < names.size(); ++i) missing += "\n  " + names[i];
    throw UsageError("the following required arguments were not provided:" + missing, usage);
  }
  if (args.size() > names.size()) {
    // Only the first surplus argument is named: with one name and three args, the message cites
    // args[1].
    throw UsageError("unexpected argument '" + args[names.size()] + "' found", usage);
  }
}

}  // namespace kiv

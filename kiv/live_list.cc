// `kiv live list [--all]`: the sessions of agents, online ones only unless --all, with the
// project's known agents that have no session added as offline under --all.
#include <cstdio>
#include <set>

#include "cli.h"
#include "commands.h"
#include "files.h"
#include "registry.h"
#include "sessions.h"

namespace kiv {

namespace {

constexpr const char* kUsage = "kiv live list [--all]";

// One output line; pid is kept as text so that rows without a live pid print "-".
struct Row {
  std::string id;
  std::string state;
  std::string pid;
};

}  // namespace

int live_list(const Arguments& args) {
  bool include_offline = false;
  Arguments positionals;
  for (const std::string& arg : args) {
    if (arg == "--all") {
      include_offline = true;
    } else if (arg.starts_with("-")) {
      throw UsageError("unexpected argument '" + arg + "' found", kUsage);
    } else {
      positionals.push_back(arg);
    }
  }
  expect_positionals(positionals, {}, kUsage);

  std::vector<Row> rows;
  // Ids already printed from sessions; insert returns false for these, so a registry agent is
  // never listed twice.
  std::set<std::string> listed;
  for (const Session& session : read_all_sessions()) {
    if (!session.online() && !include_offline) continue;
    // Only an online session with a pid shows a number; an offline session's recorded pid is shown
    // as "-".
    rows.push_back({session.id, session.online() ? "online" : "offline",
                    session.online() && session.pid ? std::to_string(*session.pid) : "-"});
    listed.insert(session.id);
  }
  // The registry is read only under --all, so without it a broken registry produces no warnings.
  if (include_offline) {
    const RegistryRead known = read_registry(project_registry_path());
    for (const std::string& warning : known.warnings)
      std::fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const KnownAgent& agent : known.registry.agents) {
      if (listed.insert(agent.id).second) rows.push_back({agent.id, "offline", "-"});
    }
  }

  std::printf("AGENT\tSTATE\tPID\n");
  for (const Row& row : rows) {
    std::printf("%s\t%s\t%s\n", row.id.c_str(), row.state.c_str(), row.pid.c_str());
  }
  // The notice goes to standard error, so standard output holds just the header when nothing is
  // listed.
  if (rows.empty()) {
    std::fputs(include_offline ? "No live agents.\n"
                               : "No online live agents. Pass --all to include offline.\n",
               stderr);
  }
  return 0;
}

}  // namespace kiv

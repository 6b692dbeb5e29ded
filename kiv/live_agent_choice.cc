// `kiv live pick-spec [--resolve <ID>]`: tells the caller, as one JSON object on standard
// output, which choice of agent to offer in this project. The exit status is always 0 once
// the command line is understood: problems are reported inside the object.
//
//   no known agents            {"kind":"prompt-new","options":[starters]}
//   one known agent, offline   {"kind":"auto","id":...}
//   every known agent online   {"kind":"all-live","options":[{"label":"Fork <id>",...}]}
//   otherwise                  {"kind":"pick","options":[offline agents, most recent first]}
//   --resolve <ID>             {"kind":"resolve","id":...} or {"kind":"resolve","error":...}
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "agent_id.h"
#include "cli.h"
#include "commands.h"
#include "files.h"
#include "registry.h"
#include "sessions.h"
#include "timestamps.h"

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "kiv live pick-spec [--resolve <ID>]";

struct Starter {
  const char* label;
  const char* description;
};

// The agents offered to a project that has none yet, best first.
constexpr Starter kStarters[] = {
    {"repo-bug-handler", "Triage and fix bugs reported against this repository"},
    {"feature-builder", "Plan and build a new feature from a short description"},
    {"code-reviewer", "Review pending changes and point out problems before they land"},
};

struct AgentState {
  KnownAgent known;
  std::optional<Session> session;
  bool online() const { return session && session->online(); }
};

void print(const Json& response) {
  // Invalid UTF-8 from a file must not stop the answer: it is replaced, not thrown on.
  const std::string text = response.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

// Most recently active first; agents without a readable time stamp last, by id.
void sort_by_recency(std::vector<AgentState>& agents) {
  const auto more_recent = [](const AgentState& a, const AgentState& b) {
    const auto at = a.known.last_active_seconds();
    const auto bt = b.known.last_active_seconds();
    if (at && bt) return *at > *bt;
    if (at || bt) return at.has_value();
    return a.known.id < b.known.id;
  };
  // A stable insertion sort of the few known agents. Not std::stable_sort: inside libstdc++ 12
  // it calls get_temporary_buffer, which Clang 19 flags as deprecated.
  for (auto next = agents.begin(); next != agents.end(); ++next) {
    std::rotate(std::upper_bound(agents.begin(), next, *next, more_recent), next, next + 1);
  }
}

std::string last_active_text(const KnownAgent& agent, std::int64_t now) {
  const auto when = agent.last_active_seconds();
  if (!when) return "last active at an unknown time";
  return "last active " + describe_elapsed(now - *when) + " ago";
}

Json prompt_new() {
  Json options = Json::array();
  for (const Starter& starter : kStarters) {
    options.push_back({{"label", starter.label}, {"description", starter.description}});
  }
  return {{"kind", "prompt-new"}, {"options", options}};
}

Json choose(std::vector<AgentState> agents, const std::string& last_used) {
  if (agents.empty()) return prompt_new();
  sort_by_recency(agents);
  const bool all_online = std::all_of(agents.begin(), agents.end(),
                                      [](const AgentState& agent) { return agent.online(); });
  if (all_online) {
    Json options = Json::array();
    for (const AgentState& agent : agents) {
      options.push_back({{"label", "Fork " + agent.known.id},
                         {"description", "live (pid " + std::to_string(*agent.session->pid) + ")"},
                         {"id", agent.known.id}});
    }
    return {{"kind", "all-live"}, {"options", options}};
  }
  if (agents.size() == 1) return {{"kind", "auto"}, {"id", agents.front().known.id}};

  const std::int64_t now = now_unix_seconds();
  Json options = Json::array();
  for (const AgentState& agent : agents) {
    if (agent.online()) continue;  // a running agent is not resumed a second time
    options.push_back(
        {{"label", agent.known.id}, {"description", last_active_text(agent.known, now)}});
  }
  Json response = {{"kind", "pick"}, {"options", options}};
  if (!last_used.empty()) response["last_used"] = last_used;
  return response;
}

Json resolve(const std::string& id, const std::vector<AgentState>& agents) {
  if (!is_valid_agent_id(id)) {
    return {{"kind", "resolve"},
            {"error", "invalid agent id \"" + id + "\": " + invalid_agent_id_reason(id)}};
  }
  Json response = {{"kind", "resolve"}, {"id", id}};
  const auto known = std::find_if(agents.begin(), agents.end(),
                                  [&](const AgentState& agent) { return agent.known.id == id; });
  const std::optional<Session> session = read_session(id);
  const bool online = session && session->online();
  response["known"] = known != agents.end();
  response["online"] = online;
  if (online) {
    response["action"] = "fork";
    response["pid"] = *session->pid;
  } else {
    response["action"] = known != agents.end() ? "resume" : "new";
  }
  return response;
}

}  // namespace

int live_pick_spec(const Arguments& args) {
  std::optional<std::string> resolve_id;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--resolve") {
      if (i + 1 == args.size()) {
        throw UsageError("a value is required for '--resolve <ID>' but none was supplied", kUsage);
      }
      resolve_id = args[++i];
    } else if (args[i].starts_with("--resolve=")) {
      resolve_id = args[i].substr(std::string("--resolve=").size());
    } else {
      throw UsageError("unexpected argument '" + args[i] + "' found", kUsage);
    }
  }

  try {
    const RegistryRead known = read_registry(project_registry_path());
    for (const std::string& warning : known.warnings) {
      std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    std::vector<AgentState> agents;
    for (const KnownAgent& agent : known.registry.agents) {
      agents.push_back({agent, read_session(agent.id)});
    }
    print(resolve_id ? resolve(*resolve_id, agents)
                     : choose(std::move(agents), known.registry.last_used));
  } catch (const FileError& error) {
    // The caller reads the answer from standard output whatever happens.
    print({{"kind", resolve_id ? "resolve" : "error"}, {"error", error.what()}});
  }
  return 0;
}

}  // namespace kiv

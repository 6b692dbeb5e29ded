// The state a case lays into its sandbox home before the child runs: the project directory,
// the agent registry, an online agent's session and a psyche context file.
#pragma once

#include <chrono>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "live/sandbox_home.h"

namespace live {

using SystemTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// "%Y-%m-%dT%H:%M:%SZ" in UTC; the fraction of a second is dropped, never rounded.
std::string utc_stamp(SystemTime time);

// The agent registry, version 2, with gorse as its only agent.
std::string single_agent_registry();
// The registry of deployah, gorse and todlando in alphabetical order, last active 5 days,
// 3 hours and 1 day before `now` respectively, so that file order is not recency order.
std::string three_agent_registry(SystemTime now,
                                 std::source_location where = std::source_location::current());

// The session record of gorse, live, owned by process `pid`.
std::string session_record(std::uint32_t pid);

inline constexpr std::string_view kPsycheContext = "test context";

enum class AgentRegistry { SingleAgent, ThreeAgents };

// Each step fails the test with the unwrap report of the file-system error, before the child
// runs. The returned paths point into the sandbox home.

// Creates the empty project directory `repo`; returns its path.
std::string make_project_dir(const SandboxHome& home,
                             std::source_location where = std::source_location::current());
// Creates `repo/.claude` (and so `repo`); returns the path of `repo`.
std::string make_project_claude_dir(const SandboxHome& home,
                                    std::source_location where = std::source_location::current());
// Writes `repo/.claude/LIVE_AGENT_IDS.json`, reading the clock just before for ThreeAgents.
void write_agent_registry(const std::string& project_dir, AgentRegistry registry,
                          std::source_location where = std::source_location::current());
// Creates `.mok/kivery/gorse` with its empty `ready` marker and `info.json` naming this
// process, which certainly runs as long as the child does.
void write_online_session(const SandboxHome& home,
                          std::source_location where = std::source_location::current());
// Writes `.mok/psyches/tracked/agents/testid/live_context.md`.
void write_psyche_context(const SandboxHome& home,
                          std::source_location where = std::source_location::current());

}  // namespace live

// The project's registry of known agents, .claude/LIVE_AGENT_IDS.json (version 2):
// {"version":2,"ids":[{"id":"gorse","last_active":"2026-05-10T14:00:00Z"}],"last_used":"gorse"}
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

struct KnownAgent {
  std::string id;
  std::string last_active;  // as stored; may be missing or malformed
  std::optional<std::int64_t> last_active_seconds() const;
};

struct AgentRegistry {
  std::vector<KnownAgent> agents;  // in file order, each id once
  std::string last_used;
};

struct RegistryRead {
  AgentRegistry registry;
  // What was skipped and why: an unreadable file, entries with bad ids, duplicates.
  std::vector<std::string> warnings;
  // False when the file exists but was ignored as a whole; it must not be overwritten then.
  bool file_usable = true;
  // The file's text as read; none when there is no file.
  std::optional<std::string> text;
};

// A missing file is an empty registry; a malformed one is reported as a warning and read as
// empty, so that a broken file never stops the user from starting a new agent.
RegistryRead read_registry(const std::filesystem::path& path);

// The compact text of the registry `text` (none: an empty version-2 registry) with `agent`
// appended to its "ids" and made its "last_used". Everything else stays as it was, entries
// and members that read_registry skips or does not know included: adding an agent changes
// nothing but that. Only for a text that read_registry found usable.
std::string registry_with_agent(const std::optional<std::string>& text, const KnownAgent& agent);

}  // namespace kiv

/*
 * Reads and extends the project's agent registry with nlohmann::json. read_registry never throws
 * on bad content. It keeps the raw text and turns each problem into a warning, either dropping the
 * whole file (clearing file_usable) or skipping single entries. registry_with_agent works on that
 * kept text with ordered_json, so member order and unknown members survive the append. Callers
 * check file_usable before passing the text on.
 */
#include "registry.h"

#include <nlohmann/json.hpp>

#include <set>

#include "agent_id.h"
#include "files.h"
#include "timestamps.h"

namespace kiv {

std::optional<std::int64_t> KnownAgent::last_active_seconds() const {
  return parse_timestamp(last_active);
}

RegistryRead read_registry(const std::filesystem::path& path) {
  RegistryRead result;
  result.text = read_file_if_exists(path);
  if (!result.text) return result;

  // Parsing without exceptions yields a discarded value on bad JSON, which the check below turns
  // into a warning.
  const auto document = nlohmann::json::parse(*result.text, nullptr, /*allow_exceptions=*/false);
  const std::string where = "agent registry " + path.string();
  if (document.is_discarded() || !document.is_object()) {
    result.warnings.push_back(
        where + (document.is_discarded() ? " is not valid JSON" : " is not a JSON object") +
        "; ignoring it");
    result.file_usable = false;
    return result;
  }
  const auto version = document.find("version");
  // Only the integer 2 passes; 2.0 or "2" fail is_number_integer and the file is ignored.
  if (version == document.end() || !version->is_number_integer() || *version != 2) {
    result.warnings.push_back(where + " is not version 2; ignoring it");
    result.file_usable = false;
    return result;
  }
  const auto ids = document.find("ids");
  if (ids == document.end() || !ids->is_array()) {
    result.warnings.push_back(where + " has no \"ids\" array; ignoring it");
    result.file_usable = false;
    return result;
  }
  std::set<std::string> seen;
  for (const auto& entry : *ids) {
    // find is only valid on an object, hence the guard before it.
    const auto id = entry.is_object() ? entry.find("id") : entry.end();
    if (!entry.is_object() || id == entry.end() || !id->is_string()) {
      result.warnings.push_back(where + ": skipping an entry without a string \"id\"");
      continue;
    }
    // last_active starts empty and stays so when absent or not a string; an empty text is not 20
    // characters, so last_active_seconds reads it as unknown.
    KnownAgent agent{id->get<std::string>(), ""};
    if (!is_valid_agent_id(agent.id)) {
      result.warnings.push_back(where + ": skipping invalid agent id \"" + agent.id +
                                "\": " + invalid_agent_id_reason(agent.id));
      continue;
    }
    // The first occurrence of an id wins; later duplicates are warned about and dropped.
    if (!seen.insert(agent.id).second) {
      result.warnings.push_back(where + ": skipping repeated agent id \"" + agent.id + "\"");
      continue;
    }
    const auto last_active = entry.find("last_active");
    if (last_active != entry.end() && last_active->is_string()) {
      agent.last_active = last_active->get<std::string>();
    }
    result.registry.agents.push_back(std::move(agent));
  }
  const auto last_used = document.find("last_used");
  if (last_used != document.end() && last_used->is_string()) {
    result.registry.last_used = last_used->get<std::string>();
  }
  return result;
}

std::string registry_with_agent(const std::optional<std::string>& text, const KnownAgent& agent) {
  nlohmann::ordered_json document = {{"version", 2}, {"ids", nlohmann::ordered_json::array()}};
  // Without text, the empty version-2 document built above is used as is.
  if (text) document = nlohmann::ordered_json::parse(*text);
  document["ids"].push_back({{"id", agent.id}, {"last_active", agent.last_active}});
  // The appended agent replaces any previous last_used.
  document["last_used"] = agent.id;
  return document.dump();
}

}  // namespace kiv

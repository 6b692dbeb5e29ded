/*
 * Builds Session values from the directories under mok_home()/kivery. read_session fills what it
 * finds and leaves defaults for anything missing or malformed. read_all_sessions walks the
 * directory and calls read_session for each valid id. Whether a session is online is judged later
 * from these fields.
 */
#include "sessions.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "agent_id.h"
#include "files.h"
#include "system.h"

namespace kiv {

namespace fs = std::filesystem;

std::optional<Session> read_session(const std::string& id) {
  const fs::path dir = session_dir(id);
  std::error_code error;
  if (!fs::is_directory(dir, error)) return std::nullopt;
  Session session;
  session.id = id;
  // Only the marker's existence matters, not its content.
  session.ready = fs::exists(dir / "ready", error);
  if (const auto info = read_file_if_exists(dir / "info.json")) {
    const auto document = nlohmann::json::parse(*info, nullptr, /*allow_exceptions=*/false);
    // Bad JSON or a non-object leaves state empty and pid unset, which makes the session offline.
    if (document.is_object()) {
      const auto state = document.find("state");
      if (state != document.end() && state->is_string()) session.state = state->get<std::string>();
      const auto pid = document.find("pid");
      if (pid != document.end() && pid->is_number_integer()) {
        session.pid = pid->get<std::int64_t>();
        // Checked at read time, so a pid that names no process makes online() false.
        session.process_running = process_exists(*session.pid);
      }
    }
  }
  return session;
}

std::vector<Session> read_all_sessions() {
  std::vector<Session> sessions;
  std::error_code error;
  const fs::path root = mok_home() / "kivery";
  if (!fs::is_directory(root, error)) return sessions;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string id = entry.path().filename().string();
    if (!is_valid_agent_id(id)) continue;
    if (auto session = read_session(id)) sessions.push_back(std::move(*session));
  }
  // Sorted by id, so results do not depend on directory iteration order.
  std::sort(sessions.begin(), sessions.end(),
            [](const Session& a, const Session& b) { return a.id < b.id; });
  return sessions;
}

}  // namespace kiv

// Running sessions of agents, each a directory $MOK_HOME/kivery/<id> holding a `ready`
// marker and `info.json` with the session's "state" and "pid".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

struct Session {
  std::string id;
  bool ready = false;               // the ready marker exists
  std::string state;                // "state" of info.json, empty when unknown
  std::optional<std::int64_t> pid;  // "pid" of info.json
  bool process_running = false;     // pid names a process that exists

  // Online: ready, in state "live", and its process is still there. A session whose
  // process died without cleaning up is offline however its files read.
  bool online() const { return ready && state == "live" && process_running; }
};

// The session of `id`, or nothing when it has no session directory.
std::optional<Session> read_session(const std::string& id);

// Every session directory with a valid agent id, sorted by id.
std::vector<Session> read_all_sessions();

}  // namespace kiv

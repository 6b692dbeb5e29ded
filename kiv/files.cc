/*
 * Finds kiv's state directory from the environment and builds the paths of sessions and psyche
 * contexts beneath it. It also reads files and writes them atomically, raising FileError on
 * failure. Every path helper except project_registry_path calls mok_home anew, so each one reads
 * the environment again and can throw.
 */
#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "system.h"

namespace kiv {

namespace fs = std::filesystem;

fs::path mok_home() {
  // MOK_HOME takes precedence over both home variables, and its value is used as given, with no
  // ".mok" appended.
  if (auto configured = env_path("MOK_HOME")) return *configured;
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (auto home = env_path(name)) return *home / ".mok";
  }
  throw FileError("cannot find kiv's state directory: set MOK_HOME or HOME");
}

std::optional<std::string> read_file_if_exists(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Relies on errno left by the failed open: a missing file, or a path component that is not a
    // directory, counts as absent rather than as an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw FileError("cannot read " + path.string() + ": " + std::strerror(errno));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw FileError("cannot read " + path.string());
  return content.str();
}

void write_file_atomically(const fs::path& path, const std::string& content) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error)
    throw FileError("cannot create " + path.parent_path().string() + ": " + error.message());
  fs::path staged = path;
  // The process id in the temporary name keeps processes writing the same path from sharing one
  // temporary file.
  staged += ".tmp-" + std::to_string(current_process_id());
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) throw FileError("cannot write " + staged.string());
  }
  // The rename replaces any existing file at once, so readers see either the old content or the
  // new.
  fs::rename(staged, path, error);
  if (error) {
    // Removes the temporary so that a failed rename leaves no stray file beside the target.
    fs::remove(staged, error);
    throw FileError("cannot write " + path.string() + ": " + error.message());
  }
}

fs::path project_registry_path() {
  return fs::path(".claude") / "LIVE_AGENT_IDS.json";
}

fs::path session_dir(const std::string& id) {
  // The id becomes a single path component under "kivery".
  return mok_home() / "kivery" / id;
}

fs::path psyche_agents_dir() {
  return mok_home() / "psyches" / "tracked" / "agents";
}

fs::path psyche_context_path(const std::string& id) {
  return psyche_agents_dir() / id / "live_context.md";
}

}  // namespace kiv

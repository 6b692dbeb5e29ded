// The psyche subcommands: saved contexts of agents under
// $MOK_HOME/psyches/tracked/agents/<id>/live_context.md, listed, printed, cleared, and
// forked into a new agent of the project.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "agent_id.h"
#include "cli.h"
#include "commands.h"
#include "files.h"
#include "registry.h"
#include "timestamps.h"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// fwrite writes exactly size bytes, including any zero bytes at which printf with %s would stop.
void write_stdout(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

// Prints each valid agent id that has a context file with its size, sorted by id; an empty result
// exits 0 with a notice on standard error only.
int live_list_psyches(const Arguments& args) {
  expect_positionals(args, {}, "kiv live list-psyches");
  std::vector<std::pair<std::string, std::uintmax_t>> psyches;
  std::error_code error;
  const fs::path root = psyche_agents_dir();
  if (fs::is_directory(root, error)) {
    for (const auto& entry : fs::directory_iterator(root, error)) {
      const std::string id = entry.path().filename().string();
      // Entries whose names are not valid ids are skipped, so stray names never reach
      // psyche_context_path.
      if (!is_valid_agent_id(id)) continue;
      const fs::path context = psyche_context_path(id);
      if (fs::is_regular_file(context, error))
        psyches.emplace_back(id, fs::file_size(context, error));
    }
  }
  if (psyches.empty()) {
    std::fputs("No psyche agents.\n", stderr);
    return 0;
  }
  std::sort(psyches.begin(), psyches.end());
  for (const auto& [id, size] : psyches) {
    std::printf("%s\t%ju bytes\n", id.c_str(), size);
  }
  return 0;
}

// The context goes to standard output unchanged; the INVALID_ID and NO-CONTEXT prefixes on
// standard error let a caller tell the two failures apart, both exiting 1.
int live_psyche_download(const Arguments& args) {
  expect_positionals(args, {"<ID>"}, "kiv live psyche-download <ID>");
  const std::string& id = args[0];
  if (!is_valid_agent_id(id)) {
    std::fprintf(stderr, "INVALID_ID:%s (%s)\n", id.c_str(), invalid_agent_id_reason(id).c_str());
    return 1;
  }
  const auto context = read_file_if_exists(psyche_context_path(id));
  if (!context) {
    std::fprintf(stderr, "NO-CONTEXT:%s\n", id.c_str());
    return 1;
  }
  write_stdout(*context);
  return 0;
}

int live_clear_psyche(const Arguments& args) {
  expect_positionals(args, {"<ID>"}, "kiv live clear-psyche <ID>");
  const std::string& id = args[0];
  if (!is_valid_agent_id(id)) {
    std::fprintf(stderr, "INVALID_ID:%s (%s)\n", id.c_str(), invalid_agent_id_reason(id).c_str());
    return 1;
  }
  const fs::path context = psyche_context_path(id);
  std::error_code error;
  // fs::remove returns false without setting error when the file is absent, the case handled
  // below; any other failure sets error and becomes a FileError.
  const bool removed = fs::remove(context, error);
  if (error) throw FileError("cannot remove " + context.string() + ": " + error.message());
  if (!removed) {
    // Clearing what is not there leaves the wanted state: no context. Not an error.
    std::fprintf(stderr, "NO-CONTEXT:%s (nothing to clear)\n", id.c_str());
    return 0;
  }
  // The error of this remove is not looked at: a directory that still holds other files stays, and
  // the command still reports CLEARED.
  fs::remove(context.parent_path(), error);  // only succeeds when nothing else is left
  std::printf("CLEARED:%s\n", id.c_str());
  return 0;
}

// Copies SRC's context to NEW and registers NEW in the project registry. Every check comes before
// the first write, so a refused fork changes no file.
int live_fork(const Arguments& args) {
  expect_positionals(args, {"<SRC>", "<NEW>"}, "kiv live fork <SRC> <NEW>");
  const std::string& source = args[0];
  const std::string& new_id = args[1];
  if (!is_valid_agent_id(source)) {
    std::fprintf(stderr, "INVALID_SRC:%s (%s)\n", source.c_str(),
                 invalid_agent_id_reason(source).c_str());
    return 1;
  }
  if (!is_valid_agent_id(new_id)) {
    std::fprintf(stderr, "INVALID_NEW:%s (%s)\n", new_id.c_str(),
                 invalid_agent_id_reason(new_id).c_str());
    return 1;
  }
  const auto context = read_file_if_exists(psyche_context_path(source));
  if (!context) {
    std::fprintf(stderr, "NO_CONTEXT:%s\n", source.c_str());
    return 1;
  }
  // NEW is refused when it equals SRC or already has a context, before the registry is read.
  if (new_id == source || read_file_if_exists(psyche_context_path(new_id))) {
    std::fprintf(stderr, "NEW_EXISTS:%s\n", new_id.c_str());
    return 1;
  }
  RegistryRead known = read_registry(project_registry_path());
  for (const std::string& warning : known.warnings) {
    std::fprintf(stderr, "warning: %s\n", warning.c_str());
  }
  // registry_with_agent is only for a text that read_registry found usable; an ignored file is
  // left untouched rather than rewritten.
  if (!known.file_usable) {
    std::fprintf(stderr, "error: not forking into a project whose agent registry is unreadable\n");
    return 1;
  }
  for (const KnownAgent& agent : known.registry.agents) {
    if (agent.id == new_id) {
      std::fprintf(stderr, "NEW_EXISTS:%s\n", new_id.c_str());
      return 1;
    }
  }
  // The context is written before the registry: if the registry write then fails, NEW has a
  // context without an entry, and a second attempt stops with NEW_EXISTS.
  write_file_atomically(psyche_context_path(new_id), *context);
  // NEW gets the current time in the registry's timestamp form and becomes last_used.
  write_file_atomically(
      project_registry_path(),
      registry_with_agent(known.text, {new_id, format_timestamp(now_unix_seconds())}));
  std::printf("FORKED:%s->%s\n", source.c_str(), new_id.c_str());
  return 0;
}

}  // namespace kiv

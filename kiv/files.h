// The files kiv reads and writes, and where they lie.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace kiv {

// A file-system step that failed; reported on standard error with exit status 1.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kiv's state directory: MOK_HOME, else ".mok" in the user's home (HOME, else USERPROFILE).
std::filesystem::path mok_home();

// The whole file, or nothing when it does not exist. Other failures throw FileError.
std::optional<std::string> read_file_if_exists(const std::filesystem::path& path);

// Writes the file through a temporary beside it, so that readers never see half of it.
void write_file_atomically(const std::filesystem::path& path, const std::string& content);

// The project's own registry of known agents, relative to the working directory.
std::filesystem::path project_registry_path();

// Where the session of agent `id` keeps its files.
std::filesystem::path session_dir(const std::string& id);

// The saved context of psyche agent `id`.
std::filesystem::path psyche_context_path(const std::string& id);
std::filesystem::path psyche_agents_dir();

}  // namespace kiv

// What the stand-in needs from the operating system, one implementation file per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kiv {

// The variable's value as a path, or nothing when it is unset or empty. Read as the
// system's own text (UTF-16 on Windows), so paths outside ASCII survive.
std::optional<std::filesystem::path> env_path(const char* name);

// Standard output and error carry exactly the bytes written: no line-end translation.
void use_binary_standard_streams();

std::uint32_t current_process_id();

// True when a process with this id is running (also one that belongs to someone else).
bool process_exists(std::int64_t pid);

}  // namespace kiv

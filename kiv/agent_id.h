// Agent identifiers name directories under kiv's state directory, so only plain names are
// accepted: nothing that could climb out of the directory or point elsewhere.
#pragma once

#include <string>

namespace kiv {

// True for a non-empty name of at most 128 letters, digits, '.', '_' and '-' that does not
// begin with '.' (which also rules out "." and "..").
bool is_valid_agent_id(const std::string& id);

// Why `id` is rejected, for error messages.
std::string invalid_agent_id_reason(const std::string& id);

}  // namespace kiv

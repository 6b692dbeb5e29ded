/*
 * Checks a proposed agent id against kiv's naming rules and returns the first rule it breaks as a
 * readable reason, or an empty string when it breaks none. is_valid_agent_id is just that
 * emptiness test.
 */
#include "agent_id.h"

#include <algorithm>

namespace kiv {

namespace {

bool is_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string invalid_agent_id_reason(const std::string& id) {
  if (id.empty()) return "it is empty";
  if (id.find_first_of("/\\") != std::string::npos) return "it contains a path separator";
  // Tested before the leading-dot rule so that these two names get their own, more specific
  // message.
  if (id == "." || id == "..") return "it names a directory step, not an agent";
  if (id.front() == '.') return "it begins with '.'";
  if (!std::all_of(id.begin(), id.end(), is_id_character)) {
    return "it may contain only letters, digits, '.', '_' and '-'";
  }
  // Length is checked last, so an over-long id that also has a bad character reports the
  // character.
  if (id.size() > 128) return "it is longer than 128 characters";
  return "";
}

bool is_valid_agent_id(const std::string& id) {
  return invalid_agent_id_reason(id).empty();
}

}  // namespace kiv

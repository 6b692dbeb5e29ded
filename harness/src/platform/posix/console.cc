// The console stand-in on POSIX, which has no text-attribute console.
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace harness::platform {

bool console_is_terminal() {
  return stdout_is_terminal();
}

// There is no console to colour here. Escape sequences of our own would pin white on black
// on terminals whose colours are otherwise, so a terminal that names no terminfo entry gets
// plain text: nothing is read and nothing is written.
std::optional<std::uint16_t> console_text_attributes() {
  return std::nullopt;
}

bool console_set_text_attributes(std::uint16_t) {
  return false;
}

}  // namespace harness::platform

// The console's text attributes on Windows, the colour of terminals that name no terminfo
// entry.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace harness::platform {

bool console_is_terminal() {
  return stdout_is_terminal();
}

std::optional<std::uint16_t> console_text_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(info.wAttributes);
}

bool console_set_text_attributes(std::uint16_t attributes) {
  return ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes) != 0;
}

}  // namespace harness::platform

// Standard output streams and the choice of terminal.
#include "terminal/terminal.h"

#include "platform/platform.h"
#include "terminal/console_terminal.h"
#include "terminal/terminfo.h"
#include "terminal/terminfo_terminal.h"

namespace harness {
namespace {

class StdoutStream final : public OutputStream {
 public:
  void write_all(std::string_view bytes) override {
    if (auto status = platform::write_stdout(bytes); !status.ok()) throw IoError(status.error());
  }
  // Writes go straight to the descriptor, so there is nothing to flush.
  void flush() override {}
};

}  // namespace

std::unique_ptr<OutputStream> make_stdout_stream() {
  return std::make_unique<StdoutStream>();
}

// Whatever keeps the terminfo entry from loading (no TERM, no file, a malformed file) is not
// the user's concern: the console terminal takes over without a word.
std::unique_ptr<Terminal> make_stdout_terminal(const EnvLookup& env) {
  if (auto info = load_terminfo_from_env(env, platform::home_dir()); info.ok()) {
    return std::make_unique<TerminfoTerminal>(std::move(info).value(), make_stdout_stream());
  }
  return std::make_unique<ConsoleTerminal>(make_stdout_stream(), make_platform_console());
}

bool use_color(ColorMode mode, bool no_capture, bool stdout_is_terminal, const EnvLookup& env) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  if (auto no_color = env("NO_COLOR"); no_color && !no_color->empty()) return false;
  return !no_capture && stdout_is_terminal;
}

}  // namespace harness

// Standard output streams and the choice of terminal.
#include "terminal.h"

#include "harness/platform.h"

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

std::unique_ptr<OutputStream> make_stdout_stream() { return std::make_unique<StdoutStream>(); }

// Until the terminfo and console terminals exist, reports are plain.
std::unique_ptr<Terminal> make_stdout_terminal(const EnvLookup&) { return nullptr; }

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

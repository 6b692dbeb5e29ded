#include "reporters/reporter_output.h"

namespace harness {

ReporterOutput::ReporterOutput(std::unique_ptr<Terminal> terminal)
    : terminal_(std::move(terminal)) {}

ReporterOutput::ReporterOutput(std::unique_ptr<OutputStream> plain) : plain_(std::move(plain)) {}

OutputStream& ReporterOutput::stream() {
  if (terminal_) return *terminal_;
  return *plain_;
}

void ReporterOutput::plain(std::string_view text) {
  kept_.append(text);
}

// Cleared even when the write fails, so that a later flush does not write the text again; the
// buffer keeps its capacity for the next event.
void ReporterOutput::write_kept() {
  if (kept_.empty()) return;
  struct ClearAfterwards {
    std::string& text;
    ~ClearAfterwards() { text.clear(); }
  } clear{kept_};
  stream().write_all(kept_);
}

void ReporterOutput::flush() {
  write_kept();
  stream().flush();
}

// Whether the terminal could show the colour or reset does not matter: the word is written
// either way, only its colour is lost.
void ReporterOutput::colored(std::string_view word, Color color, bool use_color) {
  if (!terminal_ || !use_color) {
    plain(word);
    return;
  }
  write_kept();
  terminal_->set_foreground(color);
  terminal_->write_all(word);
  terminal_->reset();
  terminal_->flush();
}

void ReporterOutput::write_all(std::string_view bytes) {
  write_kept();
  stream().write_all(bytes);
}

std::unique_ptr<ReporterOutput> plain_stdout_reporter_output() {
  return std::make_unique<ReporterOutput>(make_stdout_stream());
}

std::unique_ptr<ReporterOutput> stdout_reporter_output(const EnvLookup& env) {
  if (std::unique_ptr<Terminal> terminal = make_stdout_terminal(env)) {
    return std::make_unique<ReporterOutput>(std::move(terminal));
  }
  return std::make_unique<ReporterOutput>(make_stdout_stream());
}

}  // namespace harness

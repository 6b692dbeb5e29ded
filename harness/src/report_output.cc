// The two ways a reporter reaches standard output: through a terminal or plain.
#include "reporter.h"

namespace harness {

ReportOutput::ReportOutput(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {}

ReportOutput::ReportOutput(std::unique_ptr<OutputStream> plain) : plain_(std::move(plain)) {}

OutputStream& ReportOutput::stream() {
  if (terminal_) return *terminal_;
  return *plain_;
}

void ReportOutput::plain(std::string_view text) {
  OutputStream& out = stream();
  out.write_all(text);
  out.flush();
}

// Whether the terminal could show the colour or reset does not matter: the word is written
// either way, only its colour is lost.
void ReportOutput::colored(std::string_view word, Color color, bool use_color) {
  if (!terminal_ || !use_color) {
    plain(word);
    return;
  }
  terminal_->set_foreground(color);
  terminal_->write_all(word);
  terminal_->reset();
  terminal_->flush();
}

void ReportOutput::write_all(std::string_view bytes) {
  stream().write_all(bytes);
}

}  // namespace harness

// Where a reporter writes: a Terminal when one could be created, else a plain stream
// (standard output, or the file of XML_OUTPUT_FILE).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace harness {

class ReporterOutput {
 public:
  explicit ReporterOutput(std::unique_ptr<Terminal> terminal);
  explicit ReporterOutput(std::unique_ptr<OutputStream> plain);

  // Keeps the text for the next flush, so that what one event shows goes out in one write.
  void plain(std::string_view text);
  // On a terminal with `use_color`: what is kept, set_foreground, the word, reset; then flush.
  // Otherwise kept like plain text.
  void colored(std::string_view word, Color color, bool use_color);
  // Writes what is kept and the bytes in one write-all call each, without an explicit flush
  // (the JSON and JUnit reporters, whose pieces may be large).
  void write_all(std::string_view bytes);
  // Writes what is kept, then flushes.
  void flush();

 private:
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<OutputStream> plain_;
  std::string kept_;
  OutputStream& stream();
  void write_kept();
};

// Standard output as a terminal when one can be created there, else plain.
std::unique_ptr<ReporterOutput> stdout_reporter_output(const EnvLookup& env);
// Standard output as plain bytes, for reports that colour nothing: no terminal description is
// read, which costs more than a short run of trivial tests.
std::unique_ptr<ReporterOutput> plain_stdout_reporter_output();

}  // namespace harness

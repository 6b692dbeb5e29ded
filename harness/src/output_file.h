// A file that a run or a listing writes beside standard output: the log of --logfile, the
// JUnit document of XML_OUTPUT_FILE.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "terminal/terminal.h"

namespace harness {

class OutputFile final : public OutputStream {
 public:
  // Creates (or replaces) the file; raises IoError when it cannot be created.
  explicit OutputFile(const std::string& path);

  // Raises IoError on failure.
  void write_all(std::string_view bytes) override;
  // Every write already reached the file.
  void flush() override {}

 private:
  platform::File file_;
};

}  // namespace harness
